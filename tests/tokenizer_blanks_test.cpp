// Lossless scans: with Settings::blanks the tokens hold every byte of the
// text, and the tokens that are not blanks are those of a scan without it.

#include "language_cases.h"
#include "support/scan_checks.h"
#include "support/scan_table.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace karvelo::checks;
using karvelo::Settings;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;
using Language = karvelo::Settings::Language;

namespace {

// What a lossless scan owes: its tokens tile `text`; a blank is whitespace
// (or, in C and C++, line splices), with a newline only as its last byte but
// for splices; and leaving out the blanks, and the comments the settings
// would skip, leaves the tokens of `plain`.
void expectLossless(const std::vector<Seen>& kept, const std::vector<Seen>& plain, std::string_view text,
                    const Settings& settings) {
    std::string joined;
    std::vector<Seen> others;
    for (const Seen& token : kept) {
        EXPECT_EQ(token.begin.offset, static_cast<std::int64_t>(joined.size())) << render(token);
        joined += token.text;
        if (token.kind == TokenKind::Blank) {
            const std::string_view blank = token.text;
            const bool splices = blank.find('\\') != std::string_view::npos;
            const std::size_t newline = blank.find('\n');
            EXPECT_TRUE(splices ? settings.language != Language::Generic
                                : newline == std::string_view::npos || newline + 1 == blank.size())
                << render(token) << ": a blank ends at its newline";
            // In C and C++ a byte order mark at the text's start is whitespace.
            if (token.begin.offset == 0 && settings.language != Language::Generic && blank == "\xEF\xBB\xBF") continue;
            for (const char c : blank)
                EXPECT_TRUE(c == ' ' || c == '\\' || (c >= '\t' && c <= '\r') || c == '\0') << render(token);
            continue;
        }
        if (token.kind == TokenKind::Comment && !settings.returnComments) continue;
        others.push_back(token);
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(rendered(others), rendered(plain));
}

Settings keepingBlanks(Settings settings) {
    settings.blanks = true;
    return settings;
}

struct BothScans {
    Scan kept;
    Scan plain;
};

// The text read with and without blanks from `source`, under `settings`.
BothScans scannedBothWays(const Settings& settings, const std::string& text, const Source& source) {
    BothScans both;
    Tokenizer plain;
    plain.setSettings(settings);
    SourceKeeper plainKeeper;
    EXPECT_TRUE(plainKeeper.attach(plain, source, text));
    both.plain = scanByNext(plain, text);
    Tokenizer kept;
    kept.setSettings(keepingBlanks(settings));
    SourceKeeper keptKeeper;
    EXPECT_TRUE(keptKeeper.attach(kept, source, text));
    both.kept = scanByNext(kept, text);
    return both;
}

void expectLosslessFromEverySource(const Settings& settings, const std::string& text) {
    for (const Source& source : kSources) {
        if (source.via == Via::Copy && text.find('\0') != std::string::npos) continue;
        SCOPED_TRACE(source.name);
        const BothScans both = scannedBothWays(settings, text, source);
        expectLossless(both.kept.tokens, both.plain.tokens, text, settings);
        EXPECT_EQ(both.kept.lines, both.plain.lines);
        EXPECT_EQ(both.kept.braces, both.plain.braces);
        EXPECT_EQ(both.kept.error, "");
    }
    // scan(), inline, gives what next() gives.
    std::vector<Seen> scanned;
    karvelo::scan(text, keepingBlanks(settings), [&](const Token& token) { scanned.push_back(seen(token)); });
    Tokenizer byNext;
    byNext.setSettings(keepingBlanks(settings));
    byNext.attachView(text);
    EXPECT_EQ(rendered(scanned), rendered(scanByNext(byNext, text).tokens));
}

class BlanksScanTable : public testing::TestWithParam<const ScanCase*> {};

TEST_P(BlanksScanTable, TokensTileTheTextAndKeepTheOthers) {
    const ScanCase& row = *GetParam();
    expectLosslessFromEverySource(settingsOf(row), row.text);
}

INSTANTIATE_TEST_SUITE_P(Blanks, BlanksScanTable, testing::ValuesIn(scanTableRows()),
                         [](const testing::TestParamInfo<const ScanCase*>& info) { return info.param->name; });

TEST(Blanks, LanguageRowsTileTheirText) {
    for (const auto& [cases, language] : {std::pair{&karvelo::language_cases::kCCases, Language::C},
                                          std::pair{&karvelo::language_cases::kCppCases, Language::Cpp}}) {
        for (const auto& row : *cases) {
            SCOPED_TRACE(row.name);
            for (const bool comments : {false, true}) {
                Settings settings;
                settings.language = language;
                settings.returnComments = comments;
                expectLosslessFromEverySource(settings, row.text);
            }
        }
    }
}

// A blank or a comment kept only for the blanks leaves whitespace being
// dropped after it, as it was: the special newline or quote or slash that
// follows is read as without the blanks.
TEST(Blanks, DroppingGoesOnAcrossKeptBlanksAndComments) {
    struct Row {
        const char* text;
        std::vector<std::string> kinds; // each token's kind and text, as the lossless scan gives them
    };
    const std::vector<Row> rows = {
        {"a /* c */\n;", {"word a", "blank  ", "comment /* c */", "blank \\n", "special ;"}},
        {"a\n\n  b", {"word a", "newline \\n", "newline \\n", "blank   ", "word b"}},
        {"  \n x", {"blank   \\n", "blank  ", "word x"}},
        {"x // c\n'q'", {"word x", "blank  ", "comment // c", "blank \\n", "literal 'q'"}},
    };
    for (const Row& row : rows) {
        Settings settings;
        settings.blanks = true;
        Tokenizer tokenizer;
        tokenizer.setSettings(settings);
        tokenizer.attachView(row.text);
        std::vector<std::string> kinds;
        for (const Token& token : tokenizer.tokens())
            kinds.push_back(std::string(name(token.kind)) + " " + escaped(token.text));
        EXPECT_EQ(kinds, row.kinds) << escaped(row.text);
        Settings plain;
        Tokenizer without;
        without.attachView(row.text);
        Tokenizer with;
        with.setSettings(settings);
        with.attachView(row.text);
        expectLossless(scanByNext(with, row.text).tokens, scanByNext(without, row.text).tokens, row.text, plain);
    }
}

// Random texts of the bytes that matter to the rules, under every row's
// settings and in every language, from a view and a byte at a time.
TEST(Blanks, RandomTextsTileUnderEverySetting) {
    std::vector<Settings> everySetting = distinctRowSettings();
    for (const Language language : {Language::C, Language::Cpp})
        for (const bool comments : {false, true}) {
            Settings settings;
            settings.language = language;
            settings.returnComments = comments;
            everySetting.push_back(settings);
        }
    constexpr std::string_view kAlphabet = " \t\r\n\n/*'\"\\;.{}<>!aZ_9+-#R\f\v,\0";
    std::mt19937 random(20270102);
    const Source sources[] = {{"View", Via::View}, {"Trickle3", Via::Trickle, 3}};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const auto size = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < size; ++i)
            text += kAlphabet[std::uniform_int_distribution<std::size_t>(0, kAlphabet.size() - 1)(random)];
        for (const Settings& settings : everySetting)
            for (const Source& source : sources) {
                const BothScans both = scannedBothWays(settings, text, source);
                SCOPED_TRACE(escaped(text) + " from " + source.name);
                expectLossless(both.kept.tokens, both.plain.tokens, text, settings);
                EXPECT_EQ(both.kept.lines, both.plain.lines);
                EXPECT_EQ(both.kept.braces, both.plain.braces);
                if (testing::Test::HasFailure()) return;
            }
    }
}

TEST(Blanks, KindOfNamesABlank) {
    Tokenizer tokenizer;
    Settings settings;
    settings.blanks = true;
    tokenizer.setSettings(settings);
    EXPECT_EQ(tokenizer.kindOf("  \t"), TokenKind::Blank);
    EXPECT_EQ(tokenizer.kindOf("\n"), TokenKind::Newline) << "a special newline alone";
    EXPECT_EQ(tokenizer.kindOf("x"), TokenKind::Word);
    settings.language = Language::C;
    tokenizer.setSettings(settings);
    EXPECT_EQ(tokenizer.kindOf(" \n"), TokenKind::Blank);
}

} // namespace
