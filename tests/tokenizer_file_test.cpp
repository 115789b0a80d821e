// Files large and odd, CR LF files, and words around the scanner's block sizes.

#include "mirrowen.h"
#include "support/scan_checks.h"
#include "support/temp_dir.h"

#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

using namespace std::string_literals;
using namespace karvelo::checks;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;

namespace {

// ---- Large inputs, block sizes, byte classes --------------------------------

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
    std::int64_t lines;
    std::int64_t braces;
};

// A file with CR LF line ends, as Windows writes text. Windows reads files in
// text mode, so there it gives the tokens, positions and counts of its LF form,
// from the file and from its text read into memory alike; POSIX systems read
// the bytes as they are, where a CR is a blank.
TEST(TokenizerFile, CrLfFileReadsAsItsLfFormOnWindows) {
    // A Ctrl-Z (0x1A), where the C runtime's text mode would end the text; and
    // a CR LF at every place of a 64 KiB block's end.
    const std::string crlf = "int a; \x1A // one\r\n\"x\r\ny\" {\r\n}\r\n" + repeated("ab\r\n", 100000) + "\r";
    const std::string lf = "int a; \x1A // one\n\"x\ny\" {\n}\n" + repeated("ab\n", 100000) + "\r";
#if defined(_WIN32)
    const std::string& asRead = lf;
#else
    const std::string& asRead = crlf;
#endif
    TempDir dir;
    const std::filesystem::path file = dir.write("crlf.c", crlf);
    const std::string inMemory = createMirrowen()->generateInput(file.string());
    ASSERT_EQ(inMemory, asRead);

    Tokenizer fromFile(file.string(), true);
    Tokenizer fromMemory;
    fromMemory.attachView(inMemory);
    Tokenizer expected;
    expected.attachView(asRead);
    const Scan want = scanByNext(expected, asRead);
    for (Tokenizer* tokenizer : {&fromFile, &fromMemory}) {
        const Scan got = scanByNext(*tokenizer, asRead);
        EXPECT_EQ(rendered(got.tokens), rendered(want.tokens));
        EXPECT_EQ(place(got.end.begin), place(endOf(asRead)));
        EXPECT_EQ(got.lines, 100004);
        EXPECT_EQ(got.braces, 0);
    }
}

// Large and odd files come back whole: nothing cut, nothing merged.
TEST(TokenizerFile, LargeAndOddFiles) {
    const auto mebi = static_cast<std::int64_t>(kMiB);
    const FileCase cases[] = {
        {"a 3 MiB line", repeated("ab ", kMiB), defaults, kMiB, 2, 0, 0},
        {"a 4 MiB word", std::string(4 * kMiB, 'w'), defaults, 1, 4 * kMiB, 0, 0},
        {"a 4 MiB literal", enclosed("\"", repeated("x\\\"\n", kMiB), "\""), defaults, 1, 4 * kMiB + 2, mebi, 0},
        {"a 4 MiB comment", enclosed("/*", std::string(4 * kMiB, '{'), "*/"), comments, 1, 4 * kMiB + 4, 0, 0},
        {"a million opening braces", std::string(kMiB, '{'), defaults, kMiB, 1, 0, mebi},
        {"a million closing braces", std::string(kMiB, '}'), defaults, kMiB, 1, 0, -mebi},
        {"a MiB of NUL bytes", std::string(kMiB, '\0'), defaults, 1, kMiB, 0, 0},
        {"a MiB of 0xFF bytes", std::string(kMiB, '\xFF'), defaults, 1, kMiB, 0, 0},
    };
    TempDir dir;
    for (const FileCase& c : cases) {
        Tokenizer tokenizer(dir.write("large.c", c.content).string(), true);
        c.configure(tokenizer);
        std::size_t tokens = 0;
        std::size_t longest = 0;
        std::size_t bytes = 0;
        for (const Token& token : tokenizer.tokens()) {
            ++tokens;
            longest = std::max(longest, token.text.size());
            bytes += token.text.size();
            if (tokens > c.content.size()) break;
        }
        EXPECT_EQ(tokens, c.tokens) << c.name;
        EXPECT_EQ(longest, c.longestToken) << c.name;
        EXPECT_EQ(tokenizer.getLineCount(), c.lines) << c.name;
        EXPECT_EQ(tokenizer.getBraceDepth(), c.braces) << c.name;
        EXPECT_EQ(tokenizer.error(), "") << c.name;
        if (c.tokens == 1) {
            EXPECT_EQ(bytes, c.content.size()) << c.name;
        }
    }
}

// Tokens that straddle the blocks of the word skip keep their text and places.
TEST(TokenizerText, WordsOfEveryLengthAroundBlockSizes) {
    std::string text;
    Snapshots expected;
    for (std::size_t length = 1; length <= 40; ++length) {
        const std::string word(length, static_cast<char>('a' + length % 26));
        const std::string after = length % 2 ? "operator +" : "special (";
        const auto column = static_cast<std::size_t>(text.size() + 1);
        expected.push_back("1:" + std::to_string(column) + "-1:" + std::to_string(column + length) + " word " + word);
        expected.push_back("1:" + std::to_string(column + length) + "-1:" + std::to_string(column + length + 1) + " " +
                           after);
        text += word + after.back();
    }
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        Tokenizer tokenizer;
        SourceKeeper keeper;
        ASSERT_TRUE(keeper.attach(tokenizer, source, text));
        EXPECT_EQ(rendered(scanByNext(tokenizer, text).tokens), expected);
    }
}

} // namespace
