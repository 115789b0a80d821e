// Attaching sources: what tokens view, what an attach keeps and drops, and
// tokens across the place where in-place text meets its copied tail.

#include "support/scan_checks.h"
#include "support/temp_dir.h"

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

// ---- Attaching --------------------------------------------------------------

// In-memory text is scanned where it lies: every token views the caller's
// own bytes, at its offset in them, the last line's too. Answers how many
// tokens there were.
std::size_t expectTokensViewTheText(Tokenizer& tokenizer, const char* bytes, std::string_view text) {
    std::size_t tokens = 0;
    std::size_t copies = 0;
    for (const Token& token : tokenizer.tokens()) {
        ++tokens;
        if (token.text.data() == bytes + token.begin.offset) continue;
        if (++copies <= 3) ADD_FAILURE() << render(seen(token)) << " is not the caller's bytes at its offset";
    }
    EXPECT_EQ(copies, 0u) << "tokens that do not view the text";
    EXPECT_EQ(tokens > 0, text.find_first_not_of(" \n") != std::string_view::npos);
    return tokens;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(TokenizerSource, ViewedTextIsScannedWhereItLies) {
    const std::string text = repeated("int x = f(y); // and a comment\n", 100) + "the last line, long enough to stay";
    Tokenizer tokenizer;
    tokenizer.setReturnComments(true);
    ASSERT_TRUE(tokenizer.attachView(text));
    // Each line is "int" "x" "=" "f" "(" "y" ")" ";", the comment and the
    // newline; the last is "the" "last" "line" "," "long" "enough" "to" "stay".
    EXPECT_EQ(expectTokensViewTheText(tokenizer, text.data(), text), 100 * 10 + 8);
}

// The last line is where the reader copies what it scans; shorter and longer
// than the sixteen bytes it keeps behind the in-place end, with and without a
// newline at the end, and a token that runs from before the in-place end into
// the copy. The views outlive the tokenizer, as views of one's own text do.
TEST(TokenizerSource, EveryTokenOfViewedTextViewsTheCallersBytes) {
    const std::string lines = repeated("int x = f(y);\n", 3);
    const std::string texts[] = {
        "",
        "a",
        "short;\n",
        "ab \"c\" d",
        lines,
        lines + "z",
        lines + "the last line, longer than sixteen bytes",
        lines + "the last line, longer than sixteen bytes\n",
        lines + "\"a literal that runs\nacross the last newlines\nto the end\"",
        lines + "/* a comment over\nthe last lines */ tail",
        "x\n" + std::string(15, 'y') + "\n" + std::string(17, 'z'),
    };
    for (const std::string& original : texts) {
        SCOPED_TRACE(testing::PrintToString(original));
        // A block of exactly the text's size, so that the sanitizers see a read past it.
        const auto bytes = std::make_unique<char[]>(original.size() + 1);
        std::ranges::copy(original, bytes.get());
        const std::string_view text(bytes.get(), original.size());
        std::vector<Token> kept;
        {
            Tokenizer tokenizer;
            tokenizer.setReturnComments(true);
            ASSERT_TRUE(tokenizer.attachView(text));
            for (const Token& token : tokenizer.tokens()) kept.push_back(token);
            Tokenizer again;
            again.setReturnComments(true);
            ASSERT_TRUE(again.attachView(text));
            expectTokensViewTheText(again, bytes.get(), text);
        }
        for (const Token& token : kept)
            EXPECT_EQ(token.text, original.substr(static_cast<std::size_t>(token.begin.offset), token.text.size()));
    }
}

// A taken-over text's tokens view the string the tokenizer holds: the same
// place for the last line as for the first.
TEST(TokenizerSource, EveryTokenOfTakenOverTextViewsThatText) {
    std::string text = repeated("alpha beta;\n", 4) + "gamma delta epsilon zeta";
    const std::string original = text;
    const char* bytes = text.data();
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachText(std::move(text)));
    EXPECT_EQ(expectTokensViewTheText(tokenizer, bytes, original), 4 * 4 + 4);
}

