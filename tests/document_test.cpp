// A document's tokens after any sequence of edits are those of a fresh scan
// of its text, and replace() says which tokens it changed.

#include "support/scan_checks.h"

#include <karvelo/document.h>
#include <karvelo/scan.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace karvelo::checks;
using karvelo::Document;
using karvelo::Settings;
using karvelo::Token;
using karvelo::TokenKind;
using Language = karvelo::Settings::Language;

namespace {

std::vector<Seen> freshScan(const std::string& text, const Settings& settings) {
    std::vector<Seen> tokens;
    karvelo::scan(text, settings, [&](const Token& token) { tokens.push_back(seen(token)); });
    return tokens;
}

std::vector<Seen> documentTokens(const Document& document) {
    std::vector<Seen> tokens;
    for (const Token& token : document.tokens()) tokens.push_back(seen(token));
    return tokens;
}

// The document's tokens are a fresh scan's, and each views the document's
// bytes at its own offset.
void expectFresh(const Document& document) {
    const std::string text = document.text();
    ASSERT_EQ(text.size(), document.size());
    const std::vector<Seen> tokens = documentTokens(document);
    const std::vector<Seen> fresh = freshScan(text, document.settings());
    // Compared whole, and rendered only where they differ: a long text has
    // tens of thousands of tokens after every edit.
    if (tokens != fresh) {
        std::size_t first = 0;
        while (first < tokens.size() && first < fresh.size() && tokens[first] == fresh[first]) ++first;
        ADD_FAILURE() << "token " << first << " of " << tokens.size() << " (a fresh scan has " << fresh.size() << "): "
                      << (first < tokens.size() ? render(tokens[first]) : "none") << " where a fresh scan has "
                      << (first < fresh.size() ? render(fresh[first]) : "none");
    }
    EXPECT_EQ(tokens.size(), document.tokenCount());
    EXPECT_EQ(document.lineCount(), static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')));
    for (const Token& token : document.tokens()) {
        EXPECT_EQ(token.text, std::string_view(text).substr(static_cast<std::size_t>(token.begin.offset), token.text.size()));
        if (testing::Test::HasFailure()) return;
    }
}

// An edit of `removed` bytes from `offset` of `text`, with `inserted` put in.
struct Edit {
    std::string_view text;
    std::size_t offset;
    std::size_t removed;
    std::string_view inserted;

    std::int64_t delta() const { return static_cast<std::int64_t>(inserted.size()) - static_cast<std::int64_t>(removed); }
    std::int64_t lineDelta() const {
        return std::count(inserted.begin(), inserted.end(), '\n') - std::count(text.begin() + static_cast<std::ptrdiff_t>(offset),
                                                                             text.begin() + static_cast<std::ptrdiff_t>(offset + removed), '\n');
    }
    // The line, from 1, that the removed bytes end on.
    std::int64_t endLine() const {
        return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset + removed), '\n');
    }
};

// What an edit may change: the tokens before `first` are as they were, and
// those after the inserted ones are the old ones after the removed ones, in
// the same text and kind, moved with the text after the edit (in columns
// only on the line the edit ends on).
void expectChangeHolds(const std::vector<Seen>& before, const std::vector<Seen>& after, const Document::Change& change,
                       const Edit& edit) {
    ASSERT_LE(change.first + change.removed, before.size());
    ASSERT_EQ(after.size(), before.size() - change.removed + change.inserted);
    for (std::size_t i = 0; i < change.first; ++i)
        if (after[i] != before[i]) FAIL() << "token " << i << " before the change: " << render(after[i]) << " was " << render(before[i]);
    const std::int64_t delta = edit.delta();
    const std::int64_t lineDelta = edit.lineDelta();
    const std::int64_t endLine = edit.endLine();
    for (std::size_t i = change.first + change.removed, j = change.first + change.inserted; i < before.size(); ++i, ++j) {
        ASSERT_EQ(after[j].text, before[i].text) << "token " << j;
        ASSERT_EQ(after[j].kind, before[i].kind);
        ASSERT_EQ(after[j].begin.offset, before[i].begin.offset + delta);
        ASSERT_EQ(after[j].begin.line, before[i].begin.line + lineDelta);
        if (before[i].begin.line != endLine) {
            ASSERT_EQ(after[j].begin.column, before[i].begin.column);
        }
    }
}

