#include <karvelo/detail/c_family.h>

#include <karvelo/detail/xid_start.h>

#include <algorithm>
#include <cstring>

namespace karvelo::detail::c_family {

namespace {

constexpr int kNoByte = -1; // the text's end, or the window's

// Ranges of code points, low and high inclusive.
struct Range {
    std::uint32_t low;
    std::uint32_t high;
};

constexpr Range kAllowed[] = {
    {0x00A8, 0x00A8}, {0x00AA, 0x00AA}, {0x00AD, 0x00AD}, {0x00AF, 0x00AF}, {0x00B2, 0x00B5},
    {0x00B7, 0x00BA}, {0x00BC, 0x00BE}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x00FF},
    {0x0100, 0x167F}, {0x1681, 0x180D}, {0x180F, 0x1FFF}, {0x200B, 0x200D}, {0x202A, 0x202E},
    {0x203F, 0x2040}, {0x2054, 0x2054}, {0x2060, 0x206F}, {0x2070, 0x218F}, {0x2460, 0x24FF},
    {0x2776, 0x2793}, {0x2C00, 0x2DFF}, {0x2E80, 0x2FFF}, {0x3004, 0x3007}, {0x3021, 0x302F},
    {0x3031, 0x303F}, {0x3040, 0xD7FF}, {0xF900, 0xFD3D}, {0xFD40, 0xFDCF}, {0xFDF0, 0xFE44},
    {0xFE47, 0xFFFD},
};
constexpr Range kNotFirst[] = {{0x0300, 0x036F}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};

template <std::size_t N> bool within(const Range (&ranges)[N], std::uint32_t code) {
    for (const Range& range : ranges)
        if (code >= range.low && code <= range.high) return true;
    return false;
}

// The spaces of Unicode beyond ASCII, as clang takes them: the Mongolian
// vowel separator among them.
bool unicodeSpace(std::uint32_t code) {
    return code == 0x85 || code == 0xA0 || code == 0x1680 || code == 0x180E || (code >= 0x2000 && code <= 0x200A) ||
           code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

} // namespace

bool allowedInIdentifier(std::uint32_t code) {
    if (code >= 0x10000) return code <= 0xEFFFD && (code & 0xFFFF) <= 0xFFFD;
    return within(kAllowed, code);
}

bool allowedFirstInIdentifier(std::uint32_t code) { return allowedInIdentifier(code) && !within(kNotFirst, code); }

bool xidStart(std::uint32_t code) {
    const auto after = std::upper_bound(std::begin(kXidStart), std::end(kXidStart), code,
                                        [](std::uint32_t c, const CodeRange& range) { return c < range.low; });
    return after != std::begin(kXidStart) && code <= after[-1].high;
}

namespace {

// A character of the text after line splices are taken out: its byte (or
// kNoByte) and where the next one begins.
struct Char {
    int c;
    const char* next;
};

// Reads the text of one token. A read past the window marks the token as
// needing more bytes; every loop stops at kNoByte, so it ends.
template <bool Cpp> class Reader {
public:
    Reader(const Window& window, const char* first) : window(window), first(first) {}

    Lexed run();

private:
    // The byte at `q`, splices left in.
    Char raw(const char* q) {
        if (q < window.limit) return {static_cast<unsigned char>(*q), q + 1};
        if (q == window.limit && window.limitIsText) return {'\n', q + 1};
        if (window.limitIsText || !window.atEnd) needsMore = true;
        return {kNoByte, q};
    }
    // The character at `q`, past any line splices: a backslash, blanks and
    // a newline.
    Char at(const char* q) {
        for (;;) {
            const Char c = raw(q);
            if (c.c != '\\') return c;
            const char* r = c.next;
            Char n = raw(r);
            while (isSpliceBlank(n.c)) n = raw(r = n.next);
            // A line end is "\n", "\r", or either pair of them, as clang reads it.
            if (n.c == '\n') {
                spansLines = true;
                const Char m = raw(n.next);
                q = m.c == '\r' ? m.next : n.next;
            } else if (n.c == '\r') {
                const Char m = raw(n.next);
                q = m.c == '\n' ? m.next : n.next;
                spansLines = true;
            } else {
                return c;
            }
        }
    }

    Lexed made(TokenKind kind, const char* end, bool complete = true) {
        return {kind, end, complete, spansLines, needsMore};
    }

    // The code point of a UTF-8 sequence at `q`, with `next` past it; or
    // none (-1) when the bytes are no valid sequence.
    std::int32_t decode(const char* q, const char*& next);
    // A universal character name at `q`, a backslash: its code point and
    // end, or -1 when the bytes are none. Eight digits may name a point
    // past U+10FFFF, which clang's raw lexer reads as any other.
    std::int64_t universalName(const char* q, const char*& next);
    // A character at `q` beyond the basic ones that may stand in an
    // identifier (first or not): its end, or null.
    const char* extendedIdentChar(Char c, const char* q, bool firstOne);

    // `dollar`: whether '$' goes on it, as in an identifier but not in a
    // literal's suffix.
    const char* identifierRest(const char* q, bool dollar = true);
    Lexed identifierOrLiteral(Char c);
    Lexed number(const char* q);
    // Whether the token is a hexadecimal number: "0x" or "0X", splices aside.
    bool hexadecimal();
    Lexed quoted(const char* q, char quote, TokenKind kind);
    Lexed rawString(const char* q);
    const char* suffix(const char* q, bool isString);
    Lexed blockComment(const char* q);
    Lexed lineComment(const char* q);
    Lexed punctuator(Char c);

    const Window& window;
    const char* first;
    bool spansLines = false;
    bool needsMore = false;
};

template <bool Cpp> std::int32_t Reader<Cpp>::decode(const char* q, const char*& next) {
    // Read through raw(), so that a sequence cut by the window's end asks
    // for more rather than passing for an invalid one.
    const auto byte = [&](std::ptrdiff_t i) {
        const Char c = raw(q + i);
        return c.c < 0 ? 0u : static_cast<unsigned>(c.c);
    };
    const unsigned b0 = byte(0);
    const auto cont = [&](std::ptrdiff_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    std::uint32_t code = 0;
    std::ptrdiff_t size = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1)) return -1;
        code = (b0 & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
        size = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return -1;
        code = (b0 & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return -1;
        size = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return -1;
        code = (b0 & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
        if (code < 0x10000 || code > 0x10FFFF) return -1;
        size = 4;
    } else {
        return -1;
    }
    next = q + size;
    return static_cast<std::int32_t>(code);
}

template <bool Cpp> std::int64_t Reader<Cpp>::universalName(const char* q, const char*& next) {
    const Char u = at(q + 1);
    if (u.c != 'u' && u.c != 'U') return -1;
    const auto hex = [](int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::uint32_t code = 0;
    const char* r = u.next;
    Char d = at(r);
    if (u.c == 'u' && d.c == '{') {
        // The delimited form: one hex digit or more, closed by a brace.
        r = d.next;
        int digits = 0;
        for (d = at(r); hex(d.c) >= 0; d = at(r)) {
            if (code > 0x10FFFF) return -1;
            code = code << 4 | static_cast<std::uint32_t>(hex(d.c));
            r = d.next;
            ++digits;
        }
        if (digits == 0 || d.c != '}') return -1;
        next = d.next;
        return code > 0x10FFFF ? -1 : static_cast<std::int64_t>(code);
    }
    const int count = u.c == 'u' ? 4 : 8;
    for (int i = 0; i < count; ++i) {
        d = at(r);
        if (hex(d.c) < 0) return -1;
        code = code << 4 | static_cast<std::uint32_t>(hex(d.c));
        r = d.next;
    }
    next = r;
    return static_cast<std::int64_t>(code);
}

template <bool Cpp> const char* Reader<Cpp>::extendedIdentChar(Char c, const char* q, bool firstOne) {
    const char* next = nullptr;
    std::int64_t code = -1;
    if (c.c == '\\') code = universalName(q, next);
    else if (c.c >= 0x80) code = decode(q, next);
    if (code < 0) return nullptr;
    const auto point = static_cast<std::uint32_t>(code);
    // The first is C11's in C and XID_Start in C++. After it, clang's raw
    // lexer takes any character but a space, and of the universal names also
    // none of the C1 controls nor a surrogate.
    if (firstOne) return (Cpp ? xidStart(point) : allowedFirstInIdentifier(point)) ? next : nullptr;
    if (c.c == '\\' && (point <= 0xA0 || (point >= 0xD800 && point <= 0xDFFF))) return nullptr;
    return unicodeSpace(point) ? nullptr : next;
}

// From `q`, past the identifier's characters.
template <bool Cpp> const char* Reader<Cpp>::identifierRest(const char* q, bool dollar) {
    for (;;) {
        const Char c = at(q);
        if (c.c >= 0 && c.c < 0x80 && isIdentBody(static_cast<char>(c.c)) && (dollar || c.c != '$')) {
            q = c.next;
            continue;
        }
        // Written in UTF-8, a character goes on the identifier only with no
        // splice before it, as clang reads it; a universal name after one does.
        if (c.c == '\\' || (c.c >= 0x80 && c.next - 1 == q)) {
            const char* here = c.next - 1;
            if (const char* past = extendedIdentChar(c, here, false)) {
                q = past;
                continue;
            }
        }
        return q;
    }
}

template <bool Cpp> Lexed Reader<Cpp>::run() {
    const Char c = at(first);
    const int b = c.c;
    if (b == kNoByte) return made(TokenKind::Other, c.next);
    if (b >= '0' && b <= '9') return number(c.next);
    if ((b < 0x80 && isIdentStart(static_cast<char>(b))) || b == '\\' || b >= 0x80) return identifierOrLiteral(c);
    switch (b) {
    case '\'': return quoted(c.next, '\'', TokenKind::Character);
    case '"': return quoted(c.next, '"', TokenKind::String);
    case '/': {
        const Char n = at(c.next);
        if (n.c == '*') return blockComment(n.next);
        if (n.c == '/') return lineComment(n.next);
        if (n.c == '=') return made(TokenKind::Punctuator, n.next);
        return made(TokenKind::Punctuator, c.next);
    }
    case '.': {
        const Char n = at(c.next);
        if (n.c >= '0' && n.c <= '9') return number(n.next);
        if (n.c == '.') {
            const Char m = at(n.next);
            if (m.c == '.') return made(TokenKind::Punctuator, m.next);
        }
        if (Cpp && n.c == '*') return made(TokenKind::Punctuator, n.next);
        return made(TokenKind::Punctuator, c.next);
    }
    default: return punctuator(c);
    }
}

template <bool Cpp> Lexed Reader<Cpp>::identifierOrLiteral(Char c) {
    const char* q = c.next;
    if (c.c == '\\' || c.c >= 0x80) {
        const char* here = c.next - 1;
        const char* past = extendedIdentChar(c, here, true);
        if (past == nullptr) {
            // A whole universal name that names no identifier character is
            // one token; a lone backslash or a stray byte is one of its own.
            const char* end = nullptr;
            if (c.c == '\\' && universalName(here, end) >= 0) return made(TokenKind::Other, end);
            if (c.c >= 0x80 && decode(here, end) >= 0) return made(TokenKind::Other, end);
            return made(TokenKind::Other, c.next);
        }
        return made(TokenKind::Identifier, identifierRest(past));
    }
    // A literal's prefix: L, u, U, u8, and in C++ R after any of them or alone.
    const int b = c.c;
    if (b == 'L' || b == 'u' || b == 'U' || (Cpp && b == 'R')) {
        Char n = at(q);
        bool utf8 = false;
        if (b == 'u' && n.c == '8') {
            const Char m = at(n.next);
            if (m.c == '"' || m.c == 'R' || (Cpp && m.c == '\'')) {
                n = m;
                utf8 = true;
            }
        }
        if (Cpp && b != 'R' && n.c == 'R') {
            const Char m = at(n.next);
            if (m.c == '"') return rawString(m.next);
        } else if (Cpp && b == 'R' && n.c == '"') {
            return rawString(n.next);
        } else if (n.c == '"') {
            return quoted(n.next, '"', TokenKind::String);
        } else if (n.c == '\'' && b != 'R' && (!utf8 || Cpp)) {
            return quoted(n.next, '\'', TokenKind::Character);
        }
        (void)utf8;
    }
    return made(TokenKind::Identifier, identifierRest(q));
}

// A pp-number from the byte after its first digit.
template <bool Cpp> bool Reader<Cpp>::hexadecimal() {
    const Char zero = at(first);
    if (zero.c != '0') return false;
    const Char x = at(zero.next);
    return x.c == 'x' || x.c == 'X';
}

template <bool Cpp> Lexed Reader<Cpp>::number(const char* q) {
    int previous = '0';
    for (;;) {
        const Char c = at(q);
        if (c.c >= 0 && c.c < 0x80 && (kClasses[static_cast<unsigned char>(c.c)] & kNumberBody)) {
            previous = c.c;
            q = c.next;
            continue;
        }
        // A sign goes on the number after an exponent's letter: 'e' always,
        // and 'p' in C, but in C++ only in a hexadecimal number, as clang
        // lexes it where C99's pp-numbers do not hold ("1p-3" is "1p" "-" "3").
        if ((c.c == '+' || c.c == '-') &&
            (previous == 'e' || previous == 'E' || ((previous == 'p' || previous == 'P') && (!Cpp || hexadecimal())))) {
            previous = c.c;
            q = c.next;
            continue;
        }
        if (Cpp && c.c == '\'') {
            // A digit separator, when an identifier's character follows it.
            const Char n = at(c.next);
            if (n.c >= 0 && n.c < 0x80 && isIdentBody(static_cast<char>(n.c)) && n.c != '$') {
                previous = n.c;
                q = n.next;
                continue;
            }
            return made(TokenKind::Number, q);
        }
        if (c.c == '\\' || (c.c >= 0x80 && c.next - 1 == q)) {
            if (const char* past = extendedIdentChar(c, c.next - 1, false)) {
                previous = 'x';
                q = past;
                continue;
            }
        }
        return made(TokenKind::Number, q);
    }
}

// The body of a character or string literal, from after its opening quote:
// through the closing quote and, in C++, a suffix. Without a closing quote on
// its line, the literal goes up to the line's end and is incomplete.
template <bool Cpp> Lexed Reader<Cpp>::quoted(const char* q, char quote, TokenKind kind) {
    const char* bodyStart = q;
    for (;;) {
        Char c = at(q);
        if (c.c == quote) {
            // An empty character literal is no literal.
            if (quote == '\'' && q == bodyStart) return made(kind, c.next, false);
            const char* end = c.next;
            if constexpr (Cpp) end = suffix(end, quote == '"');
            return made(kind, end);
        }
        if (c.c == '\n' || c.c == '\r' || c.c == kNoByte) {
            // The newline itself stays out: the token ends at the splices'
            // start, if any, or the newline.
            return made(kind, c.c == kNoByte ? c.next : c.next - 1, false);
        }
        if (c.c == '\\') {
            c = at(c.next);
            if (c.c == '\n' || c.c == '\r' || c.c == kNoByte) return made(kind, c.c == kNoByte ? c.next : c.next - 1, false);
        }
        q = c.next;
    }
}

// A user-defined suffix after a literal's closing quote at `q`: an identifier
// that begins with '_', or one of the standard library's names after a string.
template <bool Cpp> const char* Reader<Cpp>::suffix(const char* q, bool isString) {
    const Char c = at(q);
    if (c.c == '_') return identifierRest(c.next, false);
    // clang takes a suffix that begins with a character beyond ASCII (a
    // universal name, or UTF-8 with no splice before it) for a ud-suffix.
    if (c.c == '\\' || (c.c >= 0x80 && c.next - 1 == q)) {
        if (const char* past = extendedIdentChar(c, c.next - 1, false)) return identifierRest(past, false);
        return q;
    }
    if (!isString || c.c < 0 || c.c >= 0x80 || !isIdentStart(static_cast<char>(c.c))) return q;
    // clang tells a standard suffix by the letters, digits and underscores
    // it begins with, three at the most, splices aside; after one, the
    // suffix goes on as an identifier does, through universal names and
    // UTF-8 too.
    char name[3];
    std::size_t size = 0;
    for (Char d = c; d.c >= 0 && d.c < 0x80 && isIdentBody(static_cast<char>(d.c)) && d.c != '$'; d = at(d.next)) {
        if (size == sizeof name) return q;
        name[size++] = static_cast<char>(d.c);
    }
    static constexpr const char* kStandard[] = {"s", "sv", "if", "i", "il", "h", "min", "ms", "us", "ns", "y", "d"};
    for (const char* standard : kStandard)
        if (std::strlen(standard) == size && std::memcmp(name, standard, size) == 0) return identifierRest(c.next, false);
    return q;
}

// A raw string from after its opening quote: its delimiter of up to sixteen
// characters, '(', the body, ')', the delimiter and '"', all taken without
// splices. A delimiter's characters are those of the basic set but blanks,
// parentheses and the backslash, a quote among them. A delimiter that is not
// one makes the bytes from its start up to the next quote a token no rule
// takes.
template <bool Cpp> Lexed Reader<Cpp>::rawString(const char* q) {
    const char* delimiter = q;
    std::size_t size = 0;
    for (;;) {
        const Char c = raw(q);
        if (c.c == '(') break;
        const bool allowed = c.c > ' ' && c.c < 0x7F && c.c != ')' && c.c != '\\' && c.c != '$' && c.c != '@' &&
                             c.c != '`';
        if (!allowed || size == 16) {
            for (Char r = raw(delimiter);; r = raw(r.next)) {
                if (r.c == '\n') spansLines = true;
                if (r.c == '"') return made(TokenKind::Other, r.next);
                if (r.c == kNoByte) return made(TokenKind::Other, r.next, false);
            }
        }
        ++size;
        q = c.next;
    }
    q += 1;
    for (;;) {
        const Char c = raw(q);
        if (c.c == kNoByte) return made(TokenKind::String, c.next, false);
        if (c.c == '\n') spansLines = true;
        q = c.next;
        if (c.c != ')') continue;
        if (q + size < window.limit && std::memcmp(q, delimiter, size) == 0 && q[size] == '"')
            return made(TokenKind::String, suffix(q + size + 1, true));
        if (q + size >= window.limit && (window.limitIsText || !window.atEnd)) {
            needsMore = true;
            return made(TokenKind::String, q, false);
        }
    }
}

// A block comment from after its '*': through the first '/' that a '*'
// precedes, line splices between them aside, the opening '*' not counting
// unless a NUL stands in one of those splices: clang takes NULs for blanks
// when it looks back from a '/', but not when it reads on from the opening,
// where the first character is then the backslash, not the '/'.
// Looked for by its '/', which comments hold far fewer of than their banners' '*'.
template <bool Cpp> Lexed Reader<Cpp>::blockComment(const char* q) {
    const char* body = q;
    // Its newlines are counted once, by the scanner.
    spansLines = true;
    for (;;) {
        const void* slash = std::memchr(q, '/', static_cast<std::size_t>(window.limit - q));
        if (slash == nullptr) {
            (void)raw(window.limit + (window.limitIsText ? 1 : 0));
            return made(TokenKind::Comment, window.limit, false);
        }
        const char* s = static_cast<const char*>(slash);
        const char* before = s - 1;
        bool nulInSplice = false;
        // Back over splices: a newline that blanks and a backslash precede.
        while (before >= body && (*before == '\n' || *before == '\r')) {
            const char* r = before;
            if (r > body && r[-1] != *r && (r[-1] == '\r' || r[-1] == '\n')) --r;
            --r;
            // clang's close of a comment takes NULs here as blanks too.
            bool nul = false;
            while (r >= body && (isSpliceBlank(*r) || *r == '\0')) nul |= *r-- == '\0';
            if (r < body || *r != '\\') break;
            nulInSplice |= nul;
            before = r - 1;
        }
        if (before >= body && *before == '*') return made(TokenKind::Comment, s + 1);
        if (before == body - 1 && nulInSplice) return made(TokenKind::Comment, s + 1);
        q = s + 1;
    }
}

// A line comment from after its second '/': up to the first line end (a
// newline or a carriage return) that no splice takes, which stays out.
template <bool Cpp> Lexed Reader<Cpp>::lineComment(const char* q) {
    for (;;) {
        const char* newline = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(window.limit - q) + 1));
        const char* cr = static_cast<const char*>(std::memchr(q, '\r', static_cast<std::size_t>(newline - q)));
        const char* end = cr != nullptr ? cr : newline;
        // Whether a backslash and blanks lead up to it, which splice it.
        const char* back = end;
        while (back > q && isSpliceBlank(back[-1])) --back;
        const bool spliced = back > first && back[-1] == '\\';
        if (end == window.limit) {
            if (!window.limitIsText) {
                if (!window.atEnd) needsMore = true;
                return made(TokenKind::Comment, end);
            }
            if (spliced) {
                needsMore = true;
                return made(TokenKind::Comment, end);
            }
        }
        if (!spliced) return made(TokenKind::Comment, end);
        spansLines = true;
        q = end + 1;
        if (*end == '\n' && q < window.limit && *q == '\r') {
            ++q;
        } else if (*end == '\r') {
            // "\r\n" is one line end; the limit's newline may be a sentinel.
            if (q == window.limit && !window.limitIsText) {
                if (!window.atEnd) {
                    needsMore = true;
                    return made(TokenKind::Comment, end);
                }
            } else if (*q == '\n') {
                ++q;
            }
        }
        if (q > window.limit) {
            needsMore = true;
            return made(TokenKind::Comment, end);
        }
    }
}

template <bool Cpp> Lexed Reader<Cpp>::punctuator(Char c) {
    const auto one = [&] { return made(TokenKind::Punctuator, c.next); };
    const Char n = at(c.next);
    const auto two = [&] { return made(TokenKind::Punctuator, n.next); };
    switch (c.c) {
    case '(': case ')': case '[': case ']': case '{': case '}': case ';': case ',': case '?': case '~': return one();
    case '+': return n.c == '+' || n.c == '=' ? two() : one();
    case '-':
        if (n.c == '>') {
            const Char m = at(n.next);
            if (Cpp && m.c == '*') return made(TokenKind::Punctuator, m.next);
            return two();
        }
        return n.c == '-' || n.c == '=' ? two() : one();
    case '&': return n.c == '&' || n.c == '=' ? two() : one();
    case '|': return n.c == '|' || n.c == '=' ? two() : one();
    case '*': case '^': case '!': case '=': return n.c == '=' ? two() : one();
    case '#': return n.c == '#' ? two() : one();
    case ':': return n.c == '>' || (Cpp && n.c == ':') ? two() : one();
    case '%':
        if (n.c == '=' || n.c == '>') return two();
        if (n.c == ':') {
            const Char m = at(n.next);
            if (m.c == '%') {
                const Char k = at(m.next);
                if (k.c == ':') return made(TokenKind::Punctuator, k.next);
            }
            return two();
        }
        return one();
    case '<': {
        if (n.c == '<') {
            const Char m = at(n.next);
            return m.c == '=' ? made(TokenKind::Punctuator, m.next) : two();
        }
        if (n.c == '=') {
            const Char m = at(n.next);
            if (Cpp && m.c == '>') return made(TokenKind::Punctuator, m.next);
            return two();
        }
        if (n.c == '%') return two();
        if (n.c == ':') {
            if constexpr (Cpp) {
                // "<::" is '<' and "::", unless a ':' or '>' follows.
                const Char m = at(n.next);
                if (m.c == ':') {
                    const Char k = at(m.next);
                    if (k.c != ':' && k.c != '>') return one();
                }
            }
            return two();
        }
        return one();
    }
    case '>': {
        if (n.c == '>') {
            const Char m = at(n.next);
            return m.c == '=' ? made(TokenKind::Punctuator, m.next) : two();
        }
        return n.c == '=' ? two() : one();
    }
    default:
        // '@', '`', control bytes: no rule takes them.
        return made(TokenKind::Other, c.next);
    }
}

} // namespace

template <bool Cpp> Lexed lex(const Window& window, const char* first) { return Reader<Cpp>(window, first).run(); }

template Lexed lex<false>(const Window&, const char*);
template Lexed lex<true>(const Window&, const char*);

const char* pastSplices(const Window& window, const char* p, bool& spansLines) {
    // Whether more bytes may follow the window's: then what lies past it is
    // not known yet.
    const bool more = window.limitIsText || !window.atEnd;
    const char* q = p;
    for (;;) {
        if (q == window.limit) return !window.limitIsText && more ? nullptr : q;
        if (*q != '\\') return isBlank(*q) || *q == '\n' ? q : p;
        const char* r = q + 1;
        while (r < window.limit && isSpliceBlank(*r)) ++r;
        // The splice's newline at the limit: what follows it is the next window's.
        if (r == window.limit) return more ? nullptr : p;
        if (*r == '\r') {
            ++r;
            if (r == window.limit) return more ? nullptr : r;
            if (*r == '\n') ++r;
        } else if (*r == '\n') {
            ++r;
            if (r < window.limit && *r == '\r') ++r;
        } else {
            return p;
        }
        spansLines = true;
        q = r;
    }
}

} // namespace karvelo::detail::c_family
