// The languages' tables against clang's own lexer in raw mode: a program of
// its own, as clang's libraries would grow the main suite's memory, which
// the programs it forks inherit as their peak.
#include "categories.h"
#include "language_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace karvelo {
namespace {

using language_cases::Expected;
using language_cases::LanguageCase;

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
            ours.emplace_back(clang_reference::categoryOf(token.kind, token.complete), token.text);
        }
        EXPECT_EQ(ours, want) << row.name;
    }
}

TEST(LanguageTables, AreClangsTokens) {
    expectClangAgrees(language_cases::kCCases, false);
    expectClangAgrees(language_cases::kCppCases, true);
}

} // namespace
} // namespace karvelo
