#include "scanner.h"

#include "byte_scan.h"

#include <array>
#include <cassert>

namespace karvelo {

namespace {

// Bytes at which the loop through a comment or a literal must look closer.
using StopSet = std::array<bool, 256>;
constexpr StopSet stopsAt(std::string_view bytes) {
    StopSet stops{};
    for (char c : bytes) stops[static_cast<unsigned char>(c)] = true;
    return stops;
}
constexpr StopSet kBlockCommentStops = stopsAt("*\n");
constexpr StopSet kDoubleQuoteStops = stopsAt("\"\\\n");
constexpr StopSet kSingleQuoteStops = stopsAt("'\\\n");

const char* skipTo(const StopSet& stops, const char* p) {
    while (!stops[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

} // namespace

Scanner::Scanner(const ByteRoles& roles, SourceReader& reader) : roles(roles), roleTable(roles.table()), reader(reader) {
    restart();
}

void Scanner::restart() {
    cursor = reader.begin();
    limit = reader.limit();
    lines = lineStart = braces = 0;
    dropping = true;
    ended = false;
    endToken = Token{};
    failure.clear();
}

void Scanner::setMaxTokenSize(std::size_t bytes) {
    maxTokenSize = bytes == 0 ? static_cast<std::size_t>(-1) : bytes;
    reader.setKeepLimit(maxTokenSize);
}

// ---- The window --------------------------------------------------------------

// `at` stands on the limit: refills, keeping the bytes from `keep` on, and
// moves both pointers with the bytes. Answers whether there is a byte at
// `at` now. A token that already exceeds the size limit is not kept growing.
bool Scanner::more(Cursor& keep, Cursor& at, bool keepsToken) {
    assert(at == limit);
    if (reader.finished()) return false;
    if (keepsToken && static_cast<std::size_t>(at - keep) > maxTokenSize) return false;
    const auto distance = at - keep;
    keep = reader.refill(keep);
    at = keep + distance;
    limit = reader.limit();
    return at != limit;
}

// The byte after `at`, read ahead across the limit if need be; NUL, which
// opens and closes nothing, when the text ends at `at`.
char Scanner::byteAfter(Cursor& keep, Cursor& at, bool keepsToken) {
    Cursor after = at + 1;
    if (after != limit) return *after;
    const auto distance = at - keep;
    if (!more(keep, after, keepsToken)) return '\0';
    at = keep + distance;
    return *after;
}

// ---- Tokens ------------------------------------------------------------------

void Scanner::emit(Token& token, TokenKind kind, Cursor start, Cursor end, const Position& begin, bool complete) {
    const auto size = static_cast<std::size_t>(end - start);
    if (size > maxTokenSize) return stopTooLong(token, begin);
    token.kind = kind;
    token.text = {start, size};
    token.begin = begin;
    token.end = at(end);
    token.complete = complete;
    cursor = end;
    dropping = false;
}

void Scanner::finish(Token& token, Cursor p) {
    cursor = p;
    ended = true;
    endToken = Token{TokenKind::End, {}, at(p), at(p), true};
    token = endToken;
}

void Scanner::stopTooLong(Token& token, const Position& begin) {
    failure = "token at " + std::to_string(begin.line) + ":" + std::to_string(begin.column) + " longer than " +
              std::to_string(maxTokenSize) + " bytes";
    ended = true;
    endToken = Token{TokenKind::End, {}, begin, begin, true};
    token = endToken;
}

// One dispatch on the first byte at a token boundary. Blanks are skipped on
// the way; newlines that are not tokens are counted and dropped here, and so
// are skipped comments: the loop goes on until a token is written.
void Scanner::next(Token& token) {
    if (ended) {
        token = endToken;
        return;
    }
    Cursor p = cursor;
    for (;;) {
        Role role = roleOf(*p);
        while (role == Role::Blank) role = roleOf(*++p);
        switch (role) {
        case Role::Word: return word(token, p);
        case Role::Operator: return operatorRun(token, p, p + 1);
        case Role::Brace:
            braces += ByteRoles::braceChange(*p);
            return operatorRun(token, p, p + 1);
        case Role::Special: return special(token, p);
        case Role::SpecialNewline:
            if (p != limit && !dropping) return newline(token, p);
            [[fallthrough]];
        case Role::Newline:
            if (p == limit) {
                if (!more(p, p, false)) return finish(token, p);
                continue;
            }
            countNewline(p++);
            dropping = true;
            continue;
        case Role::SpecialSlash:
            if (!dropping) return special(token, p);
            if (slash(token, p, true)) return;
            continue;
        case Role::Slash:
            if (slash(token, p, false)) return;
            continue;
        case Role::SpecialQuote:
            if (!dropping) return special(token, p);
            return quote(token, p, true);
        case Role::Quote: return quote(token, p, false);
        case Role::Blank: break;
        }
    }
}

void Scanner::special(Token& token, Cursor p) {
    braces += ByteRoles::braceChange(*p);
    emit(token, TokenKind::Special, p, p + 1, at(p));
}

void Scanner::newline(Token& token, Cursor p) {
    const Position begin = at(p);
    countNewline(p);
    emit(token, TokenKind::Newline, p, p + 1, begin);
}

void Scanner::word(Token& token, Cursor p) {
    Cursor start = p;
    Cursor q = p + 1;
    for (;;) {
        // Word characters are a fixed class unless the caller made some
        // special; then the role table decides.
        if (roles.plainWords()) q = byte_scan::skipWordChars(q);
        else
            while (roleOf(*q) == Role::Word) ++q;
        if (q != limit || !more(start, q, true)) break;
    }
    emit(token, TokenKind::Word, start, q, at(start));
}

// From `q` on, the run takes operator bytes. It stops before a comment or a
// literal that it runs into: a '/' or a quote that no backslash precedes.
void Scanner::operatorRun(Token& token, Cursor start, Cursor q) {
    for (;;) {
        const Role role = roleOf(*q);
        if (role == Role::Operator) {
            ++q;
        } else if (role == Role::Brace) {
            braces += ByteRoles::braceChange(*q++);
        } else if (role == Role::Slash) {
            if (q[-1] != '\\') {
                const char after = byteAfter(start, q, true);
                if (after == '*' || after == '/') break;
            }
            ++q;
        } else if (role == Role::Quote) {
            if (q[-1] != '\\') break;
            ++q;
        } else if (q != limit || !more(start, q, true)) {
            break;
        }
    }
    emit(token, TokenKind::Operator, start, q, at(start));
}

// A '/' first in a token opens a comment before a '*' or a '/', unless a
// backslash precedes it. Otherwise it is a special token, or it begins an
// operator run.
bool Scanner::slash(Token& token, Cursor& p, bool isSpecial) {
    if (byteBefore(p) != '\\') {
        const char after = byteAfter(p, p, true);
        if (after == '*') return blockComment(token, p);
        if (after == '/') return lineComment(token, p);
    }
    if (isSpecial) special(token, p);
    else operatorRun(token, p, p + 1);
    return true;
}

// From the opening '/' through the first "*/" whose '*' follows no backslash;
// the opening '*' may close it ("/*/"). A skipped comment is not kept whole.
bool Scanner::blockComment(Token& token, Cursor& p) {
    const Position begin = at(p);
    Cursor start = p;
    Cursor q = p + 1;
    bool complete = false;
    for (;;) {
        q = skipTo(kBlockCommentStops, q);
        if (*q == '\n') {
            if (q != limit) countNewline(q++);
            else if (!(returnComments ? more(start, q, true) : more(q, q, false))) break;
            continue;
        }
        if (q[-1] != '\\' && (returnComments ? byteAfter(start, q, true) : byteAfter(q, q, false)) == '/') {
            q += 2;
            complete = true;
            break;
        }
        ++q;
    }
    if (returnComments) {
        emit(token, TokenKind::Comment, start, q, begin, complete);
        return true;
    }
    p = q;
    dropping = true;
    return false;
}

// From the opening '/' up to the first newline that follows no backslash,
// which stays unread.
bool Scanner::lineComment(Token& token, Cursor& p) {
    const Position begin = at(p);
    Cursor start = p;
    Cursor q = p + 2;
    for (;;) {
        while (*q != '\n') ++q;
        if (q == limit) {
            if (!(returnComments ? more(start, q, true) : more(q, q, false))) break;
            continue;
        }
        if (q[-1] != '\\') break;
        countNewline(q++);
    }
    if (returnComments) {
        emit(token, TokenKind::Comment, start, q, begin);
        return true;
    }
    p = q;
    dropping = true;
    return false;
}

// A quote first in a token opens a literal unless a backslash precedes it.
void Scanner::quote(Token& token, Cursor p, bool isSpecial) {
    if (byteBefore(p) != '\\') return literal(token, p);
    if (isSpecial) return special(token, p);
    operatorRun(token, p, p + 1);
}

// From the opening delimiter through the first delimiter that follows an even
// number of backslashes: a backslash and the byte after it are taken as a
// pair. Braces inside are not counted; newlines are.
void Scanner::literal(Token& token, Cursor p) {
    const Position begin = at(p);
    const char delimiter = *p;
    const StopSet& stops = delimiter == '"' ? kDoubleQuoteStops : kSingleQuoteStops;
    Cursor start = p;
    Cursor q = p + 1;
    bool complete = false;
    for (;;) {
        q = skipTo(stops, q);
        const char c = *q;
        if (c == '\n') {
            if (q != limit) countNewline(q++);
            else if (!more(start, q, true)) break;
            continue;
        }
        ++q;
        if (c == delimiter) {
            complete = true;
            break;
        }
        if (q == limit && !more(start, q, true)) break;
        if (*q == '\n') countNewline(q);
        ++q;
    }
    emit(token, TokenKind::Literal, start, q, begin, complete);
}

} // namespace karvelo
