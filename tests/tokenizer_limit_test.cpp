// The token size limit: a token of the limit comes out, one a byte longer stops
// the scan, from every source.

#include "support/scan_checks.h"

#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

using namespace std::string_literals;
using namespace karvelo::checks;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;

namespace {

// ---- The token size limit ---------------------------------------------------

struct LimitedKind {
    const char* name;
    TokenKind kind;
    std::string (*make)(std::size_t bytes); // a token of this kind and size
};

std::string wordOf(std::size_t bytes) { return std::string(bytes, 'w'); }
std::string operatorRunOf(std::size_t bytes) { return std::string(bytes, '+'); }
// Filled in place: g++ 12 at -O3 takes `"x" + std::string(n, c)`, and
// string::replace, for an overlapping copy (-Wrestrict).
std::string enclosedIn(std::string_view open, std::size_t bytes, char body, std::string_view close) {
    std::string text(bytes, body);
    std::copy(open.begin(), open.end(), text.begin());
    std::copy(close.begin(), close.end(), text.end() - static_cast<std::ptrdiff_t>(close.size()));
    return text;
}
std::string literalOf(std::size_t bytes) { return enclosedIn("\"", bytes, 'l', "\""); }
std::string commentOf(std::size_t bytes) { return enclosedIn("/*", bytes, 'c', "*/"); }

const LimitedKind kLimitedKinds[] = {
    {"word", TokenKind::Word, wordOf},
    {"operator run", TokenKind::Operator, operatorRunOf},
    {"literal", TokenKind::Literal, literalOf},
    {"returned comment", TokenKind::Comment, commentOf},
};

// Small, and larger than the block a stream is read in.
constexpr std::size_t kLimits[] = {16, 70'000};

std::string onSecondLine(const std::string& token) { return "a\n  " + token + "\n"; }

TEST(TokenizerLimit, TokenOfExactlyTheLimitComesOut) {
    for (const std::size_t limit : kLimits) {
        for (const LimitedKind& kind : kLimitedKinds) {
            const std::string token = kind.make(limit);
            const std::string text = onSecondLine(token);
            for (const Source& source : kSources) {
                SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(limit) + " bytes from " + source.name);
                Tokenizer tokenizer;
                tokenizer.setReturnComments(true);
                tokenizer.setMaxTokenSize(limit);
                SourceKeeper keeper;
                ASSERT_TRUE(keeper.attach(tokenizer, source, text));
                const Scan scan = scanByNext(tokenizer, text);
                EXPECT_EQ(scan.error, "");
                ASSERT_EQ(scan.tokens.size(), 4u);
                EXPECT_EQ(scan.tokens[2].kind, kind.kind);
                EXPECT_EQ(scan.tokens[2].text, token);
                EXPECT_EQ(place(scan.tokens[2].begin), "2:3@4");
                EXPECT_EQ(render(scan.tokens[3]), "2:" + std::to_string(3 + limit) + "-3:1 newline \\n");
            }
        }
    }
}

TEST(TokenizerLimit, TokenOneByteLongerStopsTheScan) {
    for (const std::size_t limit : kLimits) {
        for (const LimitedKind& kind : kLimitedKinds) {
            const std::string text = onSecondLine(kind.make(limit + 1));
            for (const Source& source : kSources) {
                SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(limit + 1) + " bytes from " +
                             source.name);
                Tokenizer tokenizer;
                tokenizer.setReturnComments(true);
                tokenizer.setMaxTokenSize(limit);
                SourceKeeper keeper;
                ASSERT_TRUE(keeper.attach(tokenizer, source, text));
                const Scan scan = scanByNext(tokenizer, text);
                EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:2 word a", R"(1:2-2:1 newline \n)"}));
                EXPECT_EQ(scan.error, "token at 2:3 longer than " + std::to_string(limit) + " bytes");
                EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
                EXPECT_EQ(tokenizer.error(), scan.error) << "the error stays";
                const karvelo::Stop stop = tokenizer.stop();
                EXPECT_EQ(stop.reason, karvelo::StopReason::TokenTooLong);
                EXPECT_EQ(place(stop.at), "2:3@4") << "where the token begins";
                EXPECT_EQ(stop.message, scan.error);
                EXPECT_EQ(stop.code, std::error_code());
                EXPECT_EQ(place(tokenizer.next().begin), "2:3@4") << "asking leaves the end where it was";
            }
        }
    }
}

TEST(TokenizerLimit, SkippedCommentsOfAnyLengthAreNotLimited) {
    const std::string long_ = std::string(1000, 'c');
    const std::string texts[] = {"a /*" + long_ + "*/ b", "a //" + long_ + "\nb"};
    for (const std::string& text : texts) {
        for (const Source& source : kSources) {
            SCOPED_TRACE(text.substr(0, 6) + " from " + source.name);
            Tokenizer tokenizer;
            tokenizer.setMaxTokenSize(16);
            SourceKeeper keeper;
            ASSERT_TRUE(keeper.attach(tokenizer, source, text));
            const Scan scan = scanByNext(tokenizer, text);
            ASSERT_EQ(scan.tokens.size(), 2u);
            EXPECT_EQ(scan.tokens[0].text, "a");
            EXPECT_EQ(scan.tokens[1].text, "b");
            EXPECT_EQ(scan.error, "");
        }
    }
}

// The stream would give 64 MiB of one word; the scan stops once the word has
// outgrown the limit, without holding all of it.
TEST(TokenizerLimit, LongTokenFromAStreamStopsTheScan) {
    Tokenizer tokenizer;
    tokenizer.setMaxTokenSize(kMiB);
    ASSERT_TRUE(tokenizer.attach(streamOf<RunBuf>("x ", 'w', static_cast<std::int64_t>(64 * kMiB), "")));
    EXPECT_EQ(tokenizer.nextToken(), "x");
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.error(), "token at 1:3 longer than 1048576 bytes");
}

} // namespace
