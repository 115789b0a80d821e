#pragma once

#include "byte_scan.h"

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
    kLone = 16,      // a punctuator of one byte whatever follows it
    // After an identifier's letters, digits and '_', a byte that may go on
    // it, make it a literal's prefix or lie past the window: '$', a
    // backslash, a quote, a newline (the limit's among them) and bytes
    // beyond ASCII.
    kWordGoesOn = 32,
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
    for (unsigned char c : {'(', ')', '[', ']', '{', '}', ';', ',', '?', '~'}) table[c] |= kLone;
    for (unsigned char c : {'$', '\\', '"', '\'', '\n'}) table[c] |= kWordGoesOn;
    for (int c = 0x80; c < 256; ++c) table[static_cast<std::size_t>(c)] |= kWordGoesOn;
    return table;
}();

// What a byte does to the brace depth: '{' opens, '}' closes.
inline constexpr std::array<std::int8_t, 256> kBraceChange = [] {
    std::array<std::int8_t, 256> table{};
    table['{'] = 1;
    table['}'] = -1;
    return table;
}();

inline bool isBlank(char c) { return kClasses[static_cast<unsigned char>(c)] & kBlank; }
inline bool isIdentStart(char c) { return kClasses[static_cast<unsigned char>(c)] & kIdentStart; }
inline bool isIdentBody(char c) { return kClasses[static_cast<unsigned char>(c)] & kIdentBody; }
inline bool wordGoesOn(char c) { return kClasses[static_cast<unsigned char>(c)] & kWordGoesOn; }
// A blank that a line splice may hold between its backslash and its line end.
inline bool isSpliceBlank(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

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

// The scanner's own loop takes the commonest of the longer tokens without
// the full rules, where no line splice, no byte beyond ASCII and no end of
// the window can be in the way; each answers null where one may be, and the
// token is then read again by lex(). The window is as for lex(): the byte
// at `limit` is a newline, and sixteen bytes can be loaded up to it.

#if defined(__SSE2__)
// Adds the newlines of a 32-bit mask of the bytes from `block` to `run`.
inline void countNewlines32(byte_scan::BodyRun& run, std::uint32_t newlines, const char* block) {
    if (newlines == 0) return;
    std::uint32_t bits = newlines - ((newlines >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
    run.newlines += bits;
    run.lastNewline = block + (31 - __builtin_clz(newlines));
}
#endif

// A block comment's body from `body`, just past its "/*": its end past the
// first "*/", with the newlines before it. Null when the window ends first,
// or at a '/' after a line end, which a splice may join to a '*' before it.
inline byte_scan::BodyRun plainBlockComment(const char* body, const char* limit) {
    byte_scan::BodyRun run;
#if defined(__SSE2__)
    using namespace byte_scan::blockwise;
    const __m128i slash = splat('/');
    const __m128i newline = splat('\n');
    // Thirty-two bytes a turn while the limit lies past them, sixteen at
    // most after: bit i of a mask is the byte at p + i.
    for (const char* p = body;;) {
        const auto left = static_cast<std::size_t>(limit - p);
        std::uint32_t slashes = maskOf(_mm_cmpeq_epi8(load(p), slash));
        std::uint32_t newlines = maskOf(_mm_cmpeq_epi8(load(p), newline));
        unsigned size = 16;
        if (left >= 32) {
            slashes |= maskOf(_mm_cmpeq_epi8(load(p + 16), slash)) << 16;
            newlines |= maskOf(_mm_cmpeq_epi8(load(p + 16), newline)) << 16;
            size = 32;
        } else if (left < 16) {
            const std::uint32_t inWindow = (1u << left) - 1;
            slashes &= inWindow;
            newlines &= inWindow;
        }
        for (; slashes != 0; slashes &= slashes - 1) {
            const auto at = byte_scan::lowestBit(slashes);
            const char* s = p + at;
            // The opening's own '*' closes nothing: "/*/" goes on.
            if (s == body) continue;
            if (s[-1] == '*') {
                countNewlines32(run, newlines & ((std::uint32_t{1} << at) - 1), p);
                run.stop = s + 1;
                return run;
            }
            if (s[-1] == '\n' || s[-1] == '\r') return {};
        }
        if (left < 16) return {};
        countNewlines32(run, newlines, p);
        p += size;
    }
#else
    for (const char* s = body; s != limit; ++s) {
        if (*s == '\n') {
            ++run.newlines;
            run.lastNewline = s;
        } else if (*s == '/' && s != body) {
            if (s[-1] == '*') {
                run.stop = s + 1;
                return run;
            }
            if (s[-1] == '\n' || s[-1] == '\r') return {};
        }
    }
    return {};
#endif
}

// A line comment's end from `body`, just past its "//": the newline that
// ends it, which stays out. Null at a carriage return (a line end of its
// own, or the first of a pair), at a newline that a backslash and blanks
// may splice, or at the window's limit when the text may go on past it.
inline const char* plainLineComment(const char* body, const char* limit, bool limitIsText) {
    const char* end = body;
#if defined(__SSE2__)
    using namespace byte_scan::blockwise;
    const __m128i newline = splat('\n');
    const __m128i cr = splat('\r');
    // The limit's newline stops the loop, if nothing before it does.
    for (;; end += 16) {
        const __m128i bytes = load(end);
        const unsigned stops = maskOf(_mm_or_si128(_mm_cmpeq_epi8(bytes, newline), _mm_cmpeq_epi8(bytes, cr)));
        if (stops != 0) {
            end += byte_scan::lowestBit(stops);
            break;
        }
    }
#else
    while (*end != '\n' && *end != '\r') ++end;
#endif
    if (*end == '\r' || (end == limit && !limitIsText)) return nullptr;
    const char* back = end;
    while (back > body && isSpliceBlank(back[-1])) --back;
    // The comment's second '/' is no backslash, so the look stays in it.
    if (back[-1] == '\\') return nullptr;
    return end;
}

// A pp-number's end from the byte after its first digit, when it holds only
// letters, digits, '_' and '.', and what stops it can neither go on it (a
// sign after an exponent's letter, a digit separator, a backslash, a byte
// beyond ASCII) nor lie past the window (the limit when the text may go on).
// Else null.
template <bool Cpp> inline const char* plainNumber(const char* q, const char* limit, bool limitIsText) {
    for (;;) {
        q = byte_scan::skipWordChars(q);
        if (*q != '.') break;
        ++q;
    }
    const char stop = *q;
    if (stop == '+' || stop == '-') {
        const char previous = q[-1];
        if (previous == 'e' || previous == 'E' || previous == 'p' || previous == 'P') return nullptr;
    }
    if ((Cpp && stop == '\'') || stop == '\\' || static_cast<unsigned char>(stop) >= 0x80) return nullptr;
    if (q == limit && !limitIsText) return nullptr;
    return q;
}

// A character or string literal without a prefix, from its opening quote
// at `first`: its end past the closing quote, when no line end, no splice
// and no empty character literal come first and, in C++, no suffix may
// follow it. Else null.
template <bool Cpp>
inline const char* plainLiteral(const char* first, [[maybe_unused]] const char* limit, [[maybe_unused]] bool limitIsText) {
    const char quote = *first;
    const char* q = first + 1;
    // A backslash, blanks and a line end splice lines; after a backslash
    // that is no splice, a line end leaves the literal open.
    const auto splicing = [](char c) { return isSpliceBlank(c) || c == '\n' || c == '\r'; };
    for (;;) {
#if defined(__SSE2__)
        using namespace byte_scan::blockwise;
        const __m128i bytes = load(q);
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, splat('\n')), _mm_cmpeq_epi8(bytes, splat('\r')));
        const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(bytes, splat(quote)), _mm_cmpeq_epi8(bytes, splat('\\')));
        const unsigned stops = maskOf(_mm_or_si128(ends, quotes));
        if (stops == 0) {
            q += 16;
            continue;
        }
        q += byte_scan::lowestBit(stops);
#else
        while (*q != quote && *q != '\\' && *q != '\n' && *q != '\r') ++q;
#endif
        if (*q == quote) break;
        // The limit's newline stops the loop first: no look past it.
        if (*q != '\\' || splicing(q[1]) || (q[1] == '\\' && splicing(q[2]))) return nullptr;
        q += 2;
    }
    if (quote == '\'' && q == first + 1) return nullptr;
    ++q;
    if constexpr (Cpp) {
        if (isIdentStart(*q) || *q == '\\' || static_cast<unsigned char>(*q) >= 0x80) return nullptr;
        if (q == limit && !limitIsText) return nullptr;
    }
    return q;
}

