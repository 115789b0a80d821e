#include "byte_scan.h"
#include "char_class.h"
#include "tokenizer.h"

#include "support/temp_dir.h"
#include "trickle_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;
using Tokens = std::vector<std::string>;

namespace {

Tokens scanAll(Tokenizer& tokenizer) {
    Tokens tokens;
    for (std::string tok = tokenizer.nextToken(); !tok.empty(); tok = tokenizer.nextToken()) {
        tokens.push_back(tok);
        if (tokens.size() > 10'000) {
            ADD_FAILURE() << "the scan does not end";
            break;
        }
    }
    return tokens;
}

using Configure = void (*)(Tokenizer&);

void defaults(Tokenizer&) {}
void angle(Tokenizer& t) { t.setMode(Tokenizer::kAngleMode); }
void comments(Tokenizer& t) { t.setReturnComments(true); }
void angleWithComments(Tokenizer& t) { angle(t), comments(t); }
void noSingleQuotes(Tokenizer& t) { t.setSingleQuotes(false); }
void singleQuoteSpecial(Tokenizer& t) { t.setSingleQuotes(true); }
void commaOnly(Tokenizer& t) { t.setSpecialChars(","); }
void commaAndEndByte(Tokenizer& t) { t.setSpecialChars(",\xFF"); }
void nulSpecial(Tokenizer& t) { t.setSpecialChars("\0,"s); }
void letterSpecial(Tokenizer& t) { t.setSpecialChars("q;"); }

struct ScanCase {
    const char* name;
    std::string text;
    Tokens tokens;
    Configure configure = defaults;
    int lines = 0;
    int braces = 0;
};

const ScanCase kScanCases[] = {
    {"SampleSentence", "tokens from a string: -> int x;", {"tokens", "from", "a", "string", ":", "->", "int", "x", ";"}},
    {"Brackets", "foo(bar[1]);", {"foo", "(", "bar", "[", "1", "]", ")", ";"}},
    {"WordThenOperatorRun", "abc123_def+=9", {"abc123_def", "+=", "9"}},
    {"DecimalNumberSplits", "3.14", {"3", ".", "14"}},
    {"ExponentSplits", "1e-5", {"1e", "-", "5"}},
    {"SpacesSeparateOperators", "x = -1", {"x", "=", "-", "1"}},
    {"OperatorRunStaysTogether", "x<=y", {"x", "<=", "y"}},
    {"AngleModeSplitsOperatorRun", "x<=y", {"x", "<", "=", "y"}, angle},
    {"AngleModeSpecials", "if(!a<b)", {"if", "(", "!", "a", "<", "b", ")"}, angle},
    {"LeadingBlanks", "  lead", {"lead"}},
    {"NewlineAmongBlanks", "a  \n  b", {"a", "\n", "b"}, defaults, 1},
    {"EachNewlineIsAToken", "a\n\nb", {"a", "\n", "\n", "b"}, defaults, 2},
    {"LeadingNewlineIsDropped", "\nx", {"x"}, defaults, 1},
    {"TrailingNewline", "x\n", {"x", "\n"}, defaults, 1},
    {"OnlyNewlines", "\n\n\n", {}, defaults, 3},
    {"OnlyBlanks", "  \t \r\v\f ", {}},
    {"EmptyText", "", {}},
    {"BlockCommentSkipped", "a/*c*/b", {"a", "b"}},
    {"BlockCommentReturned", "a/*c*/b", {"a", "/*c*/", "b"}, comments},
    {"LineCommentSkippedWithItsNewline", "ab//xx\ncd", {"ab", "cd"}, defaults, 1},
    {"LineCommentReturned", "ab//xx\ncd", {"ab", "//xx", "\n", "cd"}, comments, 1},
    {"CommentSeparatesOperators", "+/*c*/=", {"+", "="}},
    {"CommentAfterOperatorReturned", "+/*c*/=", {"+", "/*c*/", "="}, comments},
    {"EscapedSlashOpensNothing", "a\\/*c*/", {"a", "\\/*", "c", "*/"}},
    {"LoneSlash", "a/b", {"a", "/", "b"}},
    {"StarSlashAfterOpening", "a/*/b", {"a", "b"}},
    {"NewlineAfterSkippedComment", "x/*c*/\ny", {"x", "y"}, defaults, 1},
    {"SpecialRightAfterSkippedComment", "/*c*/(x", {"(", "x"}},
    {"EscapedStarSlashDoesNotClose", "/* a \\*/ b */c", {"/* a \\*/ b */", "c"}, comments},
    {"BackslashContinuesLineComment", "// a\\\nb\nc", {"// a\\\nb", "\n", "c"}, comments, 2},
    {"UnterminatedBlockComment", "x /*open", {"x", "/*open"}, comments},
    {"LineCommentAtEnd", "x //end", {"x", "//end"}, comments},
    {"EscapedQuoteInLiteral", "x = \"a\\\"b\" + y", {"x", "=", "\"a\\\"b\"", "+", "y"}},
    {"EvenBackslashesClose", "\"a\\\\\"b", {"\"a\\\\\"", "b"}},
    {"OddBackslashesEscape", "\"\\\\\\\"x\" y", {"\"\\\\\\\"x\"", "y"}},
    {"CharLiteral", "c = 'q';", {"c", "=", "'q'", ";"}},
    {"EscapedCharLiteral", "'\\''", {"'\\''"}},
    {"QuoteAfterOperator", "+\"q\"", {"+", "\"q\""}},
    {"LiteralEndsAtOnce", "\"a\"b", {"\"a\"", "b"}},
    {"EmptyLiteral", "\"\"", {"\"\""}},
    {"MultiLineLiteral", "\"multi\nline\" q", {"\"multi\nline\"", "q"}, defaults, 1},
    {"UnterminatedLiteralEndsWithText", "x \"open", {"x", "\"open"}},
    {"LoneQuoteAtEnd", "+\"", {"+", "\""}},
    {"SingleQuoteAsPlainChar", "don't stop", {"don", "'", "t", "stop"}, noSingleQuotes},
    {"SingleQuoteSpecialAsLookahead", "x 'y' z", {"x", "'", "y", "'", "z"}, singleQuoteSpecial},
    {"SingleQuoteSpecialAtStartOpens", "'y'", {"'y'"}, singleQuoteSpecial},
    {"CallerSet", "a,b c", {"a", ",", "b", "c"}, commaOnly},
    {"CallerSetNewlineIsBlank", "a\n,(+)", {"a", ",", "(+)"}, commaOnly, 1},
    {"BracesCounted", "{{}", {"{", "{", "}"}, defaults, 0, 1},
    {"BraceDepthGoesNegative", "}", {"}"}, defaults, 0, -1},
    {"BracesInLiteralsAndCommentsIgnored", "{ \"}\" /* { */ }", {"{", "\"}\"", "}"}},
    {"NewlinesInCommentsAndLiteralsCounted", "a /* x\ny */ \"p\nq\" '{' // z\n", {"a", "\"p\nq\"", "'{'"}, defaults, 3},
    {"AngleModeWithComments", "a<</*x*/!", {"a", "<", "<", "/*x*/", "!"}, angleWithComments},
    // A 0xFF byte ends the text, wherever it stands.
    {"EndByteEndsText", "x\xFFy", {"x"}},
    {"EndByteFirst", "\xFFy", {}},
    {"EndByteEndsLiteral", "\"ab\xFF" "cd\"", {"\"ab"}},
    {"EndByteEndsBlockComment", "/*ab\xFF*/x", {"/*ab"}, comments},
    {"EndByteInCallerSetIsNotSpecial", "a,b\xFF,c", {"a", ",", "b"}, commaAndEndByte},
    // Bytes above 0x7F are neither blank nor word characters.
    {"HighBytesFormOperatorRuns", "caf\xC3\xA9 \x80x", {"caf", "\xC3\xA9", "\x80", "x"}},
    // A special word character splits a word, wherever it stands in a long one.
    {"SpecialLetterSplitsWords", "abqcd qq longidentifierq_with_q_inside;", {"ab", "q", "cd", "q", "q", "longidentifier", "q", "_with_", "q", "_inside", ";"}, letterSpecial},
    // Before the first read there is no character to be special.
    {"NulInCallerSetBeforeFirstRead", "ab,c", {"ab", ",", "c"}, nulSpecial},
    {"NulInCallerSetOnEmptyText", "", {}, nulSpecial},
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTable : public testing::TestWithParam<ScanCase> {};

void expectScan(Tokenizer& tokenizer, const ScanCase& c) {
    c.configure(tokenizer);
    EXPECT_EQ(scanAll(tokenizer), c.tokens);
    EXPECT_EQ(tokenizer.nextToken(), "") << "the end of the text is sticky";
    EXPECT_EQ(tokenizer.getLineCount(), c.lines);
    EXPECT_EQ(tokenizer.getBraceDepth(), c.braces);
}

TEST_P(ScanTable, InMemoryText) {
    Tokenizer tokenizer(GetParam().text, false);
    expectScan(tokenizer, GetParam());
}

TEST_P(ScanTable, FileGivesTheSameTokens) {
    TempDir dir;
    Tokenizer tokenizer(dir.write("input.c", GetParam().text).string(), true);
    expectScan(tokenizer, GetParam());
}

// A source that hands out a few bytes at a time puts a refill of the
// tokenizer's buffer at every place in every token, for each piece size.
TEST_P(ScanTable, SourceReadInPiecesGivesTheSameTokens) {
    for (std::size_t seed = 0; seed < 7; ++seed) {
        SCOPED_TRACE("pieces from seed " + std::to_string(seed));
        Tokenizer tokenizer("", true);
        const std::string& text = GetParam().text;
        tokenizer.attach(std::make_unique<karvelo::TrickleStream>(text.substr(0, text.find('\0')), seed));
        expectScan(tokenizer, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, ScanTable, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST(TokenizerText, InMemoryTextEndsAtFirstNul) {
    Tokenizer tokenizer("ab\0cd"s, false);
    EXPECT_EQ(scanAll(tokenizer), Tokens{"ab"});
}

TEST(TokenizerText, NulBytesInFileAreOrdinaryCharacters) {
    TempDir dir;
    Tokenizer tokenizer(dir.write("nul.bin", "ab\0cd\0\0"s).string(), true);
    EXPECT_EQ(scanAll(tokenizer), (Tokens{"ab", "\0"s, "cd", "\0\0"s}));
}

TEST(TokenizerText, CarriageReturnIsBlank) {
    Tokenizer tokenizer("a\r\nb;\r\n", false);
    EXPECT_EQ(scanAll(tokenizer), (Tokens{"a", "\n", "b", ";", "\n"}));
    EXPECT_EQ(tokenizer.getLineCount(), 2);
}

TEST(TokenizerSettings, SingleQuoteTurnedOffIsStillSpecial) {
    Tokenizer tokenizer("", true);
    tokenizer.setSpecialChars(",");
    tokenizer.setSingleQuotes(false);
    tokenizer.setSingleQuotes(false);
    tokenizer.attach("a'b,c", false);
    EXPECT_EQ(scanAll(tokenizer), (Tokens{"a", "'", "b", ",", "c"}));
}

TEST(TokenizerSettings, ModeResetsCallerSet) {
    Tokenizer tokenizer("a+,b;c", false);
    tokenizer.setSpecialChars(",");
    tokenizer.setMode(Tokenizer::kCallerSetMode);
    EXPECT_EQ(scanAll(tokenizer), (Tokens{"a", "+,", "b", ";", "c"})) << "setMode installs the default set";
}

TEST(TokenizerSource, ConstructingWithoutNameLeavesNoSource) {
    Tokenizer tokenizer("", true);
    EXPECT_EQ(tokenizer.nextToken(), "");
    EXPECT_EQ(tokenizer.nextToken(), "");
    EXPECT_EQ(tokenizer.getLineCount(), 0);
}

TEST(TokenizerSource, UnopenableFileFailsConstruction) {
    TempDir dir;
    for (const std::string& name : {(dir.path() / "missing.c").string(), dir.path().string()}) {
        try {
            Tokenizer tokenizer(name, true);
            ADD_FAILURE() << "constructed over " << name;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "can't open " + name);
        }
    }
}

TEST(TokenizerSource, AttachReportsWhetherSourceIsUsable) {
    TempDir dir;
    Tokenizer tokenizer("", true);
    EXPECT_FALSE(tokenizer.attach((dir.path() / "missing.c").string(), true));
    EXPECT_EQ(tokenizer.nextToken(), "");
    EXPECT_FALSE(tokenizer.attach(dir.path().string(), true));
    EXPECT_EQ(tokenizer.nextToken(), "");
    EXPECT_TRUE(tokenizer.attach(dir.write("empty.c", "").string(), true));
    EXPECT_TRUE(tokenizer.attach("", false));
    EXPECT_TRUE(tokenizer.attach("x", false));
    EXPECT_EQ(tokenizer.nextToken(), "x");
}

TEST(TokenizerSource, AttachStartsAfreshAndKeepsSettings) {
    Tokenizer tokenizer("{ a<b \"unterminated {\n", false);
    tokenizer.setMode(Tokenizer::kAngleMode);
    tokenizer.setReturnComments(true);
    EXPECT_EQ(scanAll(tokenizer), (Tokens{"{", "a", "<", "b", "\"unterminated {\n"}));
    ASSERT_EQ(tokenizer.getBraceDepth(), 1);
    ASSERT_EQ(tokenizer.getLineCount(), 1);

    tokenizer.attach("\nx<y/*c*/", false);
    EXPECT_EQ(scanAll(tokenizer), (Tokens{"x", "<", "y", "/*c*/"}));
    EXPECT_EQ(tokenizer.getLineCount(), 1);
    EXPECT_EQ(tokenizer.getBraceDepth(), 0);
}

// A stream buffer that fails after its first block, as a file can on a bad
// disk: the text ends there, and the failure does not escape nextToken.
class FailingAfterFirstBlock : public std::streambuf {
protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (served) throw std::runtime_error("read error");
        served = true;
        setg(block, block, block + sizeof block - 1);
        return traits_type::to_int_type(*gptr());
    }

private:
    char block[9] = "abc def ";
    bool served = false;
};

TEST(TokenizerSource, AReadErrorEndsTheText) {
    struct Stream : std::istream {
        Stream() : std::istream(&buffer) {}
        FailingAfterFirstBlock buffer;
    };
    Tokenizer tokenizer("", true);
    ASSERT_TRUE(tokenizer.attach(std::make_unique<Stream>()));
    EXPECT_EQ(scanAll(tokenizer), (Tokens{"abc", "def"}));
    EXPECT_EQ(tokenizer.nextToken(), "");
    EXPECT_EQ(tokenizer.tokenPosition(), (Position{8, 1, 9}));
}

TEST(TokenizerSource, AttachMidTokenDropsPendingCharacter) {
    // "+/" leaves the '/' pushed back; the new source must not see it.
    Tokenizer tokenizer("+/*c*/", false);
    ASSERT_EQ(tokenizer.nextToken(), "+");
    tokenizer.attach("ab", false);
    EXPECT_EQ(scanAll(tokenizer), Tokens{"ab"});
}

struct Placed {
    std::string text;
    Position at;
    TokenKind kind;
};

std::vector<Placed> scanPlaced(Tokenizer& tokenizer) {
    std::vector<Placed> placed;
    for (std::string tok = tokenizer.nextToken(); !tok.empty() && placed.size() < 1000; tok = tokenizer.nextToken())
        placed.push_back({tok, tokenizer.tokenPosition(), tokenizer.tokenKind()});
    placed.push_back({"", tokenizer.tokenPosition(), tokenizer.tokenKind()});
    return placed;
}

void PrintTo(const Placed& p, std::ostream* os) {
    *os << testing::PrintToString(p.text) << " at " << p.at.line << ":" << p.at.column << " offset " << p.at.offset
        << " kind " << static_cast<int>(p.kind);
}

bool operator==(const Placed& a, const Placed& b) { return a.text == b.text && a.at == b.at && a.kind == b.kind; }

TEST(TokenizerPositions, EachTokenWhereItBegins) {
    // Pushback before a comment and before a literal, a tab, newline tokens on
    // the lines they end, a literal across lines, and the end of the text.
    Tokenizer tokenizer("a+/*c*/-\"q\"\n\t{ \"x\ny\" }\n//e\n", false);
    tokenizer.setReturnComments(true);
    const std::vector<Placed> expected = {
        {"a", {0, 1, 1}, TokenKind::Word},
        {"+", {1, 1, 2}, TokenKind::Operator},
        {"/*c*/", {2, 1, 3}, TokenKind::Comment},
        {"-", {7, 1, 8}, TokenKind::Operator},
        {"\"q\"", {8, 1, 9}, TokenKind::Literal},
        {"\n", {11, 1, 12}, TokenKind::Newline},
        {"{", {13, 2, 2}, TokenKind::Special},
        {"\"x\ny\"", {15, 2, 4}, TokenKind::Literal},
        {"}", {21, 3, 4}, TokenKind::Special},
        {"\n", {22, 3, 5}, TokenKind::Newline},
        {"//e", {23, 4, 1}, TokenKind::Comment},
        {"\n", {26, 4, 4}, TokenKind::Newline},
        {"", {27, 5, 1}, TokenKind::End},
    };
    EXPECT_EQ(scanPlaced(tokenizer), expected);
    EXPECT_EQ(tokenizer.nextToken(), "");
    EXPECT_EQ(tokenizer.tokenPosition(), (Position{27, 5, 1})) << "the end stays put";

    tokenizer.attach("\n  z", false);
    EXPECT_EQ(scanPlaced(tokenizer), (std::vector<Placed>{{"z", {3, 2, 3}, TokenKind::Word}, {"", {4, 2, 4}, TokenKind::End}}))
        << "a new source counts from its own start";
}

TEST(TokenizerPositions, EmptyTextEndsAtItsStart) {
    for (const std::string& text : {""s, "\xFF" "abc"s}) {
        Tokenizer tokenizer(text, false);
        EXPECT_EQ(tokenizer.nextToken(), "");
        EXPECT_EQ(tokenizer.tokenPosition(), (Position{0, 1, 1}));
        EXPECT_EQ(tokenizer.tokenKind(), TokenKind::End);
    }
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
        // The one text two kinds share: an unterminated literal of only its
        // delimiter, when that delimiter is special.
        {"'", singleQuoteSpecial, TokenKind::Special},
    };
    for (const Case& c : cases) {
        Tokenizer tokenizer("", true);
        c.configure(tokenizer);
        EXPECT_EQ(tokenizer.kindOf(c.text), c.kind) << testing::PrintToString(c.text);
    }
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::string enclosed(std::string_view open, std::string_view body, std::string_view close) {
    std::string text;
    text.reserve(open.size() + body.size() + close.size());
    text.append(open).append(body).append(close);
    return text;
}

struct FileCase {
    const char* name;
    std::string content;
    Configure configure;
    std::size_t tokens;
    std::size_t longestToken;
    int lines;
    int braces;
};

// Large and odd files come back whole: nothing cut, nothing merged.
TEST(TokenizerFile, LargeAndOddFiles) {
    constexpr std::size_t kMiB = 1u << 20;
    const FileCase cases[] = {
        {"a 3 MiB line", repeated("ab ", kMiB), defaults, kMiB, 2, 0, 0},
        {"a 4 MiB word", std::string(4 * kMiB, 'w'), defaults, 1, 4 * kMiB, 0, 0},
        {"a 4 MiB literal", enclosed("\"", repeated("x\\\"\n", kMiB), "\""), defaults, 1, 4 * kMiB + 2,
         static_cast<int>(kMiB), 0},
        {"a 4 MiB comment", enclosed("/*", std::string(4 * kMiB, '{'), "*/"), comments, 1, 4 * kMiB + 4, 0, 0},
        {"a million opening braces", std::string(kMiB, '{'), defaults, kMiB, 1, 0, static_cast<int>(kMiB)},
        {"a million closing braces", std::string(kMiB, '}'), defaults, kMiB, 1, 0, -static_cast<int>(kMiB)},
        {"a MiB of NUL bytes", std::string(kMiB, '\0'), defaults, 1, kMiB, 0, 0},
    };
    TempDir dir;
    for (const FileCase& c : cases) {
        Tokenizer tokenizer(dir.write("large.c", c.content).string(), true);
        c.configure(tokenizer);
        std::size_t tokens = 0;
        std::size_t longest = 0;
        std::size_t bytes = 0;
        for (std::string tok = tokenizer.nextToken(); !tok.empty() && tokens <= c.content.size();
             tok = tokenizer.nextToken()) {
            ++tokens;
            longest = std::max(longest, tok.size());
            bytes += tok.size();
        }
        EXPECT_EQ(tokens, c.tokens) << c.name;
        EXPECT_EQ(longest, c.longestToken) << c.name;
        EXPECT_EQ(tokenizer.getLineCount(), c.lines) << c.name;
        EXPECT_EQ(tokenizer.getBraceDepth(), c.braces) << c.name;
        if (c.tokens == 1) {
            EXPECT_EQ(bytes, c.content.size()) << c.name;
        }
    }
}

// Words of every length up to three blocks of sixteen, each ended by every
// byte value: the block skip stops exactly where the byte-by-byte one does.
TEST(ByteScan, WordSkipStopsWhereBytewiseSkipStops) {
    const std::string wordChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    for (std::size_t length = 0; length <= 48; ++length) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i) text += wordChars[(i * 7 + length) % wordChars.size()];
            text += static_cast<char>(byte);
            text += "zz-";
            text.append(16, '\xFF'); // the 0xFF and the readable slack a buffer keeps
            const auto skipped = karvelo::byte_scan::skipWordChars(text.data()) - text.data();
            const auto expected = karvelo::byte_scan::bytewise::skipWordChars(text.data()) - text.data();
            ASSERT_EQ(skipped, expected) << "length " << length << ", byte " << byte;
        }
    }
}

// Tokens that straddle the blocks of the word skip keep their text and places.
TEST(TokenizerText, WordsOfEveryLengthAroundBlockSizes) {
    std::string text;
    Tokens expected;
    for (std::size_t length = 1; length <= 40; ++length) {
        expected.push_back(std::string(length, static_cast<char>('a' + length % 26)));
        expected.push_back(length % 2 ? "+" : "(");
        text += expected[expected.size() - 2] + expected.back();
    }
    Tokenizer tokenizer(text, false);
    EXPECT_EQ(scanAll(tokenizer), expected);
}

TEST(CharClass, AgreesWithStandardClassificationForEveryByte) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool ascii = byte < 0x80;
        EXPECT_EQ(karvelo::char_class::isWhitespace(c), ascii && std::isspace(byte) != 0) << byte;
        EXPECT_EQ(karvelo::char_class::isWordChar(c), ascii && (std::isalnum(byte) != 0 || byte == '_')) << byte;
    }
}

} // namespace
