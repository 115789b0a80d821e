#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace karvelo {

enum class TokenKind {
    End,      // no token: the text is used up, or the scan stopped (see Tokenizer::error())
    Word,     // identifier or number: letters, digits, '_'
    Operator, // a run of other characters
    Special,  // a character of the special set, alone
    Newline,  // the newline, when it is special
    Literal,  // quoted, delimiters included
    Comment,  // "/*...*/" or "//..."
    // The kinds of Settings::Language::C and Cpp; Comment is theirs too.
    Identifier, // not a keyword
    Keyword,    // of C23 in C, of C++23 in C++
    Number,     // a preprocessing number: "0x1p-3", "1'000", "1.0_km"
    Character,  // a character literal with its prefix and, in C++, its suffix
    String,     // a string literal, raw ones included, with its prefix and suffix
    Punctuator, // one punctuator, the longest that matches, digraphs included
    Other,      // a byte no rule takes, as '@', or a universal name that names no identifier's character
    // Under Settings::blanks, in every language: whitespace and the newlines
    // the rules drop, which ends at the latest just after a newline.
    Blank,
};

// How many kinds there are, End included: the size of a table indexed by a
// kind's value.
inline constexpr std::size_t kTokenKindCount = static_cast<std::size_t>(TokenKind::Blank) + 1;

// The kind's name in lower case: "end", "word", "operator", "special",
// "newline", "literal", "comment", "identifier", "keyword", "number",
// "character", "string", "punctuator", "other", "blank".
std::string_view name(TokenKind kind);

// A place in a source. `offset` counts bytes from 0; `line` and `column`
// count from 1, the column in bytes. The place just after a newline is the
// first column of the next line.
struct Position {
    std::int64_t offset = 0;
    std::int64_t line = 1;
    std::int64_t column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

// One token of a scan. `text` views the bytes of the text being scanned: for
// text in memory (Tokenizer::attachView, scan()) the caller's own bytes, at
// `begin.offset` in them, valid for as long as the caller keeps them; for
// attachText, the string the tokenizer took over, valid until its next attach
// or its end; for a file, a stream or a copy, the tokenizer's buffer, valid
// only until it next scans, attaches or is destroyed: keep str() or an
// OwnedToken instead. `end` is the place one past the token's last byte.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text;
    Position begin;
    Position end;
    // False for a literal or block comment cut short by the end of the text;
    // in C and C++ also for a character or string literal that its line
    // ends, and an empty character literal.
    bool complete = true;

    // A copy of the text, which lasts as long as the caller keeps it.
    std::string str() const { return std::string(text); }
};

// A token that owns a copy of its text, for keeping tokens past the scan
// that made them: std::vector<OwnedToken> kept; kept.emplace_back(token).
struct OwnedToken {
    TokenKind kind = TokenKind::End;
    std::string text;
    Position begin;
    Position end;
    bool complete = true;

    OwnedToken() = default;
    explicit OwnedToken(const Token& token)
        : kind(token.kind), text(token.text), begin(token.begin), end(token.end), complete(token.complete) {}
    friend bool operator==(const OwnedToken&, const OwnedToken&) = default;
};

} // namespace karvelo

#endif // KARVELO_DETAIL_HAS_CXX20
