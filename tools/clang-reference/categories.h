#pragma once

#include "clang_raw_lexer.h"

#include <karvelo/token.h>

namespace karvelo::clang_reference {

// What clang calls a token of Karvelo's kind: an unclosed literal or comment
// is a token it does not know, and a keyword one of its identifiers.
inline Category categoryOf(TokenKind kind, bool complete) {
    if (!complete) return Category::Unknown;
    switch (kind) {
    case TokenKind::Identifier:
    case TokenKind::Keyword: return Category::Identifier;
    case TokenKind::Number: return Category::Number;
    case TokenKind::Character: return Category::Character;
    case TokenKind::String: return Category::String;
    case TokenKind::Punctuator: return Category::Punctuator;
    case TokenKind::Comment: return Category::Comment;
    default: return Category::Unknown;
    }
}

} // namespace karvelo::clang_reference
