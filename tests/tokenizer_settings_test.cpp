// Kinds and their names, the range, the setters and the settings they leave.

#include "support/scan_checks.h"

#include <karvelo/scan.h>
#include <karvelo/settings.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_literals;
using namespace karvelo::checks;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;

namespace {

// ---- Kinds, names, the range ------------------------------------------------

TEST(TokenizerKinds, EachKindHasItsName) {
    const std::pair<TokenKind, std::string_view> names[] = {
        {TokenKind::End, "end"},         {TokenKind::Word, "word"},       {TokenKind::Operator, "operator"},
        {TokenKind::Special, "special"}, {TokenKind::Newline, "newline"}, {TokenKind::Literal, "literal"},
        {TokenKind::Comment, "comment"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(karvelo::name(kind), name);
}

static_assert(std::ranges::input_range<karvelo::TokenRange>);

TEST(TokenizerKinds, RangeOverEmptyTextRunsZeroTimes) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachView(""));
    int runs = 0;
    for (const Token& token : tokenizer.tokens()) {
        ADD_FAILURE() << render(seen(token));
        ++runs;
    }
    EXPECT_EQ(runs, 0);
}

TEST(TokenizerKinds, KindOfTellsKindFromTextAndSettings) {
    struct Case {
        std::string text;
        Configure configure;
        TokenKind kind;
    };
    const Case cases[] = {
        {"abc_1", defaults, TokenKind::Word},        {"42", defaults, TokenKind::Word},
        {"->", defaults, TokenKind::Operator},       {"<", defaults, TokenKind::Operator},
        {"<", angle, TokenKind::Special},            {";", defaults, TokenKind::Special},
        {"\n", defaults, TokenKind::Newline},        {"\n", commaOnly, TokenKind::Operator},
        {",", commaOnly, TokenKind::Special},        {"\"a b\"", defaults, TokenKind::Literal},
        {"'q'", defaults, TokenKind::Literal},       {"'", noSingleQuotes, TokenKind::Special},
        {"/* x */", defaults, TokenKind::Comment},   {"// x", defaults, TokenKind::Comment},
        {"/", defaults, TokenKind::Operator},        {"", defaults, TokenKind::End},
        {"\xFF", defaults, TokenKind::Operator},     {"\xFF", commaAndFF, TokenKind::Special},
        // The one text two kinds share: an unterminated literal of only its
        // delimiter, when that delimiter is special.
        {"'", singleQuoteSpecial, TokenKind::Special},
    };
    for (const Case& c : cases) {
        Tokenizer tokenizer;
        c.configure(tokenizer);
        EXPECT_EQ(tokenizer.kindOf(c.text), c.kind) << testing::PrintToString(c.text);
    }
}

// ---- Setters ----------------------------------------------------------------

Snapshots scanText(Tokenizer& tokenizer, const std::string& text) {
    EXPECT_TRUE(tokenizer.attachText(text));
    return rendered(scanByNext(tokenizer, text).tokens);
}

TEST(TokenizerSettings, SingleQuoteTurnedOffIsStillSpecial) {
    Tokenizer tokenizer;
    tokenizer.setSpecialChars(",");
    tokenizer.setSingleQuotes(false);
    tokenizer.setSingleQuotes(false);
    EXPECT_EQ(scanText(tokenizer, "a'b,c"),
              (Snapshots{"1:1-1:2 word a", "1:2-1:3 special '", "1:3-1:4 word b", "1:4-1:5 special ,",
                         "1:5-1:6 word c"}));
}

TEST(TokenizerSettings, ModeResetsCallerSet) {
    Tokenizer tokenizer;
    tokenizer.setSpecialChars(",");
    tokenizer.setMode(Tokenizer::kCallerSetMode);
    EXPECT_EQ(scanText(tokenizer, "a+,b;c"),
              (Snapshots{"1:1-1:2 word a", "1:2-1:4 operator +,", "1:4-1:5 word b", "1:5-1:6 special ;",
                         "1:6-1:7 word c"}))
        << "setMode installs the default set";
}

TEST(TokenizerSettings, ManyCallsOfSetSingleQuotesKeepTheSpecialSet) {
    Tokenizer tokenizer;
    tokenizer.setSpecialChars(",");
    for (int i = 0; i < 100'000; ++i) tokenizer.setSingleQuotes(true);
    EXPECT_EQ(scanText(tokenizer, "a,b'c;d 'e'"),
              (Snapshots{"1:1-1:2 word a", "1:2-1:3 special ,", "1:3-1:4 word b", "1:4-1:5 special '",
                         "1:5-1:6 word c", "1:6-1:7 operator ;", "1:7-1:8 word d", "1:9-1:10 special '",
                         "1:10-1:11 word e", "1:11-1:12 special '"}));
}

// Settings with single quotes off, given whole to setSettings() or scan(),
// scan as setSingleQuotes(false) leaves a tokenizer over the same set: the
// quote opens no literal and is special.
TEST(TokenizerSettings, SingleQuotesOffGivenWholeScanAsTheSetterLeavesThem) {
    using Mode = karvelo::Settings::Mode;
    struct Case {
        const char* name;
        Configure base;
        karvelo::Settings given;
    };
    const Case cases[] = {
        {"the default set", defaults, {Mode::Default, "", false, false}},
        {"the angle set", angle, {Mode::Angle, "", false, false}},
        {"a set of the caller's, with the quote the setter adds", commaOnly, {Mode::CallerSet, ",'", false, false}},
        {"with comments", comments, {Mode::Default, "", false, true}},
    };
    const std::string text = "don't 'x' a<'b'>, c // 'd'\n'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tokenizer bySetter;
        c.base(bySetter);
        bySetter.setSingleQuotes(false);
        const Snapshots expected = scanText(bySetter, text);
        EXPECT_NE(std::find(expected.begin(), expected.end(), "1:4-1:5 special '"), expected.end());
        Tokenizer given;
        given.setSettings(c.given);
        EXPECT_EQ(scanText(given, text), expected);
        std::vector<Seen> scanned;
        karvelo::scan(text, c.given, [&](const Token& token) { scanned.push_back(seen(token)); });
        EXPECT_EQ(rendered(scanned), expected);
    }
}

// A set installed after single quotes are off is the set as the setters
// give it, without the quote: it is then an operator byte, as any other.
TEST(TokenizerSettings, SetInstalledAfterSingleQuotesOffLeavesTheQuoteOut) {
    using Mode = karvelo::Settings::Mode;
    struct Case {
        const char* name;
        Configure after;
        karvelo::Settings given;
    };
    const Case cases[] = {
        {"the default set", [](Tokenizer& t) { t.setMode(0); }, {Mode::CallerSet, "()[]{};.\n", false, false}},
        {"the angle set", angle, {Mode::CallerSet, "<>!()[]{};.\n", false, false}},
        {"a set of the caller's", commaOnly, {Mode::CallerSet, ",", false, false}},
    };
    const std::string text = "don't x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tokenizer bySetters;
        bySetters.setSingleQuotes(false);
        c.after(bySetters);
        EXPECT_EQ(bySetters.settings(), c.given);
        EXPECT_EQ(scanText(bySetters, text),
                  (Snapshots{"1:1-1:4 word don", "1:4-1:5 operator '", "1:5-1:6 word t", "1:7-1:8 word x"}));
        std::vector<Seen> scanned;
        karvelo::scan(text, c.given, [&](const Token& token) { scanned.push_back(seen(token)); });
        EXPECT_EQ(rendered(scanned), scanText(bySetters, text));
    }
}

