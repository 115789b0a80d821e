// The scan table: each row a text, its settings and the tokens it gives,
// through next(), the range, nextToken() and scan(), from every source.

#include "support/guarded_bytes.h"
#include "support/scan_checks.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;
using namespace karvelo::checks;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;

namespace {

// ---- The scan table ---------------------------------------------------------

struct ScanCase {
    const char* name;
    std::string text;
    Snapshots tokens;
    Configure configure = defaults;
    std::int64_t lines = 0;
    std::int64_t braces = 0;
};

const ScanCase kScanCases[] = {
    {"SampleSentence", "tokens from a string: -> int x;",
     {"1:1-1:7 word tokens", "1:8-1:12 word from", "1:13-1:14 word a", "1:15-1:21 word string", "1:21-1:22 operator :",
      "1:23-1:25 operator ->", "1:26-1:29 word int", "1:30-1:31 word x", "1:31-1:32 special ;"}},
    {"Brackets", "foo(bar[1]);",
     {"1:1-1:4 word foo", "1:4-1:5 special (", "1:5-1:8 word bar", "1:8-1:9 special [", "1:9-1:10 word 1",
      "1:10-1:11 special ]", "1:11-1:12 special )", "1:12-1:13 special ;"}},
    {"WordThenOperatorRun", "abc123_def+=9", {"1:1-1:11 word abc123_def", "1:11-1:13 operator +=", "1:13-1:14 word 9"}},
    {"DecimalNumberSplits", "3.14", {"1:1-1:2 word 3", "1:2-1:3 special .", "1:3-1:5 word 14"}},
    {"ExponentSplits", "1e-5", {"1:1-1:3 word 1e", "1:3-1:4 operator -", "1:4-1:5 word 5"}},
    {"SpacesSeparateOperators", "x = -1",
     {"1:1-1:2 word x", "1:3-1:4 operator =", "1:5-1:6 operator -", "1:6-1:7 word 1"}},
    {"OperatorRunStaysTogether", "x<=y", {"1:1-1:2 word x", "1:2-1:4 operator <=", "1:4-1:5 word y"}},
    {"AngleModeSplitsOperatorRun", "x<=y",
     {"1:1-1:2 word x", "1:2-1:3 special <", "1:3-1:4 operator =", "1:4-1:5 word y"}, angle},
    {"AngleModeSpecials", "if(!a<b)",
     {"1:1-1:3 word if", "1:3-1:4 special (", "1:4-1:5 special !", "1:5-1:6 word a", "1:6-1:7 special <",
      "1:7-1:8 word b", "1:8-1:9 special )"},
     angle},
    {"LeadingBlanks", "  lead", {"1:3-1:7 word lead"}},
    {"TabIsOneColumn", "\tx", {"1:2-1:3 word x"}},
    {"NewlineAmongBlanks", "a  \n  b", {"1:1-1:2 word a", R"(1:4-2:1 newline \n)", "2:3-2:4 word b"}, defaults, 1},
    {"EachNewlineIsAToken", "a\n\nb",
     {"1:1-1:2 word a", R"(1:2-2:1 newline \n)", R"(2:1-3:1 newline \n)", "3:1-3:2 word b"}, defaults, 2},
    {"LeadingNewlineIsDropped", "\nx", {"2:1-2:2 word x"}, defaults, 1},
    {"LeadingNewlineBeforeLongLine", "\nabcdefghijklmnopqrstuvwxyz", {"2:1-2:27 word abcdefghijklmnopqrstuvwxyz"},
     defaults, 1},
    {"TrailingNewline", "x\n", {"1:1-1:2 word x", R"(1:2-2:1 newline \n)"}, defaults, 1},
    {"NewlineAfterSpecial", "a;\n", {"1:1-1:2 word a", "1:2-1:3 special ;", R"(1:3-2:1 newline \n)"}, defaults, 1},
    {"CarriageReturnIsBlank", "a\r\nb;\r\n",
     {"1:1-1:2 word a", R"(1:3-2:1 newline \n)", "2:1-2:2 word b", "2:2-2:3 special ;", R"(2:4-3:1 newline \n)"},
     defaults, 2},
    {"OnlyNewlines", "\n\n\n", {}, defaults, 3},
    {"OnlyBlanks", "  \t \r\v\f ", {}},
    {"EmptyText", "", {}},
    {"PositionsAcrossLines", "a+/*c*/-\"q\"\n\t{ \"x\ny\" }\n//e\n",
     {"1:1-1:2 word a", "1:2-1:3 operator +", "1:3-1:8 comment /*c*/", "1:8-1:9 operator -", R"(1:9-1:12 literal "q")",
      R"(1:12-2:1 newline \n)", "2:2-2:3 special {", R"(2:4-3:3 literal "x\ny")", "3:4-3:5 special }",
      R"(3:5-4:1 newline \n)", "4:1-4:4 comment //e", R"(4:4-5:1 newline \n)"},
     comments, 4},

    // Comments.
    {"BlockCommentSkipped", "a/*c*/b", {"1:1-1:2 word a", "1:7-1:8 word b"}},
    {"BlockCommentReturned", "a/*c*/b", {"1:1-1:2 word a", "1:2-1:7 comment /*c*/", "1:7-1:8 word b"}, comments},
    {"LineCommentSkippedWithItsNewline", "ab//xx\ncd", {"1:1-1:3 word ab", "2:1-2:3 word cd"}, defaults, 1},
    {"LineCommentReturned", "ab//xx\ncd",
     {"1:1-1:3 word ab", "1:3-1:7 comment //xx", R"(1:7-2:1 newline \n)", "2:1-2:3 word cd"}, comments, 1},
    {"CommentSeparatesOperators", "+/*c*/=", {"1:1-1:2 operator +", "1:7-1:8 operator ="}},
    {"OperatorRunStopsBeforeLineComment", "x+//c\ny", {"1:1-1:2 word x", "1:2-1:3 operator +", "2:1-2:2 word y"},
     defaults, 1},
    {"LineCommentAfterOperatorReturned", "x+//c\ny",
     {"1:1-1:2 word x", "1:2-1:3 operator +", "1:3-1:6 comment //c", R"(1:6-2:1 newline \n)", "2:1-2:2 word y"},
     comments, 1},
    {"CommentAfterOperatorReturned", "+/*c*/=", {"1:1-1:2 operator +", "1:2-1:7 comment /*c*/", "1:7-1:8 operator ="},
     comments},
    {"EscapedSlashOpensNothing", "a\\/*c*/",
     {"1:1-1:2 word a", R"(1:2-1:5 operator \\/*)", "1:5-1:6 word c", "1:6-1:8 operator */"}},
    {"LoneSlash", "a/b", {"1:1-1:2 word a", "1:2-1:3 operator /", "1:3-1:4 word b"}},
    {"StarSlashAfterOpening", "a/*/b", {"1:1-1:2 word a", "1:5-1:6 word b"}},
    {"NewlineAfterSkippedComment", "x/*c*/\ny", {"1:1-1:2 word x", "2:1-2:2 word y"}, defaults, 1},
    {"SpecialRightAfterSkippedComment", "/*c*/(x", {"1:6-1:7 special (", "1:7-1:8 word x"}},
    {"EscapedStarSlashDoesNotClose", "/* a \\*/ b */c", {R"(1:1-1:14 comment /* a \\*/ b */)", "1:14-1:15 word c"},
     comments},
    {"BackslashContinuesLineComment", "// a\\\nb\nc",
     {R"(1:1-2:2 comment // a\\\nb)", R"(2:2-3:1 newline \n)", "3:1-3:2 word c"}, comments, 2},
    {"LineCommentAtEndIsComplete", "x //end", {"1:1-1:2 word x", "1:3-1:8 comment //end"}, comments},
    {"LineCommentEndingInBackslashIsComplete", "//a\\", {R"(1:1-1:5 comment //a\\)"}, comments},
    {"SkippedLineCommentAtEnd", "x //c\n", {"1:1-1:2 word x"}, defaults, 1},
    {"SpecialSlashOpensCommentOnlyWhereBlanksAreDropped", "/*c*/x/*d*/",
     {"1:6-1:7 word x", "1:7-1:8 special /", "1:8-1:9 operator *", "1:9-1:10 word d", "1:10-1:11 operator *",
      "1:11-1:12 special /"},
     slashSpecial},

    // Literals.
    {"EscapedQuoteInLiteral", "x = \"a\\\"b\" + y",
     {"1:1-1:2 word x", "1:3-1:4 operator =", R"(1:5-1:11 literal "a\\"b")", "1:12-1:13 operator +",
      "1:14-1:15 word y"}},
    {"EvenBackslashesClose", "\"a\\\\\"b", {R"(1:1-1:6 literal "a\\\\")", "1:6-1:7 word b"}},
    {"OddBackslashesEscape", "\"\\\\\\\"x\" y", {R"(1:1-1:8 literal "\\\\\\"x")", "1:9-1:10 word y"}},
    {"EscapedQuoteOpensNothing", "a\\\"b", {"1:1-1:2 word a", R"(1:2-1:4 operator \\")", "1:4-1:5 word b"}},
    {"CharLiteral", "c = 'q';", {"1:1-1:2 word c", "1:3-1:4 operator =", "1:5-1:8 literal 'q'", "1:8-1:9 special ;"}},
    {"EscapedCharLiteral", "'\\''", {R"(1:1-1:5 literal '\\'')"}},
    {"QuoteAfterOperator", "+\"q\"", {"1:1-1:2 operator +", R"(1:2-1:5 literal "q")"}},
    {"LiteralEndsAtOnce", "\"a\"b", {R"(1:1-1:4 literal "a")", "1:4-1:5 word b"}},
    {"EmptyLiteral", "\"\"", {R"(1:1-1:3 literal "")"}},
    {"MultiLineLiteral", "\"multi\nline\" q", {R"(1:1-2:6 literal "multi\nline")", "2:7-2:8 word q"}, defaults, 1},
    {"EscapedNewlineInLiteral", "\"a\\\nb\" c", {R"(1:1-2:3 literal "a\\\nb")", "2:4-2:5 word c"}, defaults, 1},
    {"SingleQuoteAsPlainChar", "don't stop",
     {"1:1-1:4 word don", "1:4-1:5 special '", "1:5-1:6 word t", "1:7-1:11 word stop"}, noSingleQuotes},
    {"SingleQuoteSpecialAsLookahead", "x 'y' z",
     {"1:1-1:2 word x", "1:3-1:4 special '", "1:4-1:5 word y", "1:5-1:6 special '", "1:7-1:8 word z"},
     singleQuoteSpecial},
    {"SingleQuoteSpecialAtStartOpens", "'y'", {"1:1-1:4 literal 'y'"}, singleQuoteSpecial},

    // Cut short by the end of the text.
    {"UnterminatedLiteral", "x \"open", {"1:1-1:2 word x", R"(1:3-1:8 literal "open (incomplete))"}},
    {"UnterminatedLiteralAcrossLines", "\"a\nb", {R"(1:1-2:2 literal "a\nb (incomplete))"}, defaults, 1},
    {"UnterminatedCharLiteral", "'ab", {"1:1-1:4 literal 'ab (incomplete)"}},
    {"LoneQuoteAtEnd", "+\"", {"1:1-1:2 operator +", R"(1:2-1:3 literal " (incomplete))"}},
    {"LiteralEndingInLoneBackslash", "x \"ab\\", {"1:1-1:2 word x", R"(1:3-1:7 literal "ab\\ (incomplete))"}},
    {"QuoteThenLoneBackslash", "\"\\", {R"(1:1-1:3 literal "\\ (incomplete))"}},
    {"UnterminatedBlockComment", "x /*open", {"1:1-1:2 word x", "1:3-1:9 comment /*open (incomplete)"}, comments},
    {"UnterminatedBlockCommentSkipped", "x /*open\n", {"1:1-1:2 word x"}, defaults, 1},
    {"OpeningAloneIsUnterminated", "/*", {"1:1-1:3 comment /* (incomplete)"}, comments},
    {"UnterminatedCommentEndingInStar", "/*a*", {"1:1-1:5 comment /*a* (incomplete)"}, comments},

    // Settings.
    {"CallerSet", "a,b c", {"1:1-1:2 word a", "1:2-1:3 special ,", "1:3-1:4 word b", "1:5-1:6 word c"}, commaOnly},
    {"CallerSetNewlineIsBlank", "a\n,(+)", {"1:1-1:2 word a", "2:1-2:2 special ,", "2:2-2:5 operator (+)"}, commaOnly,
     1},
    {"BracesCounted", "{{}", {"1:1-1:2 special {", "1:2-1:3 special {", "1:3-1:4 special }"}, defaults, 0, 1},
    {"BraceDepthGoesNegative", "}", {"1:1-1:2 special }"}, defaults, 0, -1},
    {"BracesInOperatorRunCounted", "a{{+}", {"1:1-1:2 word a", "1:2-1:6 operator {{+}"}, commaOnly, 0, 1},
    {"BracesInLiteralsAndCommentsIgnored", "{ \"}\" /* { */ }",
     {"1:1-1:2 special {", R"(1:3-1:6 literal "}")", "1:15-1:16 special }"}},
    {"NewlinesInCommentsAndLiteralsCounted", "a /* x\ny */ \"p\nq\" '{' // z\n",
     {"1:1-1:2 word a", R"(2:6-3:3 literal "p\nq")", "3:4-3:7 literal '{'"}, defaults, 3},
    {"AngleModeWithComments", "a<</*x*/!",
     {"1:1-1:2 word a", "1:2-1:3 special <", "1:3-1:4 special <", "1:4-1:9 comment /*x*/", "1:9-1:10 special !"},
     angleWithComments},
    // A special word character splits a word, wherever it stands in a long one.
    {"SpecialLetterSplitsWords", "abqcd qq longidentifierq_with_q_inside;",
     {"1:1-1:3 word ab", "1:3-1:4 special q", "1:4-1:6 word cd", "1:7-1:8 special q", "1:8-1:9 special q",
      "1:10-1:24 word longidentifier", "1:24-1:25 special q", "1:25-1:31 word _with_", "1:31-1:32 special q",
      "1:32-1:39 word _inside", "1:39-1:40 special ;"},
     letterSpecial},
    // Before the text's first byte there is no byte, least of all a NUL.
    {"NulInCallerSetBeforeFirstByte", "ab,c", {"1:1-1:3 word ab", "1:3-1:4 special ,", "1:4-1:5 word c"}, nulSpecial},
    {"NulInCallerSetOnEmptyText", "", {}, nulSpecial},

    // 0xFF is a byte like any other above 0x7F.
    {"FFBetweenWords", "x\xFFy", {"1:1-1:2 word x", R"(1:2-1:3 operator \xFF)", "1:3-1:4 word y"}},
    {"FFFirst", "\xFFy", {R"(1:1-1:2 operator \xFF)", "1:2-1:3 word y"}},
    {"FFLast", "x\xFF\xFF", {"1:1-1:2 word x", R"(1:2-1:4 operator \xFF\xFF)"}},
    {"FFContinuesOperatorRun", "a+\xFF=b", {"1:1-1:2 word a", R"(1:2-1:5 operator +\xFF=)", "1:5-1:6 word b"}},
    {"FFRunStopsBeforeComment", "\xFF/*c*/", {R"(1:1-1:2 operator \xFF)"}},
    {"FFKeptInLiteral", "\"ab\xFF" "cd\"", {R"(1:1-1:8 literal "ab\xFFcd")"}},
    {"FFKeptInBlockComment", "/*ab\xFF*/x", {R"(1:1-1:8 comment /*ab\xFF*/)", "1:8-1:9 word x"}, comments},
    {"FFInSkippedBlockComment", "/*\xFF*/x", {"1:6-1:7 word x"}},
    {"FFKeptInLineComment", "//a\xFF\nb", {R"(1:1-1:5 comment //a\xFF)", R"(1:5-2:1 newline \n)", "2:1-2:2 word b"},
     comments, 1},
    {"FFInCallerSetIsSpecial", "a,b\xFF,c",
     {"1:1-1:2 word a", "1:2-1:3 special ,", "1:3-1:4 word b", R"(1:4-1:5 special \xFF)", "1:5-1:6 special ,",
      "1:6-1:7 word c"},
     commaAndFF},
    // Bytes above 0x7F are neither blank nor word characters.
    {"HighBytesFormOperatorRuns", "caf\xC3\xA9 \x80x",
     {"1:1-1:4 word caf", R"(1:4-1:6 operator \xC3\xA9)", R"(1:7-1:8 operator \x80)", "1:8-1:9 word x"}},

    // NUL is an ordinary byte except to a copy, which ends at it.
    {"NulInOperatorRun", "ab\0cd"s, {"1:1-1:3 word ab", R"(1:3-1:4 operator \x00)", "1:4-1:6 word cd"}},
    {"NulRuns", "ab\0cd\0\0"s,
     {"1:1-1:3 word ab", R"(1:3-1:4 operator \x00)", "1:4-1:6 word cd", R"(1:6-1:8 operator \x00\x00)"}},
    {"NulInLiteral", "\"a\0b\""s, {R"(1:1-1:6 literal "a\x00b")"}},
    {"NulInCallerSetIsSpecial", "a\0b"s, {"1:1-1:2 word a", R"(1:2-1:3 special \x00)", "1:3-1:4 word b"}, nulSpecial},
};

struct RowSource {
    const ScanCase* row;
    const Source* source;
};

void PrintTo(const RowSource& p, std::ostream* os) { *os << p.row->name << " from " << p.source->name; }

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Every row from every source; a copy of a text holding a NUL would see only
// its start, which TokenizerSource.CopyOfTextEndsAtFirstNul checks.
std::vector<RowSource> everyRowFromEverySource() {
    std::vector<RowSource> out;
    for (const ScanCase& row : kScanCases)
        for (const Source& source : kSources)
            if (source.via != Via::Copy || !holdsNul(row.text)) out.push_back({&row, &source});
    return out;
}

class ScanTable : public testing::TestWithParam<RowSource> {
protected:
    const ScanCase& row() const { return *GetParam().row; }

    // A tokenizer with the row's settings, its text attached from the source.
    Tokenizer& attached(Tokenizer& tokenizer) {
        row().configure(tokenizer);
        EXPECT_TRUE(keeper.attach(tokenizer, *GetParam().source, row().text));
        return tokenizer;
    }

    SourceKeeper keeper;
};

TEST_P(ScanTable, NextGivesTheRowsTokens) {
    Tokenizer tokenizer;
    const Scan scan = scanByNext(attached(tokenizer), row().text);
    EXPECT_EQ(rendered(scan.tokens), row().tokens);
    EXPECT_EQ(scan.lines, row().lines);
    EXPECT_EQ(scan.braces, row().braces);
    EXPECT_EQ(scan.error, "");
    EXPECT_EQ(place(scan.end.begin), place(endOf(row().text))) << "End stands where the text ends";
    EXPECT_EQ(place(scan.end.end), place(endOf(row().text)));
}

TEST_P(ScanTable, RangeForGivesWhatNextGives) {
    Tokenizer byNext;
    const Scan expected = scanByNext(attached(byNext), row().text);
    Tokenizer byRange;
    const Scan scan = scanByRange(attached(byRange), row().text);
    EXPECT_EQ(rendered(scan.tokens), rendered(expected.tokens));
    EXPECT_EQ(place(scan.end.begin), place(expected.end.begin));
    EXPECT_EQ(scan.lines, expected.lines);
    EXPECT_EQ(scan.braces, expected.braces);
}

TEST_P(ScanTable, NextTokenWithItsPositionAndKindAgreesWithNext) {
    Tokenizer byNext;
    const Scan expected = scanByNext(attached(byNext), row().text);
    std::vector<Placed> expectedPlaced = placed(expected.tokens);
    expectedPlaced.push_back({"", place(expected.end.begin), TokenKind::End});
    Tokenizer byNextToken;
    EXPECT_EQ(scanByNextToken(attached(byNextToken), row().text.size()), expectedPlaced);
    EXPECT_EQ(byNextToken.nextToken(), "") << "the end is sticky";
    EXPECT_EQ(byNextToken.getLineCount(), expected.lines);
    EXPECT_EQ(byNextToken.getBraceDepth(), expected.braces);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, ScanTable, testing::ValuesIn(everyRowFromEverySource()),
                         [](const testing::TestParamInfo<RowSource>& info) {
                             return std::string(info.param.row->name) + "_" + info.param.source->name;
                         });

// The table's short texts are copied behind the reader's sentinel; each
// again, long enough to be scanned in place where it lies, must give the same
// tokens between unreadable pages as on the heap, through next() and scan().
TEST(TokenizerGuardedText, RowsScannedInPlaceReadNothingOutsideTheirBytes) {
    for (const ScanCase& row : kScanCases) {
        SCOPED_TRACE(row.name);
        const std::string text = row.text + std::string(40, ' ') + "\n" + row.text;
        Tokenizer onHeap;
        row.configure(onHeap);
        onHeap.attachText(text);
        const Snapshots expected = rendered(scanByNext(onHeap, text).tokens);
        for (const GuardedBytes::Guard guard : {GuardedBytes::Guard::Before, GuardedBytes::Guard::After}) {
            const GuardedBytes bytes(text, guard);
            Tokenizer guarded;
            row.configure(guarded);
            guarded.attachView(bytes.view());
            EXPECT_EQ(rendered(scanByNext(guarded, text).tokens), expected);
            std::vector<Seen> scanned;
            karvelo::scan(bytes.view(), guarded.settings(), [&](const Token& token) { scanned.push_back(seen(token)); });
            EXPECT_EQ(rendered(scanned), expected);
        }
    }
}

// ---- The same table through scan() ----------------------------------------

class ScanFunctionTable : public testing::TestWithParam<const ScanCase*> {};

// scan() takes the settings that the row's setters leave in a tokenizer, and
// gives the row's tokens, each a view of the text at its offset.
TEST_P(ScanFunctionTable, ScanGivesTheRowsTokens) {
    const ScanCase& row = *GetParam();
    Tokenizer configured;
    row.configure(configured);
    const auto bytes = std::make_unique<char[]>(row.text.size() + 1);
    std::ranges::copy(row.text, bytes.get());
    const std::string_view text(bytes.get(), row.text.size());
    std::vector<Seen> tokens;
    std::size_t misplaced = 0;
    const karvelo::ScanSummary summary = karvelo::scan(text, configured.settings(), [&](const Token& token) {
        misplaced += token.text.data() != text.data() + token.begin.offset;
        tokens.push_back(seen(token));
    });
    EXPECT_EQ(rendered(tokens), row.tokens);
    EXPECT_EQ(misplaced, 0u) << "tokens that do not view the text";
    EXPECT_EQ(summary.tokens, tokens.size());
    EXPECT_EQ(summary.lineCount, row.lines);
    EXPECT_EQ(summary.braceDepth, row.braces);
    EXPECT_FALSE(summary.stopped);
}

std::vector<const ScanCase*> everyRow() {
    std::vector<const ScanCase*> rows;
    for (const ScanCase& row : kScanCases) rows.push_back(&row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanFunctionTable, testing::ValuesIn(everyRow()),
                         [](const testing::TestParamInfo<const ScanCase*>& info) { return info.param->name; });

// A callback that answers false ends the scan after that token, with the
// counts up to it.
TEST(ScanFunction, CallbackStopsTheScan) {
    const std::string text = "a {\nb {\nc {\nd";
    std::vector<std::string> seenTexts;
    const karvelo::ScanSummary summary = karvelo::scan(text, {}, [&](const Token& token) {
        seenTexts.push_back(token.str());
        return token.text != "b";
    });
    EXPECT_EQ(seenTexts, (std::vector<std::string>{"a", "{", "\n", "b"}));
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.tokens, 4u);
    EXPECT_EQ(summary.lineCount, 1);
    EXPECT_EQ(summary.braceDepth, 1);
}

} // namespace