// Tokens of a file view the tokenizer's buffer, which the next scan reuses:
// str() and OwnedToken keep them.
TEST(TokenizerSource, KeptCopiesOfFileTokensOutliveTheTokenizer) {
    TempDir dir;
    const std::string text = repeated("word(1);\n", 20000);
    const std::string file = dir.writeText("kept.c", text).string();
    std::vector<karvelo::OwnedToken> owned;
    std::vector<std::string> strings;
    {
        Tokenizer tokenizer(file, true);
        for (const Token& token : tokenizer.tokens()) {
            owned.emplace_back(token);
            strings.push_back(token.str());
        }
    }
    ASSERT_EQ(owned.size(), 20000u * 6);
    for (std::size_t i = 0; i < owned.size(); ++i) {
        const karvelo::OwnedToken& token = owned[i];
        ASSERT_EQ(token.text, text.substr(static_cast<std::size_t>(token.begin.offset), token.text.size())) << i;
        ASSERT_EQ(strings[i], token.text) << i;
        ASSERT_EQ(token.end.offset - token.begin.offset, static_cast<std::int64_t>(token.text.size())) << i;
    }
    EXPECT_EQ(owned[5].kind, TokenKind::Newline);
    EXPECT_EQ(place(owned[6].begin), "2:1@9");
}

TEST(TokenizerSource, TextOfAMebibyteIsTakenOverWhole) {
    // 262136 lines of "abc", then a line of 32 bytes: 1 MiB.
    const std::string text = repeated("abc\n", kMiB / 4 - 8) + std::string(32, 'z');
    ASSERT_EQ(text.size(), kMiB);
    std::string taken = text;
    const char* bytes = taken.data();
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachText(std::move(taken)));
    EXPECT_EQ(expectTokensViewTheText(tokenizer, bytes, text), 2 * (kMiB / 4 - 8) + 1);
    EXPECT_EQ(place(tokenizer.next().begin), "262137:33@1048576");
    EXPECT_EQ(tokenizer.getLineCount(), 262136);
}

TEST(TokenizerSource, CopyOfTextEndsAtFirstNul) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach("ab\0cd"s, false));
    const Scan scan = scanByNext(tokenizer, "ab");
    EXPECT_EQ(rendered(scan.tokens), Snapshots{"1:1-1:3 word ab"});
    EXPECT_EQ(place(scan.end.begin), "1:3@2");
}

TEST(TokenizerSource, ConstructingWithoutNameLeavesNoSource) {
    Tokenizer named("", true);
    Tokenizer unnamed;
    for (Tokenizer* tokenizer : {&named, &unnamed}) {
        const Scan scan = scanByNext(*tokenizer, "");
        EXPECT_TRUE(scan.tokens.empty());
        EXPECT_EQ(place(scan.end.begin), "1:1@0");
        EXPECT_EQ(scan.lines, 0);
        EXPECT_EQ(scan.error, "");
    }
}

