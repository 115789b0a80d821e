#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// clang's own lexer in raw mode, with comments kept: the reference that
// Karvelo's C and C++ rules are checked against, token for token.
namespace karvelo::clang_reference {

enum class Category { Identifier, Number, Character, String, Punctuator, Comment, Unknown };

struct RawToken {
    Category category;
    std::size_t offset;
    std::size_t size;
};

// The raw tokens of `text` as clang lexes it as gnu17 C or as gnu++20 C++.
// clang reads one byte past the text, which must be NUL: `text` views a
// string's bytes, whose terminator is that byte.
std::vector<RawToken> rawTokens(std::string_view text, bool cpp);

// The number of raw tokens, for the benchmark: the same lexing, no vector.
std::size_t countRawTokens(std::string_view text, bool cpp);

// Needs none of clang: the checks that are given the lexer name its kinds.
inline std::string_view name(Category category) {
    switch (category) {
    case Category::Identifier: return "identifier";
    case Category::Number: return "number";
    case Category::Character: return "character";
    case Category::String: return "string";
    case Category::Punctuator: return "punctuator";
    case Category::Comment: return "comment";
    case Category::Unknown: return "unknown";
    }
    return "?";
}

} // namespace karvelo::clang_reference
