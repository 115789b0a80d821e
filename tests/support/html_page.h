#pragma once

// The HTML page of karvelo-tokenize read back as tokens and text, for the
// tests that hold it against the JSON output and the source: as the command
// wrote it and as a browser parsed it and wrote it out again (quoted
// attributes, its own escapes). Each token's line and column come from the
// page as drawn, counted from its chunk's first line number: a character is
// its UTF-8 bytes, an escaped byte one, a newline starts a line. So the
// positions agree with the JSON output only when the page draws every byte,
// token and line number where it belongs.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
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
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}, {"&#13;", "\r"}, {"&amp;", "&"}};
    for (const auto& [reference, character] : references)
        for (std::size_t at; (at = text.find(reference)) != std::string::npos;) text.replace(at, reference.size(), character);
    return text;
}

inline std::vector<nlohmann::json> withoutFile(std::vector<nlohmann::json> tokens) {
    for (nlohmann::json& token : tokens) {
        token.erase("file");
        token.erase("file_bytes");
    }
    return tokens;
}

// The JSON output's tokens as the page can tell them: without the file, and
// a token that is not valid UTF-8 by its bytes alone.
inline std::vector<nlohmann::json> asOnThePage(std::vector<nlohmann::json> tokens) {
    tokens = withoutFile(std::move(tokens));
    for (nlohmann::json& token : tokens)
        if (token.contains("bytes")) token.erase("text");
    return tokens;
}

// What a page is made of, in order: each section's chunks of lines, each
// with the line numbers of its gutter and its parts of long lines, the
// tokens, and each section's bytes as drawn (escapes read back).
struct DrawnPage {
    struct Chunk {
        std::int64_t firstLine = 0; // the gutter's first number
        std::int64_t lastLine = 0;
        std::vector<std::size_t> partStarts; // where each part begins in the section's text
    };
    std::vector<std::vector<Chunk>> sections;
    std::vector<nlohmann::json> tokens;
    std::vector<std::string> texts;
};

namespace html_page_detail {

// Each kind's element, from the kinds' one list (KARVELO_TOKEN_KINDS, the
// path of library/tokenizer/token_kinds.json).
inline const std::vector<std::pair<std::string, std::string>>& kindsByTag() {
    static const std::vector<std::pair<std::string, std::string>> kinds = [] {
        std::ifstream file(KARVELO_TOKEN_KINDS);
        if (!file) throw std::runtime_error("can't open the kinds' list " KARVELO_TOKEN_KINDS);
        std::vector<std::pair<std::string, std::string>> read;
        const nlohmann::json table = nlohmann::json::parse(file);
        for (const nlohmann::json& row : table.at("kinds"))
            if (row.contains("tag")) read.emplace_back(row.at("tag").get<std::string>(), row.at("name").get<std::string>());
        return read;
    }();
    return kinds;
}

inline std::string kindOfTag(const std::string& tag) {
    for (const auto& [name, kind] : kindsByTag())
        if (name == tag) return kind;
    ADD_FAILURE() << "<" << tag << "> is no token's element";
    return tag;
}

// Where the drawing has got to.
struct Place {
    std::int64_t line = 1;
    std::int64_t column = 1;
    void advance(char byte) {
        if (byte == '\n') ++line, column = 1;
        else ++column;
    }
};

inline std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// A token's bytes from its element's contents: references unescaped, each
// <span class="x">\xHH</span> the byte HH. Sets `valid` false when one of
// those is a byte outside UTF-8 rather than a control character.
inline std::string tokenBytes(const std::string& inner, bool& valid) {
    static const std::string escapedOpen = "<span class=\"x\">\\x";
    static const std::string escapedClose = "</span>";
    std::string bytes;
    valid = true;
    for (std::size_t at = 0; at < inner.size();) {
        const std::size_t escaped = inner.find(escapedOpen, at);
        bytes += unescapeHtml(inner.substr(at, escaped - at));
        if (escaped == std::string::npos) break;
        const std::size_t digits = escaped + escapedOpen.size();
        const int byte = std::stoi(inner.substr(digits, 2), nullptr, 16);
        EXPECT_EQ(inner.compare(digits + 2, escapedClose.size(), escapedClose), 0) << inner;
        valid = valid && byte < 0x80;
        bytes += static_cast<char>(byte);
        at = digits + 2 + escapedClose.size();
    }
    return bytes;
}

// An attribute's value in an element's opening tag, quoted or not.
inline std::string attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(" " + name + "=");
    if (at == std::string::npos) return "";
    std::size_t value = at + name.size() + 2;
    const bool quoted = tag[value] == '"';
    if (quoted) ++value;
    const std::size_t end = tag.find_first_of(quoted ? "\"" : " >", value);
    return tag.substr(value, end - value);
}

inline bool isPartOpening(const std::string& tag) { return tag == "<span class=p>" || tag == "<span class=\"p\">"; }