std::vector<Settings> everyKindOfSettings() {
    std::vector<Settings> all;
    for (const Language language : {Language::Generic, Language::C, Language::Cpp})
        for (const bool comments : {false, true})
            for (const bool blanks : {false, true}) {
                Settings settings;
                settings.language = language;
                settings.returnComments = comments;
                settings.blanks = blanks;
                all.push_back(settings);
            }
    Settings angle;
    angle.mode = Settings::Mode::Angle;
    angle.singleQuotes = false;
    all.push_back(angle);
    Settings noNewline;
    noNewline.mode = Settings::Mode::CallerSet;
    noNewline.specialChars = ";/'";
    all.push_back(noNewline);
    return all;
}

// Pieces that open and close what spans lines, and what joins them.
constexpr std::string_view kPieces[] = {"\n", "\n", "\n", " ", "  ", "\t", "x", "int", "9", ";", "{", "}", "/*", "*/",
                                        "//", "\"", "'", "\\", "\\\n", "\r\n", "R\"d(", ")d\"", "<", "!", "."};

// Pieces of one long line, with what a rule reads ahead past a token for:
// digraphs, dots, a raw string's delimiter (one too long to be one), a
// backslash before a quote or a slash.
constexpr std::string_view kLinePieces[] = {" ", "  ", "\t", "x", "int", "9", ";", "{", "}", "/*", "*/", "//", "\"", "'",
                                            "\\", "R\"d(", ")d\"", "R\"0123456789abcdefg(", "<", ":", ">", "%", "<:", "::",
                                            "!", ".", "..", "e+", "u8", "=", "-"};

using Pieces = std::span<const std::string_view>;

