#pragma once

#include <karvelo/token.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The lexical rules of C and C++ over a window of bytes, apart from the
// scanner's counting and refills: each call reads one token from its first
// byte and says where it ends, or that the window ended before it could tell.
namespace karvelo::detail::c_family {

// What a byte can be in C and C++ text, as bits of one table.
enum : std::uint8_t {
    kBlank = 1,      // whitespace other than the newline
    kIdentStart = 2, // begins an identifier: a letter, '_' or '$'
    kIdentBody = 4,  // continues one: the above and digits
    kNumberBody = 8, // continues a pp-number besides its signs: letters, digits, '_' and '.'
};

inline constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> table{};
    // clang takes a NUL inside the text for whitespace.
    for (unsigned char c : {' ', '\t', '\v', '\f', '\r', '\0'}) table[c] = kBlank;
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (letter || c == '$') table[static_cast<std::size_t>(c)] |= kIdentStart | kIdentBody;
        if (digit) table[static_cast<std::size_t>(c)] |= kIdentBody;
        if (letter || digit || c == '.') table[static_cast<std::size_t>(c)] |= kNumberBody;
    }
    return table;
}();

inline bool isBlank(char c) { return kClasses[static_cast<unsigned char>(c)] & kBlank; }
inline bool isIdentStart(char c) { return kClasses[static_cast<unsigned char>(c)] & kIdentStart; }
inline bool isIdentBody(char c) { return kClasses[static_cast<unsigned char>(c)] & kIdentBody; }

// The characters an identifier may hold beyond the basic ones, by code point:
// the ranges C11 allows, and those it allows only after the first; and the
// first characters of a C++ identifier, XID_Start (of Unicode 14.0).
bool allowedInIdentifier(std::uint32_t code);
bool allowedFirstInIdentifier(std::uint32_t code);
bool xidStart(std::uint32_t code);

// The window a token is read from: the bytes up to `limit` are readable, and
// the byte at `limit` is a newline, the text's own when `limitIsText` (the
// text goes on after it), else the reader's sentinel, which ends the text
// when `atEnd`.
struct Window {
    const char* limit;
    bool limitIsText;
    bool atEnd;
};

// One token as read: its kind, where it ends, whether its closing was found,
// whether it spans a newline, and whether the window ended before the token
// could be told (then nothing else holds, and the token is to be read again
// with more bytes).
struct Lexed {
    TokenKind kind;
    const char* end;
    bool complete;
    bool spansLines;
    bool needsMore;
};

// The token from `first`, which is no whitespace, in C (gnu17's rules) or
// C++ (gnu++20's).
template <bool Cpp> Lexed lex(const Window& window, const char* first);
extern template Lexed lex<false>(const Window&, const char*);
extern template Lexed lex<true>(const Window&, const char*);

// Where the whitespace that begins at a backslash ends: past the line
// splices from `p` when whitespace or the text's end follows them, else
// `p` itself, where a token begins. Null when the window ends first.
const char* pastSplices(const Window& window, const char* p, bool& spansLines);

// A punctuator that is always one byte, whatever follows it.
inline bool loneByte(char c) {
    switch (c) {
    case '(': case ')': case '[': case ']': case '{': case '}': case ';': case ',': case '?': case '~': return true;
    default: return false;
    }
}

// Whether the punctuator that begins with `c` is `c` alone before `next`:
// `next` neither extends it nor splices the line (a backslash), nor is `c`
// what opens a comment or a number. The caller asks whether `next` is the
// reader's sentinel before more text.
template <bool Cpp> inline bool aloneBefore(char c, char next) {
    if (next == '\\') return false;
    switch (c) {
    case '=': case '!': case '*': case '^': return next != '=';
    case '+': return next != '+' && next != '=';
    case '-': return next != '-' && next != '=' && next != '>';
    case '&': return next != '&' && next != '=';
    case '|': return next != '|' && next != '=';
    case '<': return next != '<' && next != '=' && next != ':' && next != '%';
    case '>': return next != '>' && next != '=';
    case ':': return next != '>' && (!Cpp || next != ':');
    case '#': return next != '#';
    default: return false;
    }
}

// Whether the identifier `s` of `n` bytes opens a literal before a quote.
template <bool Cpp> inline bool literalPrefix(const char* s, std::size_t n) {
    switch (n) {
    case 1: return s[0] == 'L' || s[0] == 'u' || s[0] == 'U' || (Cpp && s[0] == 'R');
    case 2: return (s[0] == 'u' && s[1] == '8') || (Cpp && s[1] == 'R' && (s[0] == 'L' || s[0] == 'u' || s[0] == 'U'));
    case 3: return Cpp && s[0] == 'u' && s[1] == '8' && s[2] == 'R';
    default: return false;
    }
}

