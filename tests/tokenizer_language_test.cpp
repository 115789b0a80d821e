// C and C++: each language's table of edge cases, every row read from every
// source (so with a refill at each place of each token), by next() and by
// scan(); the settings the languages refuse; kindOf(); the size limit.
#include "language_cases.h"
#include "support/scan_checks.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>


#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace karvelo {
namespace {

using checks::kSources;
using checks::Source;
using checks::SourceKeeper;
using Language = Settings::Language;
using language_cases::Expected;
using language_cases::kCCases;
using language_cases::kCppCases;
using language_cases::LanguageCase;

Settings settingsFor(Language language) {
    Settings settings;
    settings.language = language;
    settings.returnComments = true;
    return settings;
}

std::vector<Expected> expectedOf(const std::vector<checks::Seen>& tokens) {
    std::vector<Expected> out;
    for (const auto& token : tokens) out.push_back({token.kind, token.text, token.complete});
    return out;
}

void expectRowFromEverySource(const LanguageCase& row, Language language) {
    // scan() in place, with its places; next() from each source must agree.
    std::vector<OwnedToken> inline_;
    scan(row.text, settingsFor(language), [&](const Token& token) { inline_.emplace_back(token); });
    std::vector<Expected> scanned;
    for (const auto& token : inline_) scanned.push_back({token.kind, token.text, token.complete});
    EXPECT_EQ(scanned, row.tokens) << "scan()";
    for (const Source& source : kSources) {
        // A copy up to the first NUL holds no more of a text with one.
        if (source.via == checks::Via::Copy && row.text.find('\0') != std::string::npos) continue;
        Tokenizer tokenizer;
        tokenizer.setSettings(settingsFor(language));
        SourceKeeper keeper;
        ASSERT_TRUE(keeper.attach(tokenizer, source, row.text)) << source.name;
        const checks::Scan read = checks::scanByNext(tokenizer, row.text);
        EXPECT_EQ(expectedOf(read.tokens), row.tokens) << source.name;
        ASSERT_EQ(read.tokens.size(), inline_.size()) << source.name;
        for (std::size_t i = 0; i < inline_.size(); ++i) {
            EXPECT_EQ(read.tokens[i].begin, inline_[i].begin) << source.name << " token " << i;
            EXPECT_EQ(read.tokens[i].end, inline_[i].end) << source.name << " token " << i;
        }
        EXPECT_EQ(read.end.begin, checks::endOf(row.text)) << source.name;
    }
}

class CTable : public testing::TestWithParam<LanguageCase> {};
TEST_P(CTable, TokensFromEverySource) { expectRowFromEverySource(GetParam(), Language::C); }
INSTANTIATE_TEST_SUITE_P(Language, CTable, testing::ValuesIn(kCCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CppTable : public testing::TestWithParam<LanguageCase> {};
TEST_P(CppTable, TokensFromEverySource) { expectRowFromEverySource(GetParam(), Language::Cpp); }
INSTANTIATE_TEST_SUITE_P(Language, CppTable, testing::ValuesIn(kCppCases),
                         [](const auto& info) { return std::string(info.param.name); });


// Lines and columns through splices, comments and raw strings; newlines
// inside tokens count, and the brace depth takes digraphs.
TEST(LanguageScan, PlacesLinesAndBraces) {
    const std::string text = "{ /* a\nb */ x\\\ny <%\nR\"(\n)\" %> } z";
    std::vector<OwnedToken> tokens;
    const ScanSummary summary =
        scan(text, settingsFor(Language::Cpp), [&](const Token& token) { tokens.emplace_back(token); });
    ASSERT_EQ(tokens.size(), 8u);
    const auto at = [](std::int64_t line, std::int64_t column) { return std::pair{line, column}; };
    const std::vector<std::pair<std::int64_t, std::int64_t>> begins = {at(1, 1), at(1, 3), at(2, 6), at(3, 3),
                                                                      at(4, 1), at(5, 4), at(5, 7), at(5, 9)};
    for (std::size_t i = 0; i < tokens.size(); ++i)
        EXPECT_EQ(std::pair(tokens[i].begin.line, tokens[i].begin.column), begins[i]) << tokens[i].text;
    EXPECT_EQ(tokens[3].end.line, 3);
    EXPECT_EQ(tokens[4].end.line, 5);
    EXPECT_EQ(summary.lineCount, 4);
    EXPECT_EQ(summary.braceDepth, 0);
    std::int64_t depth = 0;
    scan(std::string_view("{ <% %> <%"), settingsFor(Language::C), [](const Token&) {});
    depth = scan(std::string_view("{ <% %> <%"), settingsFor(Language::C), [](const Token&) {}).braceDepth;
    EXPECT_EQ(depth, 2);
    // Line splices inside a digraph or before a brace leave it a brace.
    for (const Language language : {Language::C, Language::Cpp}) {
        EXPECT_EQ(scan(std::string_view("<\\\n% \\\n{ \\\n\\\n{ %\\\n>"), settingsFor(language), [](const Token&) {}).braceDepth, 2);
        EXPECT_EQ(scan(std::string_view("x \\\n} <\\\n:"), settingsFor(language), [](const Token&) {}).braceDepth, -1);
    }
}

// Without comments asked for, they are skipped, with their newlines counted.
TEST(LanguageScan, SkipsCommentsUnlessAsked) {
    Settings settings;
    settings.language = Language::C;
    std::vector<std::string> texts;
    const ScanSummary summary = scan(std::string_view("a /* x\n */ b // y\nc"), settings,
                                     [&](const Token& token) { texts.emplace_back(token.text); });
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(summary.lineCount, 2);
}

// The generic rules' settings mean nothing in C and C++: refused, by name,
// and the settings in effect stay.
TEST(LanguageSettings, RefusesTheGenericRulesSettings) {
    Settings callerSet = settingsFor(Language::C);
    callerSet.mode = Settings::Mode::CallerSet;
    callerSet.specialChars = ",";
    Settings angle = settingsFor(Language::Cpp);
    angle.mode = Settings::Mode::Angle;
    Settings noQuotes = settingsFor(Language::C);
    noQuotes.singleQuotes = false;
    for (const auto& [settings, words] : {std::pair{callerSet, "language c has its own punctuators"},
                                          std::pair{angle, "language c++ has its own punctuators"},
                                          std::pair{noQuotes, "singleQuotes must stay on"}}) {
        Tokenizer tokenizer;
        try {
            tokenizer.setSettings(settings);
            ADD_FAILURE() << "accepted: " << words;
        } catch (const std::invalid_argument& refused) {
            EXPECT_NE(std::string(refused.what()).find(words), std::string::npos) << refused.what();
        }
        EXPECT_EQ(tokenizer.settings(), Settings{});
        EXPECT_THROW(scan(std::string_view("x"), settings, [](const Token&) {}), std::invalid_argument);
    }
    Tokenizer tokenizer;
    tokenizer.setSettings(settingsFor(Language::C));
    EXPECT_THROW(tokenizer.setSpecialChars(","), std::invalid_argument);
    EXPECT_THROW(tokenizer.setSingleQuotes(false), std::invalid_argument);
    EXPECT_EQ(tokenizer.settings(), settingsFor(Language::C));
    tokenizer.setReturnComments(false);
    EXPECT_FALSE(tokenizer.settings().returnComments);
}

TEST(LanguageSettings, KindOfFollowsTheLanguage) {
    Tokenizer c;
    c.setSettings(settingsFor(Language::C));
    Tokenizer cpp;
    cpp.setSettings(settingsFor(Language::Cpp));
    EXPECT_EQ(c.kindOf("int"), TokenKind::Keyword);
    EXPECT_EQ(c.kindOf("class"), TokenKind::Identifier);
    EXPECT_EQ(cpp.kindOf("class"), TokenKind::Keyword);
    EXPECT_EQ(c.kindOf("0x1p-3"), TokenKind::Number);
    EXPECT_EQ(c.kindOf("L'a'"), TokenKind::Character);
    EXPECT_EQ(cpp.kindOf("R\"(x)\""), TokenKind::String);
    EXPECT_EQ(c.kindOf("->"), TokenKind::Punctuator);
    EXPECT_EQ(c.kindOf("/* x */"), TokenKind::Comment);
    EXPECT_EQ(c.kindOf("@"), TokenKind::Other);
}

// A token longer than the limit stops the scan where it begins, in C as in
// the generic rules, whichever source it comes from.
TEST(LanguageScan, StopsAtATokenTooLong) {
    const std::string text = "ab /* a long comment */ cd";
    for (const Source& source : kSources) {
        Tokenizer tokenizer;
        tokenizer.setSettings(settingsFor(Language::C));
        tokenizer.setMaxTokenSize(8);
        SourceKeeper keeper;
        ASSERT_TRUE(keeper.attach(tokenizer, source, text)) << source.name;
        const checks::Scan read = checks::scanByNext(tokenizer, text);
        ASSERT_EQ(read.tokens.size(), 1u) << source.name;
        EXPECT_EQ(read.error, "token at 1:4 longer than 8 bytes") << source.name;
        EXPECT_EQ(tokenizer.stopReason(), StopReason::TokenTooLong) << source.name;
    }
}

} // namespace
} // namespace karvelo