// Reads the text, tokens and parts of one chunk's <code>, from `at`, adding
// its bytes to `text`. A part holds no newline and no other part.
inline void readChunkCode(const std::string& code, Place& at, std::vector<nlohmann::json>& tokens, std::string& text,
                          std::vector<std::size_t>& partStarts) {
    static const std::string escapedOpen = "<span class=\"x\">";
    bool inPart = false;
    const auto draw = [&](const std::string& bytes) {
        for (const char byte : bytes) {
            EXPECT_FALSE(inPart && byte == '\n') << "a newline in a part, line " << at.line;
            at.advance(byte);
        }
        text += bytes;
    };
    for (std::size_t i = 0; i < code.size();) {
        if (code[i] != '<') {
            const std::size_t next = std::min(code.find('<', i), code.size());
            draw(unescapeHtml(code.substr(i, next - i)));
            i = next;
            continue;
        }
        const std::size_t tagEnd = code.find('>', i);
        const std::string tag = code.substr(i, tagEnd + 1 - i);
        if (isPartOpening(tag)) {
            EXPECT_FALSE(inPart) << "a part within a part";
            inPart = true;
            partStarts.push_back(text.size());
            i = tagEnd + 1;
            continue;
        }
        if (tag == "</span>") {
            EXPECT_TRUE(inPart) << "a </span> closes no part";
            inPart = false;
            i = tagEnd + 1;
            continue;
        }
        const bool escaped = tag == escapedOpen;
        const std::string name = escaped ? "span" : tag.substr(1, tag.find_first_of(" >") - 1);
        const std::string close = "</" + name + ">";
        const std::size_t closeAt = code.find(close, tagEnd);
        ASSERT_NE(closeAt, std::string::npos) << tag << " is not closed";
        bool valid = true;
        if (escaped) {
            draw(tokenBytes(code.substr(i, closeAt + close.size() - i), valid));
            i = closeAt + close.size();
            continue;
        }
        const std::string title = attribute(tag, "title");
        const std::size_t offsetAt = title.find_last_not_of("0123456789") + 1;
        EXPECT_LT(offsetAt, title.size()) << tag << ": the title ends with the offset";
        const std::string bytes = tokenBytes(code.substr(tagEnd + 1, closeAt - tagEnd - 1), valid);
        const long long offset = offsetAt < title.size() ? std::stoll(title.substr(offsetAt)) : -1;
        nlohmann::json token = {{"line", at.line}, {"column", at.column}, {"offset", offset}, {"kind", kindOfTag(name)}};
        if (valid) token["text"] = bytes;
        else token["bytes"] = hexOf(bytes);
        tokens.push_back(std::move(token));
        draw(bytes);
        i = closeAt + close.size();
    }
    EXPECT_FALSE(inPart) << "a part is left open";
}

} // namespace html_page_detail

// Reads a page's sections, their chunks, tokens and text, checking on the
// way that each chunk's gutter numbers its lines one by one from the line
// after the last chunk's, and that the chunk's text fills those lines.
inline DrawnPage readPage(const std::string& html) {
    using namespace html_page_detail;
    static const std::string codeOpen = "<code>", codeClose = "</code>", gutterOpen = "<pre class=";
    DrawnPage page;
    for (std::size_t section = 0; (section = html.find("<section>", section)) != std::string::npos;) {
        const std::size_t sectionEnd = html.find("</section>", section);
        EXPECT_NE(sectionEnd, std::string::npos) << "a section is closed";
        page.sections.emplace_back();
        page.texts.emplace_back();
        Place at;
        for (std::size_t code = section; (code = html.find(codeOpen, code)) < sectionEnd;) {
            const std::string opening = html.substr(html.rfind('<', code - 1), code - html.rfind('<', code - 1));
            EXPECT_TRUE(opening == "<div class=chunk>" || opening == "<div class=\"chunk\">") << opening;
            const std::size_t codeEnd = html.find(codeClose, code);
            const std::size_t gutter = codeEnd + codeClose.size();
            EXPECT_EQ(html.compare(gutter, gutterOpen.size(), gutterOpen), 0) << "the gutter follows the code";
            const std::size_t numbersAt = html.find('>', gutter) + 1;
            const std::size_t gutterEnd = html.find("</pre>", numbersAt);
            const std::string numbers = html.substr(numbersAt, gutterEnd - numbersAt);

            DrawnPage::Chunk chunk;
            std::istringstream lines(numbers);
            for (std::string number; std::getline(lines, number);) {
                const std::int64_t line = std::stoll(number);
                EXPECT_EQ(line, chunk.firstLine == 0 ? at.line : chunk.lastLine + 1)
                    << "the gutter '" << numbers << "' goes on from the last chunk's, one by one";
                if (chunk.firstLine == 0) chunk.firstLine = line;
                chunk.lastLine = line;
            }
            at = Place{chunk.firstLine, 1};
            readChunkCode(html.substr(code + codeOpen.size(), codeEnd - code - codeOpen.size()), at, page.tokens,
                          page.texts.back(), chunk.partStarts);
            const std::int64_t lastShown = at.column == 1 && at.line > chunk.firstLine ? at.line - 1 : at.line;
            EXPECT_EQ(chunk.lastLine, lastShown) << "the gutter '" << numbers << "' numbers the chunk's lines";
            page.sections.back().push_back(chunk);
            at = Place{chunk.lastLine + 1, 1};
            code = gutterEnd;
        }
        section = sectionEnd;
    }
    return page;
}

// The token elements of a page, as the JSON output gives tokens (see
// asOnThePage for those that are not valid UTF-8).
inline std::vector<nlohmann::json> pageTokens(const std::string& html) { return readPage(html).tokens; }