TEST(TokenizerSource, AttachStartsAfreshAndKeepsSettings) {
    Tokenizer tokenizer;
    tokenizer.setMode(Tokenizer::kAngleMode);
    tokenizer.setReturnComments(true);
    tokenizer.setMaxTokenSize(20);
    const std::string first = "{ a<b\n\"unterminated {";
    ASSERT_TRUE(tokenizer.attachText(first));
    Scan scan = scanByNext(tokenizer, first);
    EXPECT_EQ(rendered(scan.tokens),
              (Snapshots{"1:1-1:2 special {", "1:3-1:4 word a", "1:4-1:5 special <", "1:5-1:6 word b",
                         R"(1:6-2:1 newline \n)", R"(2:1-2:16 literal "unterminated { (incomplete))"}));
    ASSERT_EQ(scan.braces, 1);
    ASSERT_EQ(scan.lines, 1);

    const std::string tooLong = "   " + std::string(21, 'w');
    ASSERT_TRUE(tokenizer.attachView(tooLong));
    scan = scanByNext(tokenizer, tooLong);
    ASSERT_EQ(scan.error, "token at 1:4 longer than 20 bytes");

    const std::string second = "\nx<y/*c*/";
    ASSERT_TRUE(tokenizer.attach(second, false));
    EXPECT_EQ(tokenizer.error(), "");
    scan = scanByNext(tokenizer, second);
    EXPECT_EQ(rendered(scan.tokens),
              (Snapshots{"2:1-2:2 word x", "2:2-2:3 special <", "2:3-2:4 word y", "2:4-2:9 comment /*c*/"}))
        << "angle mode and comments stay; a new source counts from its own start";
    EXPECT_EQ(scan.lines, 1);
    EXPECT_EQ(scan.braces, 0);
    EXPECT_EQ(scan.error, "");

    ASSERT_TRUE(tokenizer.attachView(tooLong));
    EXPECT_EQ(scanByNext(tokenizer, tooLong).error, "token at 1:4 longer than 20 bytes") << "the limit stays";
}

// A caller who edits its text in place and attaches it again gives the same
// addresses other bytes: nothing learnt of the old bytes may stay.
TEST(TokenizerSource, TextEditedInPlaceIsReadAfresh) {
    std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n";
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachView(text));
    ASSERT_EQ(tokenizer.next().text, "alpha");
    ASSERT_EQ(tokenizer.next().text, "beta");
    text.replace(0, 16, "a+b c(d) e f g h");
    ASSERT_TRUE(tokenizer.attachView(text));
    std::vector<std::string> words;
    for (Token token = tokenizer.next(); token.kind != TokenKind::End; token = tokenizer.next())
        words.emplace_back(token.text);
    EXPECT_EQ(words, (std::vector<std::string>{"a", "+", "b", "c", "(", "d", ")", "e", "f", "g", "h", "delta",
                                               "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu", "\n"}));
}

// Settings changed between tokens hold from the next token on, among words
// whose ends the scanner has already looked at.
TEST(TokenizerSource, SettingsChangedMidTextHoldForTheNextWord) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n";
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachView(text));
    ASSERT_EQ(tokenizer.next().text, "alpha");
    tokenizer.setMaxTokenSize(4);
    EXPECT_EQ(tokenizer.next().text, "beta");
    EXPECT_EQ(tokenizer.next().text, "");
    EXPECT_EQ(tokenizer.error(), "token at 1:12 longer than 4 bytes");

    tokenizer.setMaxTokenSize(0);
    ASSERT_TRUE(tokenizer.attachView(text));
    ASSERT_EQ(tokenizer.next().text, "alpha");
    tokenizer.setSpecialChars("t\n");
    EXPECT_EQ(tokenizer.next().text, "be");
    EXPECT_EQ(tokenizer.next().text, "t");
    EXPECT_EQ(tokenizer.next().text, "a");
}

TEST(TokenizerSource, AttachMidTokenDropsPendingBytes) {
    // "+" is decided by looking at the '/' after it; the new source must not
    // see that '/'.
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach("+/*c*/", false));
    ASSERT_EQ(tokenizer.nextToken(), "+");
    ASSERT_TRUE(tokenizer.attach("ab", false));
    const Scan scan = scanByNext(tokenizer, "ab");
    EXPECT_EQ(rendered(scan.tokens), Snapshots{"1:1-1:3 word ab"});
}

// ---- Where in-place text meets its copied tail ------------------------------

struct BoundaryCase {
    const char* name;
    std::string before; // the line that ends at the boundary's newline
    std::string after;  // the line after it
    Snapshots tokens;   // of "p q", the two lines and a last newline
    Configure configure = defaults;
};

