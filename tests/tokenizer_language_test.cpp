// C and C++: each language's table of edge cases, every row read from every
// source (so with a refill at each place of each token), by next() and by
// scan(); the settings the languages refuse; kindOf(); the size limit.
#include "support/scan_checks.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#if defined(KARVELO_CLANG_REFERENCE)
#include "clang_raw_lexer.h"
#endif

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

struct Expected {
    TokenKind kind;
    std::string text;
    bool complete = true;
    friend bool operator==(const Expected&, const Expected&) = default;
};

void PrintTo(const Expected& token, std::ostream* os) {
    *os << name(token.kind) << " \"" << checks::escaped(token.text) << '"' << (token.complete ? "" : " (incomplete)");
}

constexpr TokenKind I = TokenKind::Identifier;
constexpr TokenKind K = TokenKind::Keyword;
constexpr TokenKind N = TokenKind::Number;
constexpr TokenKind Ch = TokenKind::Character;
constexpr TokenKind S = TokenKind::String;
constexpr TokenKind P = TokenKind::Punctuator;
constexpr TokenKind Cm = TokenKind::Comment;
constexpr TokenKind O = TokenKind::Other;

struct LanguageCase {
    const char* name;
    std::string text;
    std::vector<Expected> tokens;
};

void PrintTo(const LanguageCase& row, std::ostream* os) { *os << row.name; }

