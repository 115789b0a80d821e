// The languages' tables against clang's own lexer in raw mode: a program of
// its own, as clang's libraries would grow the main suite's memory, which
// the programs it forks inherit as their peak.
#include "categories.h"
#include <karvelo/detail/xid_start.h>
#include "language_cases.h"

#include <karvelo/scan.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace karvelo {
namespace {

using language_cases::Expected;
using language_cases::LanguageCase;

// The rows are clang's tokens: each row's text lexed by clang in raw mode
// gives the row's kinds and bytes, an unclosed literal as a token clang does
// not know. An unclosed block comment that ends the text is Karvelo's token
// alone: clang's raw lexer, keeping comments, gives none for it.
void expectClangAgrees(const std::vector<LanguageCase>& rows, bool cpp) {
    using clang_reference::Category;
    for (const LanguageCase& row : rows) {
        const auto theirs = clang_reference::rawTokens(row.text, cpp);
        std::vector<std::pair<Category, std::string>> want;
        for (const auto& token : theirs) want.emplace_back(token.category, row.text.substr(token.offset, token.size));
        std::vector<std::pair<Category, std::string>> ours;
        for (const Expected& token : row.tokens) {
            if (!token.complete && token.text.starts_with("/*")) continue;
            ours.emplace_back(clang_reference::categoryOf(token.kind, token.complete), token.text);
        }
        EXPECT_EQ(ours, want) << row.name;
    }
}

TEST(LanguageTables, AreClangsTokens) {
    expectClangAgrees(language_cases::kCCases, false);
    expectClangAgrees(language_cases::kCppCases, true);
}

std::string utf8(std::uint32_t code) {
    std::string bytes;
    const auto add = [&bytes](std::uint32_t byte) { bytes += static_cast<char>(byte); };
    if (code < 0x800) {
        add(0xC0 | code >> 6);
    } else if (code < 0x10000) {
        add(0xE0 | code >> 12);
        add(0x80 | (code >> 6 & 0x3F));
    } else {
        add(0xF0 | code >> 18);
        add(0x80 | (code >> 12 & 0x3F));
        add(0x80 | (code >> 6 & 0x3F));
    }
    add(0x80 | (code & 0x3F));
    return bytes;
}

std::string universalName(std::uint32_t code) {
    char name[11];
    std::snprintf(name, sizeof name, "\\U%08X", static_cast<unsigned>(code));
    return name;
}

// Whether the token at `offset` of `text` is an identifier of `size` bytes,
// by Karvelo and by clang.
std::pair<bool, bool> identifiersAt(const std::string& text, std::size_t offset, std::size_t size, bool cpp) {
    Settings settings;
    settings.language = cpp ? Settings::Language::Cpp : Settings::Language::C;
    bool ours = false;
    scan(text, settings, [&](const Token& token) {
        if (token.begin.offset < static_cast<std::int64_t>(offset)) return true;
        ours = token.begin.offset == static_cast<std::int64_t>(offset) &&
               (token.kind == TokenKind::Identifier || token.kind == TokenKind::Keyword) && token.text.size() == size;
        return false;
    });
    bool theirs = false;
    for (const auto& token : clang_reference::rawTokens(text, cpp))
        if (token.offset == offset) theirs = token.category == clang_reference::Category::Identifier && token.size == size;
    return {ours, theirs};
}

// The code points the identifier tests try: every one up to where the
// scripts thin out, each end of the XID_Start table's ranges and the code
// points beside them, each plane's last ones and first, and one in 97 of the
// rest. A table's mistake is at an end of its ranges, or inside one.
std::vector<std::uint32_t> codePointsToTry() {
    std::vector<bool> chosen(0x110000, false);
    const auto take = [&chosen](std::uint32_t code) {
        if (code >= 0x80 && code < chosen.size() && !(code >= 0xD800 && code <= 0xDFFF)) chosen[code] = true;
    };
    for (std::uint32_t code = 0x80; code < 0x3400; ++code) take(code);
    for (const auto& range : detail::c_family::kXidStart)
        for (const std::uint32_t code : {range.low - 1, range.low, range.high, range.high + 1}) take(code);
    for (std::uint32_t plane = 0; plane <= 0x10; ++plane)
        for (const std::uint32_t low : {0xFFFDu, 0xFFFEu, 0xFFFFu, 0x10000u}) take(plane * 0x10000 + low);
    for (std::uint32_t code = 0x3400; code < chosen.size(); code += 97) take(code);
    std::vector<std::uint32_t> codes;
    for (std::uint32_t code = 0; code < chosen.size(); ++code)
        if (chosen[code]) codes.push_back(code);
    return codes;
}

// Code points beyond ASCII, written in UTF-8 and as a universal name, first
// in an identifier and after its first letter, in C and in C++: the tables
// of which may begin one (C11's in C, XID_Start in C++) and of which go on
// one (any but a space) are clang's. A line ahead keeps the code point off
// the text's first byte, where clang skips a byte order mark.
TEST(LanguageIdentifiers, TakeTheCharactersClangTakes) {
    const std::vector<std::uint32_t> codes = codePointsToTry();
    for (const bool cpp : {false, true}) {
        for (const bool named : {false, true}) {
            std::size_t differ = 0;
            std::string firstDifference;
            for (const std::uint32_t code : codes) {
                const std::string written = named ? universalName(code) : utf8(code);
                for (const bool first : {true, false}) {
                    const std::string identifier = (first ? "" : "a") + written;
                    const auto [ours, theirs] = identifiersAt(";\n" + identifier + ";", 2, identifier.size(), cpp);
                    if (ours == theirs) continue;
                    if (differ++ == 0) {
                        char codeName[16];
                        std::snprintf(codeName, sizeof codeName, "U+%04X", static_cast<unsigned>(code));
                        firstDifference = std::string(codeName) + (first ? " first" : " after a letter") +
                                          (ours ? ", an identifier's to Karvelo alone" : ", an identifier's to clang alone");
                    }
                }
            }
            EXPECT_EQ(differ, 0u) << (cpp ? "C++" : "C") << (named ? ", universal names" : ", UTF-8") << ": first at "
                                  << firstDifference;
        }
    }
}

// clang skips a UTF-8 byte order mark that begins the text; kept blanks
// keep it as one.
TEST(LanguageIdentifiers, AByteOrderMarkFirstIsWhitespace) {
    const std::string text = "\xEF\xBB\xBFint x;";
    for (const bool cpp : {false, true}) {
        Settings settings;
        settings.language = cpp ? Settings::Language::Cpp : Settings::Language::C;
        std::vector<std::string> ours;
        scan(text, settings, [&](const Token& token) { ours.emplace_back(token.text); });
        std::vector<std::string> theirs;
        for (const auto& token : clang_reference::rawTokens(text, cpp)) theirs.push_back(text.substr(token.offset, token.size));
        EXPECT_EQ(ours, theirs);
        settings.blanks = true;
        std::vector<std::string> kept;
        scan(text, settings, [&](const Token& token) { kept.emplace_back(token.text); });
        EXPECT_EQ(kept, (std::vector<std::string>{"\xEF\xBB\xBF", "int", " ", "x", ";"}));
    }
}

} // namespace
} // namespace karvelo
