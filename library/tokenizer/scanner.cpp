#include <karvelo/detail/scanner.h>

#include <karvelo/detail/source_reader.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string>

namespace karvelo::detail {

#if defined(KARVELO_WIDE_BLOCKS)

bool byte_scan::wide::usable() {
    static const bool answer = [] {
        const char* off = std::getenv("KARVELO_NO_AVX2");
        if (off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0) return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    }();
    return answer;
}

#endif

namespace {

// The comment loop the processor runs best, as wideBlocks chose it.
byte_scan::BodyRun commentBody(bool wideBlocks, const char* p, const char* limit) {
#if defined(KARVELO_WIDE_BLOCKS)
    if (wideBlocks) return byte_scan::wide::skipCommentBody(p, limit);
#else
    (void)wideBlocks;
#endif
    return byte_scan::skipCommentBody(p, limit);
}

bool wideBlocksUsable() {
#if defined(KARVELO_WIDE_BLOCKS)
    return byte_scan::wide::usable();
#else
    return false;
#endif
}

} // namespace

Scanner::Scanner(SourceReader& reader) : reader(reader), wideBlocks(wideBlocksUsable()) { restart(); }

Scanner::Scanner(SourceReader& reader, const Settings& settings, const ByteRoles& roles)
    : byteRoles(roles), reader(reader), returnComments(settings.returnComments), keepBlanks(settings.blanks), language(settings.language),
      wideBlocks(wideBlocksUsable()) {
    restart();
}

void Scanner::restart() {
    cursor = reader.begin();
    followWindow();
    droppingAt = textFirst;
    line = 1;
    lastNewline = origin - 1; // as if a newline stood before the text
    braces = 0;
    ended = false;
    endToken = Token{};
    failure.clear();
}

void Scanner::resume(const LineState& from) {
    line = from.resumeAt.line;
    // The column counts from the last newline's address.
    lastNewline = origin + static_cast<std::uintptr_t>(from.resumeAt.offset) - static_cast<std::uintptr_t>(from.resumeAt.column);
    braces = from.braceDepth;
    droppingAt = from.dropping ? cursor : nullptr;
}

void Scanner::setMaxTokenSize(std::size_t bytes) {
    maxTokenSize = bytes == 0 ? static_cast<std::size_t>(-1) : bytes;
    wordBlock = 0;
    reader.setKeepLimit(maxTokenSize);
}

// ---- The window --------------------------------------------------------------

void Scanner::followWindow() {
    const std::uintptr_t newlineOffset = lastNewline - origin;
    limit = reader.limit();
    limitInText = reader.limitInText();
    textFirst = reader.textStart();
    origin = reader.originAddress();
    lastNewline = origin + newlineOffset;
    textShift = reader.textShift();
    wordBlock = 0;
    droppingAt = nullptr;
}

// `at` stands on the limit: refills, keeping the bytes from `keep` on. A
// token that already exceeds the size limit is not kept growing.
Scanner::Refilled Scanner::refill(Cursor keep, Cursor at, bool keepsToken, bool lookingAhead) {
    assert(atLimit(at));
    if (reader.finished()) return {keep, at, false};
    const auto tokenSoFar = static_cast<std::size_t>(at - keep) - (lookingAhead ? 1 : 0);
    if (keepsToken && tokenSoFar > maxTokenSize) return {keep, at, false};
    const auto distance = at - keep;
    keep = reader.refill(keep);
    followWindow();
    at = keep + distance;
    return {keep, at, !atLimit(at)};
}

Scanner::Ahead Scanner::aheadPastLimit(Cursor keep, Cursor at, bool keepsToken) {
    const auto distance = at - keep;
    const Refilled refilled = refill(keep, at + 1, keepsToken, true);
    return {refilled.keep, refilled.keep + distance, refilled.more ? *refilled.at : '\0'};
}

// ---- Ends --------------------------------------------------------------------

Token Scanner::finish(Cursor p) {
    ended = true;
    endToken = Token{TokenKind::End, {}, at(p), at(p), true};
    return endToken;
}

// The scan ends where the token began, which is not returned.
Token Scanner::stopTooLong(std::int64_t offset, std::int64_t beginLine, std::int64_t beginColumn, Cursor& p) {
    failure = "token at " + std::to_string(beginLine) + ":" + std::to_string(beginColumn) + " longer than " +
              std::to_string(maxTokenSize) + " bytes";
    const Position begin{offset, beginLine, beginColumn};
    p = limit;
    ended = true;
    endToken = Token{TokenKind::End, {}, begin, begin, true};
    return endToken;
}

// ---- Collectors --------------------------------------------------------------

Token Scanner::word(Cursor start, Cursor q, Cursor& p) {
    for (;;) {
        // Word characters are a fixed class unless the caller made some
        // special; then the role table decides. (A byte check before the
        // block loop, for one-byte words, measured slower over real code.)
        if (byteRoles.plainWords()) q = byte_scan::skipWordChars(q);
        else
            while (roleOf(*q) == Role::Word) ++q;
        if (!textGoesOn(q)) break;
        if (!moreBytes(start, q, true)) break;
    }
    return emit(TokenKind::Word, start, q, at(start), p);
}

// From `q` on, the run takes operator bytes. It stops before a comment or a
// literal that it runs into: a '/' or a quote that no backslash precedes.
Token Scanner::operatorRun(Cursor start, Cursor q, Cursor& p) {
    for (;;) {
        const Role role = roleOf(*q);
        if (role == Role::Operator) {
            ++q;
        } else if (role == Role::Brace) {
            braces += ByteRoles::braceCount(*q++);
        } else if (role == Role::Slash) {
            if (q[-1] != '\\') {
                const char after = byteAfter(start, q, true);
                if (after == '*' || after == '/') break;
            }
            ++q;
        } else if (role == Role::Quote) {
            if (q[-1] != '\\') break;
            ++q;
        } else if (textGoesOn(q)) {
            if (!moreBytes(start, q, true)) break;
        } else {
            break;
        }
    }
    return emit(TokenKind::Operator, start, q, at(start), p);
}

Token Scanner::quote(Cursor first, bool isSpecial, Cursor& p) {
    if (byteBefore(first) == '\\') {
        if (isSpecial) return lone(TokenKind::Special, first, p);
        return operatorRun(first, first + 1, p);
    }
    // Most literals close on their own line inside the window: they are
    // done here, in a frame small enough to cost little. The rest go on in
    // longLiteral(), from where the first run of the body stopped.
    const byte_scan::BodyRun run = byte_scan::skipLiteralBody(first + 1, limit, *first);
    if (closesOnItsLine(first, run)) [[likely]]
        return emit(TokenKind::Literal, first, run.stop + 1, at(first), p);
    return longLiteral(first, run, p);
}

// A '/' first in a token opens a comment before a '*' or a '/', unless a
// backslash precedes it. Otherwise it is a special token, or it begins an
// operator run.
Token Scanner::slash(Cursor first, bool isSpecial, Cursor& p) {
    if (byteBefore(first) != '\\') {
        const char after = byteAfter(first, first, true);
        if (after == '*') return blockComment(first, p);
        if (after == '/') return lineComment(first, p);
    }
    if (isSpecial) return lone(TokenKind::Special, first, p);
    return operatorRun(first, first + 1, p);
}

// From the opening '/' through the first "*/" whose '*' follows no backslash;
// the opening '*' may close it ("/*/"). A skipped comment is not kept whole:
// its bytes may leave the window as it is read.
Token Scanner::blockComment(Cursor first, Cursor& p) {
    const Position begin = at(first);
    Cursor start = first;
    Cursor q = first + 1;
    bool complete = false;
    for (;;) {
        const byte_scan::BodyRun run = commentBody(wideBlocks, q, limit);
        countNewlines(run);
        q = run.stop;
        if (atLimit(q)) {
            if (!(keepsComments() ? moreBytes(start, q, true) : moreBytes(q, q, false))) break;
            continue;
        }
        if (q[-1] != '\\' && (keepsComments() ? byteAfter(start, q, true) : byteAfter(q, q, false)) == '/') {
            q += 2;
            complete = true;
            break;
        }
        ++q;
    }
    if (!keepsComments()) {
        p = q;
        return Token{};
    }
    const Token made = emit(TokenKind::Comment, start, q, begin, p, complete);
    return keptComment(made, p);
}

// From the opening '/' up to the first newline that follows no backslash,
// which stays unread.
Token Scanner::lineComment(Cursor first, Cursor& p) {
    const Position begin = at(first);
    Cursor start = first;
    Cursor q = first + 2;
    for (;;) {
        // The limit's newline bounds the search.
        q = static_cast<Cursor>(std::memchr(q, '\n', static_cast<std::size_t>(limit - q) + 1));
        if (atLimit(q) && !(limitInText && q[-1] != '\\')) {
            if (!(keepsComments() ? moreBytes(start, q, true) : moreBytes(q, q, false))) break;
            continue;
        }
        if (q[-1] != '\\') break;
        countNewline(q++);
    }
    if (!keepsComments()) {
        p = q;
        return Token{};
    }
    const Token made = emit(TokenKind::Comment, start, q, begin, p);
    return keptComment(made, p);
}

Token Scanner::blankRun(Cursor first, bool dropping, Cursor& p) {
    const Position begin = at(first);
    Cursor start = first;
    Cursor q = first;
    for (;;) {
        q = byte_scan::skipBlanks(q);
        if (*q != '\n') break;
        if (atLimit(q)) {
            if (!moreBytes(start, q, true)) break;
            continue;
        }
        if (roleOf(*q) == Role::SpecialNewline && !dropping) break;
        countNewline(q++);
        dropping = true;
        break;
    }
    const Token made = emit(TokenKind::Blank, start, q, begin, p);
    if (dropping && !ended) droppingAt = p;
    return made;
}

// ---- C and C++ ----------------------------------------------------------------

void Scanner::countNewlinesIn(Cursor from, Cursor to) {
    for (;;) {
        const auto* newline = static_cast<Cursor>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
        if (newline == nullptr) return;
        countNewline(newline);
        from = newline + 1;
    }
}

Token Scanner::languageNext(Cursor first, Cursor& p) {
    p = first;
    if (language == Settings::Language::Cpp)
        return keepBlanks ? languageStep<true, true>(p, ReturnToken{}) : languageStep<true, false>(p, ReturnToken{});
    return keepBlanks ? languageStep<false, true>(p, ReturnToken{}) : languageStep<false, false>(p, ReturnToken{});
}

Token Scanner::languageBlankRun(Cursor first, Cursor& p) {
    const Position begin = at(first);
    Cursor start = first;
    Cursor q = first;
    for (;;) {
        while (c_family::isBlank(*q)) ++q;
        if (*q != '\n') break;
        if (atLimit(q)) {
            if (!moreBytes(start, q, true)) break;
            continue;
        }
        countNewline(q++);
        break;
    }
    return emit(TokenKind::Blank, start, q, begin, p);
}

namespace {

// The bytes from `first` to `end` with their line splices taken out.
std::string spelledWithoutSplices(const char* first, const char* end) {
    std::string spelled;
    for (const char* q = first; q < end; ++q) {
        if (*q != '\\') {
            spelled += *q;
            continue;
        }
        // A backslash in an identifier is a splice's or a universal name's.
        const char* r = q + 1;
        while (r < end && c_family::isSpliceBlank(*r)) ++r;
        if (r < end && (*r == '\n' || *r == '\r')) {
            if (*r == '\r' && r + 1 < end && r[1] == '\n') ++r;
            q = r;
        } else {
            spelled += *q;
        }
    }
    return spelled;
}

bool hasBackslash(const char* first, const char* end) {
    return std::memchr(first, '\\', static_cast<std::size_t>(end - first)) != nullptr;
}

// Whether the identifier from `first` to `end` spells a keyword once its line
// splices are taken out.
bool isKeywordSpelled(const char* first, const char* end, bool cpp) {
    const auto keyword = [cpp](const char* s, std::size_t n) {
        return cpp ? c_family::isKeyword<true>(s, n) : c_family::isKeyword<false>(s, n);
    };
    if (!hasBackslash(first, end)) return keyword(first, static_cast<std::size_t>(end - first));
    const std::string spelled = spelledWithoutSplices(first, end);
    return keyword(spelled.data(), spelled.size());
}

// What a punctuator from `first` to `end` does to the brace depth: '{' and
// "<%" open, '}' and "%>" close, line splices anywhere in them.
int braceChangeOf(const char* first, const char* end) {
    const auto change = [](std::string_view spelled) {
        if (spelled == "{" || spelled == "<%") return 1;
        if (spelled == "}" || spelled == "%>") return -1;
        return 0;
    };
    const auto size = static_cast<std::size_t>(end - first);
    if (!hasBackslash(first, end)) return size <= 2 ? change(std::string_view(first, size)) : 0;
    return change(spelledWithoutSplices(first, end));
}

} // namespace

// A token whose end the window hides is read again from its start once the
// window holds more of it: tokens are short beside a window, so that is rare.
Token Scanner::languageTokenIn(Cursor first, Cursor& p, bool cpp) {
    for (;;) {
        // clang takes a UTF-8 byte order mark at the text's start for
        // whitespace.
        if (first == textFirst && static_cast<unsigned char>(*first) == 0xEF) {
            if (limit - first < 3 && !reader.finished()) {
                const Refilled refilled = refill(first, limit, true);
                if (!refilled.more && !reader.finished()) return stopTooLong(offsetOf(first), line, columnOf(first), p);
                first = refilled.keep;
                continue;
            }
            if (limit - first >= 3 && first[1] == '\xBB' && first[2] == '\xBF') {
                if (keepBlanks) return emit(TokenKind::Blank, first, first + 3, at(first), p);
                p = first + 3;
                return Token{};
            }
        }
        const c_family::Window window{limit, limitInText, reader.finished()};
        bool spansLines = false;
        const Cursor past = *first == '\\' ? c_family::pastSplices(window, first, spansLines) : first;
        c_family::Lexed lexed{};
        if (past != nullptr && past == first)
            lexed = cpp ? c_family::lex<true>(window, first) : c_family::lex<false>(window, first);
        if (past == nullptr || (past == first && lexed.needsMore)) {
            const Refilled refilled = refill(first, limit, true);
            if (!refilled.more && !reader.finished()) return stopTooLong(offsetOf(first), line, columnOf(first), p);
            first = refilled.keep;
            continue;
        }
        if (past != first) {
            // Splices before whitespace are whitespace.
            const Position begin = at(first);
            countNewlinesIn(first, past);
            if (keepBlanks) return emit(TokenKind::Blank, first, past, begin, p);
            p = past;
            return Token{};
        }
        if (lexed.kind == TokenKind::Comment && !keepsComments()) {
            if (lexed.spansLines) countNewlinesIn(first, lexed.end);
            p = lexed.end;
            return Token{};
        }
        const Position begin = at(first);
        if (static_cast<std::size_t>(lexed.end - first) > maxTokenSize) [[unlikely]]
            return stopTooLong(begin.offset, begin.line, begin.column, p);
        if (lexed.spansLines) countNewlinesIn(first, lexed.end);
        if (lexed.kind == TokenKind::Identifier && isKeywordSpelled(first, lexed.end, cpp)) lexed.kind = TokenKind::Keyword;
        if (lexed.kind == TokenKind::Punctuator) braces += braceChangeOf(first, lexed.end);
        return emit(lexed.kind, first, lexed.end, begin, p, lexed.complete);
    }
}

Scanner::Cursor Scanner::closingOnItsLine(Cursor p) const {
    if (byteBefore(p) == '\\') return nullptr;
    const byte_scan::BodyRun run = byte_scan::skipLiteralBody(p + 1, limit, *p);
    if (closesOnItsLine(p, run)) [[likely]]
        return run.stop + 1;
    return nullptr;
}

// From the opening delimiter through the first delimiter that follows an even
// number of backslashes: a backslash and the byte after it are taken as a
// pair. Braces inside are not counted; newlines are. `run` is the body's
// first run, from just after the opening delimiter, not yet counted; each
// turn of the loop takes the next.
Token Scanner::longLiteral(Cursor first, byte_scan::BodyRun run, Cursor& p) {
    const Position begin = at(first);
    const char delimiter = *first;
    Cursor start = first;
    Cursor q = first + 1;
    bool complete = false;
    for (;; run = byte_scan::skipLiteralBody(q, limit, delimiter)) {
        countNewlines(run);
        q = run.stop;
        if (atLimit(q)) {
            if (!moreBytes(start, q, true)) break;
            continue;
        }
        if (*q++ == delimiter) {
            complete = true;
            break;
        }
        // A backslash just before the limit: the byte after it, whatever it
        // is, is content.
        if (atLimit(q)) {
            if (!moreBytes(start, q, true)) break;
        }
        if (*q == '\n') countNewline(q);
        ++q;
    }
    return emit(TokenKind::Literal, start, q, begin, p, complete);
}

} // namespace karvelo::detail