// The end of the punctuator at `first`, when the bytes that tell it are
// neither a backslash (which may splice a line) nor the window's limit
// before more text; else null, as for a '/' or a '.' that may open a
// comment or a number, a digraph brace (which counts in the brace depth)
// and a byte that begins no punctuator.
template <bool Cpp>
inline const char* plainPunctuator(char c, const char* first, const char* limit, bool limitIsText) {
    // The limit's newline, when it is the text's own, ends any punctuator,
    // so no byte past it is looked at.
    const auto unknown = [limit, limitIsText](const char* q) {
        return *q == '\\' || (q == limit && !limitIsText);
    };
    const char* n = first + 1;
    if (unknown(n)) return nullptr;
    const char d = *n;
    switch (c) {
    case '+': return d == '+' || d == '=' ? n + 1 : n;
    case '-':
        if (d == '>') {
            if constexpr (Cpp) {
                if (unknown(n + 1)) return nullptr;
                return n[1] == '*' ? n + 2 : n + 1;
            }
            return n + 1;
        }
        return d == '-' || d == '=' ? n + 1 : n;
    case '&': return d == '&' || d == '=' ? n + 1 : n;
    case '|': return d == '|' || d == '=' ? n + 1 : n;
    case '*': case '^': case '!': case '=': return d == '=' ? n + 1 : n;
    case '#': return d == '#' ? n + 1 : n;
    case ':': return d == '>' || (Cpp && d == ':') ? n + 1 : n;
    case '%':
        if (d == '>' || d == ':') return nullptr;
        return d == '=' ? n + 1 : n;
    case '<':
        if (d == '%') return nullptr;
        if (d == '<' || d == '=') {
            if (unknown(n + 1)) return nullptr;
            if (n[1] == '=' && d == '<') return n + 2;
            if (Cpp && n[1] == '>' && d == '=') return n + 2;
            return n + 1;
        }
        if (d == ':') {
            if constexpr (Cpp) {
                // "<::" is '<' and "::", unless a ':' or '>' follows.
                if (unknown(n + 1)) return nullptr;
                if (n[1] == ':') {
                    if (unknown(n + 2)) return nullptr;
                    if (n[2] != ':' && n[2] != '>') return n;
                }
            }
            return n + 1;
        }
        return n;
    case '>':
        if (d == '>') {
            if (unknown(n + 1)) return nullptr;
            return n[1] == '=' ? n + 2 : n + 1;
        }
        return d == '=' ? n + 1 : n;
    case '.':
        if (d >= '0' && d <= '9') return nullptr;
        if (d == '.') {
            if (unknown(n + 1)) return nullptr;
            return n[1] == '.' ? n + 2 : n;
        }
        return Cpp && d == '*' ? n + 1 : n;
    case '/':
        if (d == '*' || d == '/') return nullptr;
        return d == '=' ? n + 1 : n;
    default: return nullptr;
    }
}

// A punctuator that is always one byte, whatever follows it.
inline bool loneByte(char c) { return kClasses[static_cast<unsigned char>(c)] & kLone; }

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