// Rows as clang's raw lexer (gnu17) gives their tokens.
const std::vector<LanguageCase> kCCases = {
    {"pp_numbers", "int x = 0x1p-3 + 1..2 + .5f + 1.0_km + 1e-5 + 3.14;",
     {{K, "int"}, {I, "x"}, {P, "="}, {N, "0x1p-3"}, {P, "+"}, {N, "1..2"}, {P, "+"}, {N, ".5f"}, {P, "+"},
      {N, "1.0_km"}, {P, "+"}, {N, "1e-5"}, {P, "+"}, {N, "3.14"}, {P, ";"}}},
    {"no_digit_separator", "1'000\nx", {{N, "1"}, {Ch, "'000", false}, {I, "x"}}},
    {"operators_apart", "a=-1; *p++=*q; a&&!b;",
     {{I, "a"}, {P, "="}, {P, "-"}, {N, "1"}, {P, ";"}, {P, "*"}, {I, "p"}, {P, "++"}, {P, "="}, {P, "*"},
      {I, "q"}, {P, ";"}, {I, "a"}, {P, "&&"}, {P, "!"}, {I, "b"}, {P, ";"}}},
    {"max_munch", "i+++++j x->*y a<=>b a::b ... ..",
     {{I, "i"}, {P, "++"}, {P, "++"}, {P, "+"}, {I, "j"}, {I, "x"}, {P, "->"}, {P, "*"}, {I, "y"}, {I, "a"},
      {P, "<="}, {P, ">"}, {I, "b"}, {I, "a"}, {P, ":"}, {P, ":"}, {I, "b"}, {P, "..."}, {P, "."}, {P, "."}}},
    {"digraphs", "<: :> <% %> %: %:%: %:% <::> a<::b>",
     {{P, "<:"}, {P, ":>"}, {P, "<%"}, {P, "%>"}, {P, "%:"}, {P, "%:%:"}, {P, "%:"}, {P, "%"}, {P, "<:"},
      {P, ":>"}, {I, "a"}, {P, "<:"}, {P, ":"}, {I, "b"}, {P, ">"}}},
    {"prefixes", "L'a' u'b' U'c' u8'd' L\"x\" u\"y\" U\"z\" u8\"w\" R\"(x)\"",
     {{Ch, "L'a'"}, {Ch, "u'b'"}, {Ch, "U'c'"}, {I, "u8"}, {Ch, "'d'"}, {S, "L\"x\""}, {S, "u\"y\""},
      {S, "U\"z\""}, {S, "u8\"w\""}, {I, "R"}, {S, "\"(x)\""}}},
    {"no_suffixes", "\"abc\"_x \"a\"s 'a'_x",
     {{S, "\"abc\""}, {I, "_x"}, {S, "\"a\""}, {I, "s"}, {Ch, "'a'"}, {I, "_x"}}},
    {"escapes", R"("a\"b" '\'' "\\" '\\')", {{S, R"("a\"b")"}, {Ch, R"('\'')"}, {S, R"("\\")"}, {Ch, R"('\\')"}}},
    {"unterminated", "'ab\n\"cd\n''\nx", {{Ch, "'ab", false}, {S, "\"cd", false}, {Ch, "''", false}, {I, "x"}}},
    {"stray_bytes", "@ ` \\ $foo a\\", {{O, "@"}, {O, "`"}, {O, "\\"}, {I, "$foo"}, {I, "a"}, {O, "\\"}}},
    {"splice_in_identifier", "in\\\nt x;", {{K, "in\\\nt"}, {I, "x"}, {P, ";"}}},
    {"splice_in_punctuator", "+\\\n+ -\\  \n=", {{P, "+\\\n+"}, {P, "-\\  \n="}}},
    {"splice_before_a_token", "a \\\n  b \\\nfoo", {{I, "a"}, {I, "b"}, {I, "\\\nfoo"}}},
    {"splice_in_comments", "// c \\\ncontinued\n/\\\n* x *\\\n/ y /\\\n/ z",
     {{Cm, "// c \\\ncontinued"}, {Cm, "/\\\n* x *\\\n/"}, {I, "y"}, {Cm, "/\\\n/ z"}}},
    {"splice_in_string", "\"a\\\nb\" x", {{S, "\"a\\\nb\""}, {I, "x"}}},
    {"comments", "/**/ /*/ x */ // y\n/* open", {{Cm, "/**/"}, {Cm, "/*/ x */"}, {Cm, "// y"}, {Cm, "/* open", false}}},
    {"no_trigraphs", "?\?/\nx", {{P, "?"}, {P, "?"}, {P, "/"}, {I, "x"}}},
    {"directive", "#include <stdio.h>", {{P, "#"}, {I, "include"}, {P, "<"}, {I, "stdio"}, {P, "."}, {I, "h"}, {P, ">"}}},
    {"utf8_identifiers", "caf\xC3\xA9 caf\\u00e9 a\xCC\x81 \xE2\x82\xAC",
     {{I, "caf\xC3\xA9"}, {I, "caf\\u00e9"}, {I, "a\xCC\x81"}, {I, "\xE2\x82\xAC"}}},
    {"not_identifiers", "\\u0041 \\u00 \xCC\x81 \xC2\xA0 \xFF \xC3 x",
     {{O, "\\u0041"}, {O, "\\"}, {I, "u00"}, {O, "\xCC\x81"}, {O, "\xC2\xA0"}, {O, "\xFF"}, {O, "\xC3"}, {I, "x"}}},
    {"keywords_of_c23", "_Bool bool typeof class nullptr", {{K, "_Bool"}, {K, "bool"}, {K, "typeof"}, {I, "class"}, {K, "nullptr"}}},
};