std::string randomText(std::mt19937& random, int count, Pieces pieces = kPieces) {
    std::string text;
    for (int i = 0; i < count; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    return text;
}

// Random edits anywhere, in texts long enough to lie in several blocks.
void expectRandomEditsHold(const Settings& settings, std::uint32_t seed, int textPieces, int edits, Pieces pieces = kPieces) {
    std::mt19937 random(seed);
    Document document(randomText(random, textPieces, pieces), settings);
    expectFresh(document);
    for (int edit = 0; edit < edits; ++edit) {
        const std::vector<Seen> before = documentTokens(document);
        const std::size_t size = document.size();
        const std::size_t offset = std::uniform_int_distribution<std::size_t>(0, size)(random);
        const std::size_t length = std::uniform_int_distribution<int>(0, 3)(random) == 0
                                       ? std::uniform_int_distribution<std::size_t>(0, 40)(random)
                                       : std::uniform_int_distribution<std::size_t>(0, 2)(random);
        const std::string inserted = randomText(random, std::uniform_int_distribution<int>(0, 3)(random), pieces);
        const std::string text = document.text();
        const std::string expected = std::string(text).replace(offset, length, inserted);
        const std::size_t removedBytes = std::min(length, size - offset);
        const Document::Change change = document.replace(offset, length, inserted);
        SCOPED_TRACE("edit " + std::to_string(edit) + ": " + std::to_string(offset) + "+" + std::to_string(length) +
                     " <- " + escaped(inserted));
        ASSERT_EQ(document.text(), expected);
        expectFresh(document);
        expectChangeHolds(before, documentTokens(document), change, Edit{text, offset, removedBytes, inserted});
        if (testing::Test::HasFailure()) return;
    }
}

TEST(Document, HoldsAFreshScanUnderEverySetting) {
    const std::string text = "int main() {\r\n  /* a\n comment */ return 0; // done\\\n  more\n  \"s\\\n\" R\"d(\n)d\";\n}\n";
    for (const Settings& settings : everyKindOfSettings()) {
        expectFresh(Document(text, settings));
        expectFresh(Document("", settings));
        expectFresh(Document("no newline at the end", settings));
    }
}

TEST(Document, RandomEditsKeepAFreshScan) {
    std::uint32_t seed = 1;
    for (const Settings& settings : everyKindOfSettings()) {
        SCOPED_TRACE("language " + std::string(karvelo::name(settings.language)) + (settings.blanks ? " blanks" : "") +
                     (settings.returnComments ? " comments" : ""));
        expectRandomEditsHold(settings, seed++, 60, 120);
        if (HasFailure()) return;
    }
}

// A re-scan in a long line begins a little before the edit, not at the
// line's start.
TEST(Document, RandomEditsInALongLine) {
    std::uint32_t seed = 100;
    for (const Settings& settings : everyKindOfSettings()) {
        SCOPED_TRACE("language " + std::string(karvelo::name(settings.language)) + (settings.blanks ? " blanks" : "") +
                     (settings.returnComments ? " comments" : ""));
        expectRandomEditsHold(settings, seed++, 400, 150, kLinePieces);
        if (HasFailure()) return;
    }
}

// Edits far into a line that change a token before them: each rule that
// reads ahead past a token's end, or to its line's end for a quote that
// may not close.
TEST(Document, AnEditChangesATokenThatReadAheadToIt) {
    std::string filler;
    for (int i = 0; i < 100; ++i) filler += "ab ";
    struct Case {
        const char* what;
        Language language;
        std::string text;
        std::string_view edited; // replaced by `with`, at its last place in `text`
        std::string_view with;
    };
    const Case cases[] = {
        {"a digraph after '<' '::'", Language::Cpp, filler + "<::x " + filler, "x", ">"},
        {"an ellipsis from two dots", Language::C, filler + "..x " + filler, "x", "."},
        {"'%:%:' from '%:' '%'", Language::C, filler + "%:%x " + filler, "x", ":"},
        {"a raw string's delimiter cut to sixteen", Language::Cpp,
         filler + "R\"0123456789abcdefg(" + filler + ")0123456789abcdef\" " + filler, "g(", "("},
        {"a raw string's delimiter grown past sixteen", Language::Cpp,
         filler + "R\"0123456789abcdef(" + filler + ")0123456789abcdef\" " + filler, "f(", "fg("},
        {"a quote closed far along its line", Language::Generic, "\"" + filler + filler, "ab ", "\""},
        {"a quote opened far before its close", Language::Generic, "\"" + filler + "\"" + filler, "\"", "x"},
        {"a C string closed far along its line", Language::C, "\"" + filler + filler, "ab ", "\""},
        {"a C character closed far along its line", Language::C, "'" + filler + filler, "ab ", "'"},
        {"a comment closed far along its line", Language::C, "/*" + filler + "\n" + filler, "ab ", "*/"},
        {"a backslash made a splice across blanks", Language::C, filler + "x\\" + std::string(100, '\t') + "zq " + filler,
         "zq", "\nzq"},
        {"a backslash made a splice across blanks before a token", Language::Cpp,
         filler + "x\\" + std::string(100, ' ') + "zq" + filler, " zq", " \nzq"},
    };
    for (const Case& edit : cases) {
        SCOPED_TRACE(edit.what);
        Settings settings;
        settings.language = edit.language;
        Document document(edit.text, settings);
        const std::size_t at = edit.text.rfind(edit.edited);
        ASSERT_NE(at, std::string::npos);
        const std::vector<Seen> before = documentTokens(document);
        const Document::Change change = document.replace(at, edit.edited.size(), edit.with);
        expectFresh(document);
        expectChangeHolds(before, documentTokens(document), change, Edit{edit.text, at, edit.edited.size(), edit.with});
    }
}

// Texts of many blocks: edits merge blocks, run across them and split them.
TEST(Document, RandomEditsAcrossBlocks) {
    Settings cpp;
    cpp.language = Language::Cpp;
    Settings generic;
    generic.blanks = true;
    for (const Settings& settings : {cpp, generic}) {
        expectRandomEditsHold(settings, 7, 40000, 60);
        if (HasFailure()) return;
    }
}

// An edit re-scans about its own lines, not the text after it; one that
// opens a comment re-scans to the comment's end.
TEST(Document, AnEditChangesTheTokensNearIt) {
    std::string text;
    for (int line = 0; line < 20000; ++line) text += (line == 12000 ? "*/\n" : "int v" + std::to_string(line) + " = f(x);\n");
    Document document(text);
    const std::size_t tokens = document.tokenCount();
    const std::size_t at = text.find('=', text.size() / 3);
    Document::Change change = document.replace(at, 1, "+=");
    // Its line's nine tokens.
    EXPECT_LE(change.removed, 9u);
    EXPECT_LE(change.inserted, 9u);
    expectFresh(document);

    const std::size_t line10000 = document.text().find("int v10000 ");
    change = document.replace(line10000, 0, "/*");
    expectFresh(document);
    // The line before the edit's, read again, and the line after the
    // comment, where whitespace is no longer dropped and the scan is back in
    // step; the comment and its newline are not shown.
    EXPECT_LE(change.inserted, 2u * 9u);
    EXPECT_GE(change.removed, 2000u * 7u) << "what the comment now holds";
    EXPECT_LT(change.first + change.removed, tokens - 7000u * 7u) << "the lines past the comment stay";
}

// Of a long line, an edit names only the tokens it touched; those after it
// on the line are the old ones, moved.
TEST(Document, AnEditInALongLineNamesTheTokensItTouched) {
    std::string line;
    for (int n = 0; n < 3000; ++n) {
        line += 'w';
        line += std::to_string(n);
        line += " = n;\t";
    }
    const std::string text = line + "\nend\n";
    // The lossless tokens from the word: "w1500" at 0, " " at 5, "=" at 6,
    // " " at 7, "n" at 8, ";" at 9, "\t" at 10.
    const std::size_t word = text.find("w1500 ");
    struct Case {
        const char* what;
        std::size_t at; // from the word
        std::size_t length;
        std::string_view inserted;
        std::size_t firstAt; // the first changed token's place, from the word
        std::size_t removed;
        std::size_t insertedTokens;
    };
    const Case cases[] = {
        {"a letter typed in a word", 1, 0, "q", 0, 1, 1},
        {"a letter deleted from a word", 1, 1, "", 0, 1, 1},
        {"a word split by a blank", 2, 0, " ", 0, 1, 3},
        {"a blank widened", 5, 0, " ", 5, 1, 1},
        {"an operator grown", 6, 0, "=", 6, 1, 1},
        {"a line broken before a blank", 5, 0, "\n", 5, 0, 1},
        {"a blank deleted", 5, 1, "", 5, 1, 0},
        {"two words joined", 5, 3, "", 0, 5, 1},
    };
    Settings blanks;
    blanks.blanks = true;
    for (const Case& edit : cases) {
        SCOPED_TRACE(edit.what);
        Document document(text, blanks);
        const std::vector<Seen> before = documentTokens(document);
        const Document::Change change = document.replace(word + edit.at, edit.length, edit.inserted);
        EXPECT_EQ(before[change.first].begin.offset, static_cast<std::int64_t>(word + edit.firstAt));
        EXPECT_EQ(change.removed, edit.removed);
        EXPECT_EQ(change.inserted, edit.insertedTokens);
        expectFresh(document);
        expectChangeHolds(before, documentTokens(document), change, Edit{text, word + edit.at, edit.length, edit.inserted});
    }
}

TEST(Document, TextAndErrors) {
    Document document("abc\ndef");
    EXPECT_EQ(document.text(2, 3), "c\nd");
    EXPECT_EQ(document.text(5, 100), "ef");
    EXPECT_EQ(document.text(7, 1), "");
    EXPECT_THROW(
        {
            try {
                document.replace(8, 0, "x");
            } catch (const std::out_of_range& error) {
                EXPECT_STREQ(error.what(), "Document::replace: offset 8 past the text's end at 7");
                throw;
            }
        },
        std::out_of_range);
    EXPECT_EQ(document.text(), "abc\ndef") << "a refused edit changes nothing";
    EXPECT_THROW((void)document.text(9, 1), std::out_of_range);
    // A length past the end takes the rest, as std::string::replace does.
    document.replace(2, 100, "Z");
    EXPECT_EQ(document.text(), "abZ");
    expectFresh(document);
    Settings unusable;
    unusable.language = Language::C;
    unusable.singleQuotes = false;
    EXPECT_THROW(Document("x", unusable), std::invalid_argument);
}

// The bytes put in may be a view of the document's own, in a block that
// the edit joins to its own.
TEST(Document, PutsInItsOwnBytes) {
    std::string text;
    for (int line = 0; line < 4000; ++line) text += "word" + std::to_string(line) + " /* c */ x;\n";
    Document document(text);
    std::string expected = text;
    const Token last = *document.tokens(document.tokenCount() - 3).begin(); // before ";" and the newline
    ASSERT_EQ(last.text, "x");
    const std::string lastText(last.text);
    // From the text's start to past its middle, so that the blocks between
    // join: the view's block among them.
    document.replace(10, text.size() / 2, last.text);
    expected.replace(10, text.size() / 2, lastText);
    EXPECT_EQ(document.text(), expected);
    expectFresh(document);
    const Token word = *document.tokens(document.tokenCount() / 2).begin();
    const std::string wordText(word.text);
    document.replace(0, document.size(), word.text);
    EXPECT_EQ(document.text(), wordText);
    expectFresh(document);
}

TEST(Document, CopiesAreIndependent) {
    Document original("a b\nc d\n");
    Document copy = original;
    copy.replace(0, 1, "zz");
    EXPECT_EQ(original.text(), "a b\nc d\n");
    EXPECT_EQ((*original.tokens().begin()).text, "a");
    EXPECT_EQ((*copy.tokens().begin()).text, "zz");
    expectFresh(original);
    expectFresh(copy);
}

TEST(Document, TokensFromAnIndex) {
    Document document("a b\nc d\n");
    std::vector<std::string> texts;
    for (const Token& token : document.tokens(2)) texts.push_back(std::string(token.text));
    EXPECT_EQ(texts, (std::vector<std::string>{"\n", "c", "d", "\n"}));
    EXPECT_TRUE(document.tokens(99).begin() == document.tokens(99).end());
}

} // namespace