// The keywords of C23 and of C++23, by length and first byte.
inline bool isCKeyword(const char* s, std::size_t n) {
    switch (n) {
    case 2:
        switch (s[0]) {
        case 'd': return std::memcmp(s + 1, "o", 1) == 0;
        case 'i': return std::memcmp(s + 1, "f", 1) == 0;
        default: return false;
        }
    case 3:
        switch (s[0]) {
        case 'f': return std::memcmp(s + 1, "or", 2) == 0;
        case 'i': return std::memcmp(s + 1, "nt", 2) == 0;
        default: return false;
        }
    case 4:
        switch (s[0]) {
        case 'a': return std::memcmp(s + 1, "uto", 3) == 0;
        case 'b': return std::memcmp(s + 1, "ool", 3) == 0;
        case 'c': return std::memcmp(s + 1, "ase", 3) == 0 || std::memcmp(s + 1, "har", 3) == 0;
        case 'e': return std::memcmp(s + 1, "lse", 3) == 0 || std::memcmp(s + 1, "num", 3) == 0;
        case 'g': return std::memcmp(s + 1, "oto", 3) == 0;
        case 'l': return std::memcmp(s + 1, "ong", 3) == 0;
        case 't': return std::memcmp(s + 1, "rue", 3) == 0;
        case 'v': return std::memcmp(s + 1, "oid", 3) == 0;
        default: return false;
        }
    case 5:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Bool", 4) == 0;
        case 'b': return std::memcmp(s + 1, "reak", 4) == 0;
        case 'c': return std::memcmp(s + 1, "onst", 4) == 0;
        case 'f': return std::memcmp(s + 1, "alse", 4) == 0 || std::memcmp(s + 1, "loat", 4) == 0;
        case 's': return std::memcmp(s + 1, "hort", 4) == 0;
        case 'u': return std::memcmp(s + 1, "nion", 4) == 0;
        case 'w': return std::memcmp(s + 1, "hile", 4) == 0;
        default: return false;
        }
    case 6:
        switch (s[0]) {
        case 'd': return std::memcmp(s + 1, "ouble", 5) == 0;
        case 'e': return std::memcmp(s + 1, "xtern", 5) == 0;
        case 'i': return std::memcmp(s + 1, "nline", 5) == 0;
        case 'r': return std::memcmp(s + 1, "eturn", 5) == 0;
        case 's': return std::memcmp(s + 1, "igned", 5) == 0 || std::memcmp(s + 1, "izeof", 5) == 0 || std::memcmp(s + 1, "tatic", 5) == 0 || std::memcmp(s + 1, "truct", 5) == 0 || std::memcmp(s + 1, "witch", 5) == 0;
        case 't': return std::memcmp(s + 1, "ypeof", 5) == 0;
        default: return false;
        }
    case 7:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Atomic", 6) == 0 || std::memcmp(s + 1, "BitInt", 6) == 0;
        case 'a': return std::memcmp(s + 1, "lignas", 6) == 0 || std::memcmp(s + 1, "lignof", 6) == 0;
        case 'd': return std::memcmp(s + 1, "efault", 6) == 0;
        case 'n': return std::memcmp(s + 1, "ullptr", 6) == 0;
        case 't': return std::memcmp(s + 1, "ypedef", 6) == 0;
        default: return false;
        }
    case 8:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Alignas", 7) == 0 || std::memcmp(s + 1, "Alignof", 7) == 0 || std::memcmp(s + 1, "Complex", 7) == 0 || std::memcmp(s + 1, "Generic", 7) == 0;
        case 'c': return std::memcmp(s + 1, "ontinue", 7) == 0;
        case 'r': return std::memcmp(s + 1, "egister", 7) == 0 || std::memcmp(s + 1, "estrict", 7) == 0;
        case 'u': return std::memcmp(s + 1, "nsigned", 7) == 0;
        case 'v': return std::memcmp(s + 1, "olatile", 7) == 0;
        default: return false;
        }
    case 9:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Noreturn", 8) == 0;
        case 'c': return std::memcmp(s + 1, "onstexpr", 8) == 0;
        default: return false;
        }
    case 10:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Decimal32", 9) == 0 || std::memcmp(s + 1, "Decimal64", 9) == 0 || std::memcmp(s + 1, "Imaginary", 9) == 0;
        default: return false;
        }
    case 11:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Decimal128", 10) == 0;
        default: return false;
        }
    case 12:
        switch (s[0]) {
        case 't': return std::memcmp(s + 1, "hread_local", 11) == 0;
        default: return false;
        }
    case 13:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Thread_local", 12) == 0;
        case 's': return std::memcmp(s + 1, "tatic_assert", 12) == 0;
        case 't': return std::memcmp(s + 1, "ypeof_unqual", 12) == 0;
        default: return false;
        }
    case 14:
        switch (s[0]) {
        case '_': return std::memcmp(s + 1, "Static_assert", 13) == 0;
        default: return false;
        }
    default: return false;
    }
}

