// Lines and columns past what 32 bits hold, from streams that cost only their scan.

#include "support/scan_checks.h"

#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <cstdint>

using namespace std::string_literals;
using namespace karvelo::checks;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;

namespace {

// ---- Counts past 2^31 -------------------------------------------------------

constexpr std::int64_t k2To31 = std::int64_t{1} << 31;

TEST(TokenizerCounts, LineCountPastTwoToThe31InASkippedComment) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<RunBuf>("/*", '\n', k2To31 + 5, "*/x")));
    const Token x = tokenizer.next();
    // 2^31 + 5 newlines put "*/x" on line 2^31 + 6; x follows "/*", the
    // newlines and "*/".
    EXPECT_EQ(render(seen(x)), "2147483654:3-2147483654:4 word x");
    EXPECT_EQ(x.begin.offset, 2'147'483'657);
    EXPECT_EQ(tokenizer.getLineCount(), 2'147'483'653);
    const Token end = tokenizer.next();
    EXPECT_EQ(end.kind, TokenKind::End);
    EXPECT_EQ(place(end.begin), "2147483654:4@2147483658");
    EXPECT_EQ(tokenizer.error(), "");
}

TEST(TokenizerCounts, ColumnPastTwoToThe31InASkippedComment) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<RunBuf>("/*", ' ', k2To31 + 10, "*/x")));
    const Token x = tokenizer.next();
    // "/*", 2^31 + 10 blanks and "*/" are 2^31 + 14 bytes before x.
    EXPECT_EQ(render(seen(x)), "1:2147483663-1:2147483664 word x");
    EXPECT_EQ(x.begin.offset, 2'147'483'662);
    EXPECT_EQ(tokenizer.getLineCount(), 0);
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.error(), "");
}

} // namespace