// ---- Settings as data -------------------------------------------------------

struct SettingsCase {
    const char* name;
    Configure configure;
    karvelo::Settings expected;
};

using Mode = karvelo::Settings::Mode;

// What the setters leave, as they happen to be called one after another.
const SettingsCase kSettingsCases[] = {
    {"Fresh", defaults, {}},
    {"Angle", angle, {Mode::Angle, "", true, false}},
    {"Comments", comments, {Mode::Default, "", true, true}},
    {"CallerSet", commaOnly, {Mode::CallerSet, ",", true, false}},
    {"SingleQuotesOffAddTheQuoteToTheDefaultSet", noSingleQuotes, {Mode::CallerSet, "()[]{};.\n'", false, false}},
    {"SingleQuotesOnInAngleMode",
     [](Tokenizer& t) { angle(t), t.setSingleQuotes(true); },
     {Mode::CallerSet, "<>!()[]{};.\n'", true, false}},
    {"SingleQuotesTwiceAddTheQuoteOnce",
     [](Tokenizer& t) { commaOnly(t), t.setSingleQuotes(false), t.setSingleQuotes(true); },
     {Mode::CallerSet, ",'", true, false}},
    // The mode's set as the setter installs it, without the quote, which
    // the Default mode with single quotes off would add.
    {"ModeAfterSingleQuotesDropsTheQuote",
     [](Tokenizer& t) { t.setSingleQuotes(false), t.setMode(Tokenizer::kDefaultMode); },
     {Mode::CallerSet, "()[]{};.\n", false, false}},
    {"UnknownModeIsTheDefault", [](Tokenizer& t) { t.setMode(7); }, {}},
};

TEST(TokenizerSettings, SettersLeaveSettingsThatSayWhatTheyDid) {
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.name);
        Tokenizer tokenizer;
        c.configure(tokenizer);
        EXPECT_EQ(tokenizer.settings(), c.expected);
        // The same settings given whole scan alike.
        Tokenizer given;
        given.setSettings(c.expected);
        const std::string text = "a<'b'>!{c;} // d\n'e";
        EXPECT_EQ(scanText(given, text), scanText(tokenizer, text));
    }
}

} // namespace