inline bool isCppKeyword(const char* s, std::size_t n) {
    switch (n) {
    case 2:
        switch (s[0]) {
        case 'd': return std::memcmp(s + 1, "o", 1) == 0;
        case 'i': return std::memcmp(s + 1, "f", 1) == 0;
        case 'o': return std::memcmp(s + 1, "r", 1) == 0;
        default: return false;
        }
    case 3:
        switch (s[0]) {
        case 'a': return std::memcmp(s + 1, "nd", 2) == 0 || std::memcmp(s + 1, "sm", 2) == 0;
        case 'f': return std::memcmp(s + 1, "or", 2) == 0;
        case 'i': return std::memcmp(s + 1, "nt", 2) == 0;
        case 'n': return std::memcmp(s + 1, "ew", 2) == 0 || std::memcmp(s + 1, "ot", 2) == 0;
        case 't': return std::memcmp(s + 1, "ry", 2) == 0;
        case 'x': return std::memcmp(s + 1, "or", 2) == 0;
        default: return false;
        }
    case 4:
        switch (s[0]) {
        case 'a': return std::memcmp(s + 1, "uto", 3) == 0;
        case 'b': return std::memcmp(s + 1, "ool", 3) == 0;
        case 'c': return std::memcmp(s + 1, "ase", 3) == 0 || std::memcmp(s + 1, "har", 3) == 0;
        case 'e': return std::memcmp(s + 1, "lse", 3) == 0 || std::memcmp(s + 1, "num", 3) == 0;
        case 'g': return std::memcmp(s + 1, "oto", 3) == 0;
        case 'l': return std::memcmp(s + 1, "ong", 3) == 0;
        case 't': return std::memcmp(s + 1, "his", 3) == 0 || std::memcmp(s + 1, "rue", 3) == 0;
        case 'v': return std::memcmp(s + 1, "oid", 3) == 0;
        default: return false;
        }
    case 5:
        switch (s[0]) {
        case 'b': return std::memcmp(s + 1, "itor", 4) == 0 || std::memcmp(s + 1, "reak", 4) == 0;
        case 'c': return std::memcmp(s + 1, "atch", 4) == 0 || std::memcmp(s + 1, "lass", 4) == 0 || std::memcmp(s + 1, "ompl", 4) == 0 || std::memcmp(s + 1, "onst", 4) == 0;
        case 'f': return std::memcmp(s + 1, "alse", 4) == 0 || std::memcmp(s + 1, "loat", 4) == 0;
        case 'o': return std::memcmp(s + 1, "r_eq", 4) == 0;
        case 's': return std::memcmp(s + 1, "hort", 4) == 0;
        case 't': return std::memcmp(s + 1, "hrow", 4) == 0;
        case 'u': return std::memcmp(s + 1, "nion", 4) == 0 || std::memcmp(s + 1, "sing", 4) == 0;
        case 'w': return std::memcmp(s + 1, "hile", 4) == 0;
        default: return false;
        }
    case 6:
        switch (s[0]) {
        case 'a': return std::memcmp(s + 1, "nd_eq", 5) == 0;
        case 'b': return std::memcmp(s + 1, "itand", 5) == 0;
        case 'd': return std::memcmp(s + 1, "elete", 5) == 0 || std::memcmp(s + 1, "ouble", 5) == 0;
        case 'e': return std::memcmp(s + 1, "xport", 5) == 0 || std::memcmp(s + 1, "xtern", 5) == 0;
        case 'f': return std::memcmp(s + 1, "riend", 5) == 0;
        case 'i': return std::memcmp(s + 1, "nline", 5) == 0;
        case 'n': return std::memcmp(s + 1, "ot_eq", 5) == 0;
        case 'p': return std::memcmp(s + 1, "ublic", 5) == 0;
        case 'r': return std::memcmp(s + 1, "eturn", 5) == 0;
        case 's': return std::memcmp(s + 1, "igned", 5) == 0 || std::memcmp(s + 1, "izeof", 5) == 0 || std::memcmp(s + 1, "tatic", 5) == 0 || std::memcmp(s + 1, "truct", 5) == 0 || std::memcmp(s + 1, "witch", 5) == 0;
        case 't': return std::memcmp(s + 1, "ypeid", 5) == 0;
        case 'x': return std::memcmp(s + 1, "or_eq", 5) == 0;
        default: return false;
        }
    case 7:
        switch (s[0]) {
        case 'a': return std::memcmp(s + 1, "lignas", 6) == 0 || std::memcmp(s + 1, "lignof", 6) == 0;
        case 'c': return std::memcmp(s + 1, "har8_t", 6) == 0 || std::memcmp(s + 1, "oncept", 6) == 0;
        case 'd': return std::memcmp(s + 1, "efault", 6) == 0;
        case 'm': return std::memcmp(s + 1, "utable", 6) == 0;
        case 'n': return std::memcmp(s + 1, "ullptr", 6) == 0;
        case 'p': return std::memcmp(s + 1, "rivate", 6) == 0;
        case 't': return std::memcmp(s + 1, "ypedef", 6) == 0;
        case 'v': return std::memcmp(s + 1, "irtual", 6) == 0;
        case 'w': return std::memcmp(s + 1, "char_t", 6) == 0;
        default: return false;
        }
    case 8:
        switch (s[0]) {
        case 'c': return std::memcmp(s + 1, "har16_t", 7) == 0 || std::memcmp(s + 1, "har32_t", 7) == 0 || std::memcmp(s + 1, "o_await", 7) == 0 || std::memcmp(s + 1, "o_yield", 7) == 0 || std::memcmp(s + 1, "ontinue", 7) == 0;
        case 'd': return std::memcmp(s + 1, "ecltype", 7) == 0;
        case 'e': return std::memcmp(s + 1, "xplicit", 7) == 0;
        case 'n': return std::memcmp(s + 1, "oexcept", 7) == 0;
        case 'o': return std::memcmp(s + 1, "perator", 7) == 0;
        case 'r': return std::memcmp(s + 1, "egister", 7) == 0 || std::memcmp(s + 1, "equires", 7) == 0;
        case 't': return std::memcmp(s + 1, "emplate", 7) == 0 || std::memcmp(s + 1, "ypename", 7) == 0;
        case 'u': return std::memcmp(s + 1, "nsigned", 7) == 0;
        case 'v': return std::memcmp(s + 1, "olatile", 7) == 0;
        default: return false;
        }
    case 9:
        switch (s[0]) {
        case 'c': return std::memcmp(s + 1, "o_return", 8) == 0 || std::memcmp(s + 1, "onsteval", 8) == 0 || std::memcmp(s + 1, "onstexpr", 8) == 0 || std::memcmp(s + 1, "onstinit", 8) == 0;
        case 'n': return std::memcmp(s + 1, "amespace", 8) == 0;
        case 'p': return std::memcmp(s + 1, "rotected", 8) == 0;
        default: return false;
        }
    case 10:
        switch (s[0]) {
        case 'c': return std::memcmp(s + 1, "onst_cast", 9) == 0;
        default: return false;
        }
    case 11:
        switch (s[0]) {
        case 's': return std::memcmp(s + 1, "tatic_cast", 10) == 0;
        default: return false;
        }
    case 12:
        switch (s[0]) {
        case 'd': return std::memcmp(s + 1, "ynamic_cast", 11) == 0;
        case 't': return std::memcmp(s + 1, "hread_local", 11) == 0;
        default: return false;
        }
    case 13:
        switch (s[0]) {
        case 's': return std::memcmp(s + 1, "tatic_assert", 12) == 0;
        default: return false;
        }
    case 16:
        switch (s[0]) {
        case 'r': return std::memcmp(s + 1, "einterpret_cast", 15) == 0;
        default: return false;
        }
    default: return false;
    }
}

template <bool Cpp> inline bool isKeyword(const char* s, std::size_t n) {
    if constexpr (Cpp) return isCppKeyword(s, n);
    else return isCKeyword(s, n);
}

} // namespace karvelo::detail::c_family
