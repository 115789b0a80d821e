// Line states: a scan resumed at any line start's state gives the tokens of a
// scan from the text's start, from the same place on, and its counts.

#include "language_cases.h"
#include "support/scan_checks.h"
#include "support/scan_table.h"

#include <karvelo/line_state.h>
#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace karvelo::checks;
using karvelo::LineState;
using karvelo::Settings;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;
using Language = karvelo::Settings::Language;

namespace {

std::vector<std::int64_t> lineStartsOf(std::string_view text) {
    std::vector<std::int64_t> starts{0};
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] == '\n') starts.push_back(static_cast<std::int64_t>(at + 1));
    return starts;
}

// Resumes `text` at every line start, by scan() and by a tokenizer, and holds
// each against the tail of the scan from the start.
void expectResumableAtEveryLine(const Settings& settings, const std::string& text) {
    std::vector<Seen> whole;
    const karvelo::ScanSummary full = karvelo::scan(text, settings, [&](const Token& token) { whole.push_back(seen(token)); });
    const std::vector<LineState> states = karvelo::lineStates(text, settings);
    const std::vector<std::int64_t> starts = lineStartsOf(text);
    ASSERT_EQ(states.size(), starts.size());
    for (std::size_t line = 0; line < states.size(); ++line) {
        const LineState& state = states[line];
        SCOPED_TRACE("line " + std::to_string(line + 1) + " resumed at " + place(state.resumeAt));
        EXPECT_LE(state.resumeAt.offset, starts[line]);
        if (state.resumeAt.offset == starts[line]) {
            EXPECT_EQ(state.resumeAt.line, static_cast<std::int64_t>(line + 1));
            EXPECT_EQ(state.resumeAt.column, 1);
        }
        std::vector<Seen> expected;
        for (const Seen& token : whole)
            if (token.begin.offset >= state.resumeAt.offset) expected.push_back(token);
        std::vector<Seen> resumed;
        const karvelo::ScanSummary summary =
            karvelo::scan(text, settings, state, [&](const Token& token) { resumed.push_back(seen(token)); });
        EXPECT_EQ(rendered(resumed), rendered(expected));
        EXPECT_EQ(summary.lineCount, full.lineCount);
        EXPECT_EQ(summary.braceDepth, full.braceDepth);

        Tokenizer tokenizer;
        tokenizer.setSettings(settings);
        ASSERT_TRUE(tokenizer.attachView(text, state)) << tokenizer.error();
        const Scan byNext = scanByNext(tokenizer, text);
        EXPECT_EQ(rendered(byNext.tokens), rendered(expected));
        EXPECT_EQ(byNext.lines, full.lineCount);
        EXPECT_EQ(byNext.braces, full.braceDepth);
        if (testing::Test::HasFailure()) return;
    }
}

class ResumeScanTable : public testing::TestWithParam<const ScanCase*> {};

TEST_P(ResumeScanTable, EveryLineStartResumes) {
    const ScanCase& row = *GetParam();
    Settings settings = settingsOf(row);
    expectResumableAtEveryLine(settings, row.text);
    settings.blanks = true;
    expectResumableAtEveryLine(settings, row.text);
}

INSTANTIATE_TEST_SUITE_P(Resume, ResumeScanTable, testing::ValuesIn(scanTableRows()),
                         [](const testing::TestParamInfo<const ScanCase*>& info) { return info.param->name; });

TEST(Resume, LanguageRowsResumeAtEveryLine) {
    for (const auto& [cases, language] : {std::pair{&karvelo::language_cases::kCCases, Language::C},
                                          std::pair{&karvelo::language_cases::kCppCases, Language::Cpp}}) {
        for (const auto& row : *cases) {
            SCOPED_TRACE(row.name);
            for (const bool blanks : {false, true}) {
                Settings settings;
                settings.language = language;
                settings.blanks = blanks;
                expectResumableAtEveryLine(settings, row.text);
            }
        }
    }
}

// Texts of many short lines, where comments, literals and raw strings open
// on one line and close on another.
TEST(Resume, RandomLinesResume) {
    constexpr std::string_view kPieces[] = {"\n", "\n", " ", "\t", "/*", "*/", "//", "\"", "'", "\\", "{", "}",
                                            ";", "a", "R\"x(", ")x\"", "9", "<", "!", ".", "\r\n", "\\\n"};
    std::vector<Settings> settingsList = distinctRowSettings();
    for (const Language language : {Language::C, Language::Cpp}) {
        Settings settings;
        settings.language = language;
        settingsList.push_back(settings);
    }
    std::mt19937 random(42);
    for (int round = 0; round < 150; ++round) {
        std::string text;
        const auto pieces = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < pieces; ++i)
            text += kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(random)];
        SCOPED_TRACE(escaped(text));
        for (const Settings& settings : settingsList) {
            expectResumableAtEveryLine(settings, text);
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST(Resume, APlaceOutsideTheTextIsRefused) {
    LineState beyond;
    beyond.resumeAt = {5, 1, 6};
    EXPECT_THROW(karvelo::scan("abc", Settings{}, beyond, [](const Token&) {}), std::invalid_argument);
    Tokenizer tokenizer;
    EXPECT_FALSE(tokenizer.attachView("abc", beyond));
    EXPECT_EQ(tokenizer.error(), "can't resume at offset 5 of a text of 3 bytes");
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    LineState atEnd;
    atEnd.resumeAt = {3, 1, 4};
    EXPECT_EQ(karvelo::scan("abc", Settings{}, atEnd, [](const Token&) {}).tokens, 0u);
}

} // namespace