// Rows as clang's raw lexer (gnu++20) gives their tokens.
const std::vector<LanguageCase> kCppCases = {
    {"pp_numbers", "1'000 1'a 1'_ 0x1'f 1e' 1.0_km .5f",
     {{N, "1'000"}, {N, "1'a"}, {N, "1'_"}, {N, "0x1'f"}, {N, "1e"}, {Ch, "' 1.0_km .5f", false}}},
    {"separator_before_quote", "1''", {{N, "1"}, {Ch, "''", false}}},
    {"max_munch", "i+++++j x->*y a<=>b a::b p.*q ...",
     {{I, "i"}, {P, "++"}, {P, "++"}, {P, "+"}, {I, "j"}, {I, "x"}, {P, "->*"}, {I, "y"}, {I, "a"}, {P, "<=>"},
      {I, "b"}, {I, "a"}, {P, "::"}, {I, "b"}, {I, "p"}, {P, ".*"}, {I, "q"}, {P, "..."}}},
    {"less_colon_colon", "<::> a<::b> <::: %:%:",
     {{P, "<:"}, {P, ":>"}, {I, "a"}, {P, "<"}, {P, "::"}, {I, "b"}, {P, ">"}, {P, "<:"}, {P, "::"}, {P, "%:%:"}}},
    {"prefixes", "L'a' u'b' U'c' u8'd' L\"x\" u8\"w\" LR\"(x)\" u8R\"(x)\" uR\"x(y)x\"",
     {{Ch, "L'a'"}, {Ch, "u'b'"}, {Ch, "U'c'"}, {Ch, "u8'd'"}, {S, "L\"x\""}, {S, "u8\"w\""}, {S, "LR\"(x)\""},
      {S, "u8R\"(x)\""}, {S, "uR\"x(y)x\""}}},
    {"raw_string_across_lines", "R\"d(ab\n)\" c)d\" x", {{S, "R\"d(ab\n)\" c)d\""}, {I, "x"}}},
    {"raw_string_keeps_splices", "R\"(a\\\nb)\"", {{S, "R\"(a\\\nb)\""}}},
    {"raw_string_bad_delimiters", "R\"abcdefghijklmnopq(x)abcdefghijklmnopq\" R\"a b(x)a b\" x",
     {{O, "R\"abcdefghijklmnopq(x)abcdefghijklmnopq\""}, {O, "R\"a b(x)a b\""}, {I, "x"}}},
    {"raw_string_unterminated", "R\"(abc", {{S, "R\"(abc", false}}},
    {"suffixes", "\"abc\"_x \"abc\"PRIx64 \"s\"s \"a\"sv \"a\"min \"a\"sfoo 'a'_x 'a's R\"(x)\"_y",
     {{S, "\"abc\"_x"}, {S, "\"abc\""}, {I, "PRIx64"}, {S, "\"s\"s"}, {S, "\"a\"sv"}, {S, "\"a\"min"}, {S, "\"a\""},
      {I, "sfoo"}, {Ch, "'a'_x"}, {Ch, "'a'"}, {I, "s"}, {S, "R\"(x)\"_y"}}},
    {"unterminated", "'ab\n\"cd\n''\nx", {{Ch, "'ab", false}, {S, "\"cd", false}, {Ch, "''", false}, {I, "x"}}},
    {"splices", "in\\\nt a \\\n  b +\\\n+ // c \\\nd\ne", {{K, "in\\\nt"}, {I, "a"}, {I, "b"}, {P, "+\\\n+"}, {Cm, "// c \\\nd"}, {I, "e"}}},
    {"keywords_of_cpp23", "class _Bool co_await char8_t typeof", {{K, "class"}, {I, "_Bool"}, {K, "co_await"}, {K, "char8_t"}, {I, "typeof"}}},
};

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

#if defined(KARVELO_CLANG_REFERENCE)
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
            Category category = Category::Unknown;
            if (token.complete) {
                switch (token.kind) {
                case TokenKind::Identifier:
                case TokenKind::Keyword: category = Category::Identifier; break;
                case TokenKind::Number: category = Category::Number; break;
                case TokenKind::Character: category = Category::Character; break;
                case TokenKind::String: category = Category::String; break;
                case TokenKind::Punctuator: category = Category::Punctuator; break;
                case TokenKind::Comment: category = Category::Comment; break;
                default: break;
                }
            }
            ours.emplace_back(category, token.text);
        }
        EXPECT_EQ(ours, want) << row.name;
    }
}

TEST(LanguageTables, AreClangsTokens) {
    expectClangAgrees(kCCases, false);
    expectClangAgrees(kCppCases, true);
}
#endif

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