const BoundaryCase kBoundaryCases[] = {
    {"LiteralAcross", "s = \"abc", "def\";",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word s", "2:3-2:4 operator =",
      R"(2:5-3:5 literal "abc\ndef")", "3:5-3:6 special ;", R"(3:6-4:1 newline \n)"}},
    {"LongLiteralAcross", "t = \"0123456789abcdefghij", "klmnopqrstuvwxyz0123\";",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word t", "2:3-2:4 operator =",
      R"(2:5-3:22 literal "0123456789abcdefghij\nklmnopqrstuvwxyz0123")", "3:22-3:23 special ;",
      R"(3:23-4:1 newline \n)"}},
    {"EscapedNewlineInLiteral", "\"ab\\", "cd\"",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:4 literal "ab\\\ncd")",
      R"(3:4-4:1 newline \n)"}},
    {"QuoteRightBefore", "x \"", "y\"",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word x", R"(2:3-3:3 literal "\ny")",
      R"(3:3-4:1 newline \n)"}},
    {"BlockCommentAcross", "a /* x", "y */ b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", R"(2:3-3:5 comment /* x\ny */)",
      "3:6-3:7 word b", R"(3:7-4:1 newline \n)"},
     comments},
    {"SkippedBlockCommentAcross", "a /* x", "y */ b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", "3:6-3:7 word b",
      R"(3:7-4:1 newline \n)"}},
    {"StarBeforeSlashAfterInComment", "/* x *", "/ y */ z",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:7 comment /* x *\n/ y */)",
      "3:8-3:9 word z", R"(3:9-4:1 newline \n)"},
     comments},
    {"LineCommentContinuedAcross", "// a\\", "b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:2 comment // a\\\nb)",
      R"(3:2-4:1 newline \n)"},
     comments},
    {"WordRightBefore", "abc", "def",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:4 word abc", R"(2:4-3:1 newline \n)",
      "3:1-3:4 word def", R"(3:4-4:1 newline \n)"}},
    {"WordsAroundBlankNewline", "abc", "def",
     {"1:1-1:2 word p", "1:3-1:4 word q", "2:1-2:4 word abc", "3:1-3:4 word def"}, commaOnly},
    {"SlashBeforeStarAfter", "a /", "* b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", "2:3-2:4 operator /",
      R"(2:4-3:1 newline \n)", "3:1-3:2 operator *", "3:3-3:4 word b", R"(3:4-4:1 newline \n)"}},
    {"OperatorRunEndingInSlashBefore", "a +/", "/ b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", "2:3-2:5 operator +/",
      R"(2:5-3:1 newline \n)", "3:1-3:2 operator /", "3:3-3:4 word b", R"(3:4-4:1 newline \n)"}},
    {"EmptyLineBefore", "", "word",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:1 newline \n)", "3:1-3:5 word word",
      R"(3:5-4:1 newline \n)"}},
};

// Blanks of every length after the last newline move the in-place end from
// the newline before the two lines, to the one between them, to the last.
TEST(TokenizerSource, TokensAcrossTheInPlaceEndComeOutWhole) {
    const Source file{"File", Via::File};
    const Source inMemory[] = {{"View", Via::View}, {"Text", Via::Text}};
    for (const BoundaryCase& c : kBoundaryCases) {
        for (std::size_t blanks = 0; blanks <= 24; ++blanks) {
            const std::string text = "p q\n" + c.before + "\n" + c.after + "\n" + std::string(blanks, ' ');
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(blanks) + " blanks after");
            Tokenizer fromFile;
            c.configure(fromFile);
            SourceKeeper fileKeeper;
            ASSERT_TRUE(fileKeeper.attach(fromFile, file, text));
            const Scan expected = scanByNext(fromFile, text);
            EXPECT_EQ(rendered(expected.tokens), c.tokens);
            for (const Source& source : inMemory) {
                SCOPED_TRACE(source.name);
                Tokenizer tokenizer;
                c.configure(tokenizer);
                SourceKeeper keeper;
                ASSERT_TRUE(keeper.attach(tokenizer, source, text));
                const Scan scan = scanByNext(tokenizer, text);
                EXPECT_EQ(rendered(scan.tokens), rendered(expected.tokens));
                EXPECT_EQ(place(scan.end.begin), place(endOf(text)));
                EXPECT_EQ(scan.lines, expected.lines);
            }
        }
    }
}

} // namespace
