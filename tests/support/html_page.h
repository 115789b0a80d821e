#pragma once

// The HTML page of karvelo-tokenize read back as tokens, for the tests that
// hold it against the JSON output: as the command wrote it and as a browser
// parsed it.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Every kind, text that HTML must escape, a literal across lines, blanks and
// a skipped line.
inline const std::string kPageFixture = "if (a < b && c > d) { s = \"<&>\"; } // \"end\"\n"
                                        "\n"
                                        "  x = 'q' + \"two\n"
                                        "lines\";\t/* c */\n";

inline std::vector<nlohmann::json> jsonTokens(const std::string& output) {
    std::vector<nlohmann::json> tokens;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) tokens.push_back(nlohmann::json::parse(line));
    return tokens;
}

inline std::string unescapeHtml(std::string text) {
    const std::pair<std::string, std::string> references[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
    for (const auto& [reference, character] : references)
        for (std::size_t at; (at = text.find(reference)) != std::string::npos;) text.replace(at, reference.size(), character);
    return text;
}

// The token boxes of a page, as the JSON output gives tokens.
inline std::vector<nlohmann::json> pageTokens(const std::string& html) {
    static const std::regex box(R"re(<span class="t k-([a-z]+)" title="([a-z]+) (\d+):(\d+) offset (\d+)">([\s\S]*?)</span>)re");
    std::vector<nlohmann::json> tokens;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), box); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        EXPECT_EQ(m[1], m[2]) << "the class and the title name one kind";
        tokens.push_back({{"line", std::stoll(m[3])}, {"column", std::stoll(m[4])}, {"offset", std::stoll(m[5])},
                          {"kind", m[1]}, {"text", unescapeHtml(m[6])}});
    }
    return tokens;
}

inline std::vector<nlohmann::json> withoutFile(std::vector<nlohmann::json> tokens) {
    for (nlohmann::json& token : tokens) token.erase("file");
    return tokens;
}
