#pragma once

#include "byte_roles.h"
#include "byte_scan.h"
#include "c_family.h"

#include <karvelo/line_state.h>
#include <karvelo/settings.h>
#include <karvelo/token.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// The caller's next() is the dispatch, whatever the compiler's inlining
// budget says of its size.
#if defined(__GNUC__)
#define KARVELO_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define KARVELO_ALWAYS_INLINE __forceinline
#else
#define KARVELO_ALWAYS_INLINE inline
#endif

// The same for a lambda, written after its parameter list.
#if defined(__GNUC__)
#define KARVELO_INLINE_LAMBDA __attribute__((always_inline))
#else
#define KARVELO_INLINE_LAMBDA
#endif

#if defined(__GNUC__)
#define KARVELO_UNREACHABLE() __builtin_unreachable()
#elif defined(_MSC_VER)
#define KARVELO_UNREACHABLE() __assume(false)
#else
#define KARVELO_UNREACHABLE() ((void)0)
#endif

namespace karvelo::detail {

class SourceReader;

// Turns the bytes of a reader's window into tokens, by the roles its settings
// give them. The scanner is the only one that moves through the text: the
// cursor, the line and brace counts and the state between tokens are its own.
// Where a loop meets the window's limit it asks the reader for more, keeping
// the token being read, and goes on from where the bytes now are.
//
// step() is the whole dispatch, inline, so that the caller's next() holds it
// and jumps straight to the collector of the token's kind.
class Scanner {
public:
    explicit Scanner(SourceReader& reader);
    // Set up with the roles of `settings` already built, which spares
    // building the default ones first.
    Scanner(SourceReader& reader, const Settings& settings, const ByteRoles& roles);

    // The settings in effect from the next token on.
    void configure(const Settings& settings) {
        byteRoles.configure(settings);
        returnComments = settings.returnComments;
        keepBlanks = settings.blanks;
        language = settings.language;
        wordBlock = 0;
    }
    const ByteRoles& roles() const { return byteRoles; }

    // From the start of the reader's source: counts at zero, no error.
    void restart();
    // After restart(), from `from`, where the reader's window begins, as if
    // the text before it had been read.
    void resume(const LineState& from);
    // The state where the next token's scan begins.
    LineState state() const { return {at(cursor), braces, cursor == droppingAt}; }

    // The next token; End from the end of the text on. Once the scan has
    // ended, the cursor stays on the limit, whose newline leads to the end.
    KARVELO_ALWAYS_INLINE Token next() {
        Cursor p = cursor;
        Token token = step<true>(p, ReturnToken{});
        cursor = p;
        return token;
    }

    // Gives `sink` each token up to the end, or until it answers false: the
    // loop of next(), with the cursor kept in a register between tokens
    // rather than in the scanner, where each token would wait for the last
    // one's store. Answers whether the sink stopped the scan.
    // The language is chosen here, once for the scan: each has its own
    // step inline in the loop.
    template <class Sink> KARVELO_ALWAYS_INLINE bool run(Sink&& sink) {
        switch (language) {
        case Settings::Language::C: return keepBlanks ? runIn<false, true>(sink) : runIn<false, false>(sink);
        case Settings::Language::Cpp: return keepBlanks ? runIn<true, true>(sink) : runIn<true, false>(sink);
        case Settings::Language::Generic: break;
        }
        enum class Then { Next, Stop, End };
        Cursor p = cursor;
        for (;;) {
            const Then then = step<false>(p, [&sink](const Token& token) KARVELO_INLINE_LAMBDA {
                if (token.kind == TokenKind::End) return Then::End;
                return sink(token) ? Then::Next : Then::Stop;
            });
            if (then == Then::Next) continue;
            cursor = p;
            return then == Then::Stop;
        }
    }

    void setMaxTokenSize(std::size_t bytes);

    // Where the bytes read so far end: after a failed read, the first byte
    // it did not give.
    Position readTo() const { return at(limit); }

    std::int64_t lineCount() const { return line - 1; }
    std::int64_t braceDepth() const { return braces; }
    // Empty, or why the scan stopped before the end of the text.
    const std::string& error() const { return failure; }

private:
    using Cursor = const char*;

    // run() in C (false) or C++ (true), keeping blanks or not: a function
    // of its own, with the sink inline in its loop, so that the generic
    // loop beside it in run() keeps its registers and layout (inline, it
    // cost the generic scan() two instructions a token).
#if defined(__GNUC__)
    template <bool Cpp, bool Kept, class Sink> [[gnu::noinline]] bool runIn(Sink& sink) {
#else
    template <bool Cpp, bool Kept, class Sink> bool runIn(Sink& sink) {
#endif
        enum class Then { Next, Stop, End };
        Cursor p = cursor;
        for (;;) {
            const Then then = languageStep<Cpp, Kept>(p, [&sink](const Token& token) KARVELO_INLINE_LAMBDA {
                if (token.kind == TokenKind::End) return Then::End;
                return sink(token) ? Then::Next : Then::Stop;
            });
            if (then == Then::Next) continue;
            cursor = p;
            return then == Then::Stop;
        }
    }

    // Where the bytes from `keep` on, and `at` with them, stand after a
    // refill, and whether there is a byte at `at` now.
    struct Refilled {
        Cursor keep;
        Cursor at;
        bool more;
    };
    // The byte after `at`, and where `keep` and `at` stand after reading
    // ahead for it; NUL, which opens and closes nothing, past the text's end.
    struct Ahead {
        Cursor keep;
        Cursor at;
        char byte;
    };

    Role roleOf(char c) const { return byteRoles[c]; }
    // The byte before a token's first, or NUL before the text's first.
    char byteBefore(Cursor p) const { return p == textFirst ? '\0' : p[-1]; }
    // The bytes kept from `keep` up to `at` are the token's so far, or, when
    // `lookingAhead`, those and a byte looked at to see whether it ends.
    Refilled refill(Cursor keep, Cursor at, bool keepsToken, bool lookingAhead = false);
    Ahead ahead(Cursor keep, Cursor at, bool keepsToken) {
        if (!textGoesOn(at + 1)) return {keep, at, at[1]};
        return aheadPastLimit(keep, at, keepsToken);
    }
    Ahead aheadPastLimit(Cursor keep, Cursor at, bool keepsToken);
    // The two calls above for a collector's cursors, which move with the
    // bytes. Inline, so that the cursors stay in registers.
    bool moreBytes(Cursor& keep, Cursor& at, bool keepsToken) {
        const Refilled refilled = refill(keep, at, keepsToken);
        keep = refilled.keep;
        at = refilled.at;
        return refilled.more;
    }
    char byteAfter(Cursor& keep, Cursor& at, bool keepsToken) {
        const Ahead after = ahead(keep, at, keepsToken);
        keep = after.keep;
        at = after.at;
        return after.byte;
    }
    void followWindow();

    // Offsets count from the text's start; columns from the last newline,
    // whose address (as if the window had always been where it is) is kept.
    Position at(Cursor p) const { return {offsetOf(p), line, columnOf(p)}; }
    std::int64_t offsetOf(Cursor p) const { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p) - origin); }
    std::int64_t columnOf(Cursor p) const {
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p) - lastNewline);
    }
    void countNewline(Cursor p) {
        ++line;
        lastNewline = reinterpret_cast<std::uintptr_t>(p);
    }
    void countNewlines(const byte_scan::BodyRun& run) {
        if (run.newlines == 0) return;
        line += static_cast<std::int64_t>(run.newlines);
        lastNewline = reinterpret_cast<std::uintptr_t>(run.lastNewline);
    }

    // Where the token's bytes lie in the text the caller sees: the window's
    // own, or, for text in memory whose tail the reader copied, the caller's.
    Cursor inText(Cursor p) const { return reinterpret_cast<Cursor>(reinterpret_cast<std::uintptr_t>(p) + textShift); }

    // The collectors below each take `p`, the step's cursor, and leave it
    // just past what they read: there is no other cursor while a step runs.
    Token emit(TokenKind kind, Cursor start, Cursor end, const Position& begin, Cursor& p, bool complete = true) {
        const auto size = static_cast<std::size_t>(end - start);
        if (size > maxTokenSize) [[unlikely]]
            return stopTooLong(begin.offset, begin.line, begin.column, p);
        p = end;
        return Token{kind, {inText(start), size}, begin, at(end), complete};
    }
    Token finish(Cursor p);
    // The position comes in parts, so that the caller's stays in registers.
    Token stopTooLong(std::int64_t offset, std::int64_t line, std::int64_t column, Cursor& p);

    // Whether `p` stands on the window's limit, whose newline is the
    // reader's sentinel or the first byte of the next window: the one test
    // of it, made where a loop meets a newline.
    bool atLimit(Cursor p) const { return p == limit; }
    // At the limit, whether the bytes go on in the next window: a run that
    // stops at a newline of the text's own ends there.
    bool textGoesOn(Cursor p) const { return atLimit(p) && !limitInText; }

    // One collector per kind of token, each from the token's first byte.
    // A byte is never too long a token.
    Token byteToken(TokenKind kind, Cursor p, const Position& begin) {
        return Token{kind, {inText(p), 1}, begin, at(p + 1), true};
    }
    // A token of the byte at `first`, with `p` moved past it.
    KARVELO_ALWAYS_INLINE Token lone(TokenKind kind, Cursor first, Cursor& p) {
        p = first + 1;
        return byteToken(kind, first, at(first));
    }
    // A token of the bytes from `first` up to `q`, with `p` moved there:
    // emit() written out. Through emit() the compiler builds the begin
    // position before the size check, a further instruction a token on the
    // commonest tokens.
    KARVELO_ALWAYS_INLINE Token madeHere(TokenKind kind, Cursor first, Cursor q, Cursor& p) {
        if (static_cast<std::size_t>(q - first) > maxTokenSize) [[unlikely]]
            return stopTooLong(offsetOf(first), line, columnOf(first), p);
        return madeWithin(kind, first, q, p);
    }
    // The same for a token known to be within the size limit.
    KARVELO_ALWAYS_INLINE Token madeWithin(TokenKind kind, Cursor first, Cursor q, Cursor& p) {
        p = q;
        return Token{kind, {inText(first), static_cast<std::size_t>(q - first)}, at(first), at(q), true};
    }
    // How next() hands on a token: returned.
    struct ReturnToken {
        Token operator()(const Token& made) const { return made; }
    };
    // The token `collect` makes, handed to `deliver`. When the token is
    // returned (next()), it is made in the caller's place: a copy of a token
    // made first elsewhere, field by field, would be read back in loads that
    // each wait for the stores they span (literals' next() took twice as long).
    template <class Deliver, class Collect>
    KARVELO_ALWAYS_INLINE std::invoke_result_t<Deliver&, const Token&> collected(Deliver& deliver, Collect&& collect) {
        if constexpr (std::is_same_v<std::remove_cvref_t<Deliver>, ReturnToken>) {
            return collect();
        } else {
            return deliver(collect());
        }
    }
    // A special newline's token, which begins on its line and ends on the next.
    Token newlineToken(Cursor p) {
        const Position begin = at(p);
        countNewline(p);
        return byteToken(TokenKind::Newline, p, begin);
    }
    // How far the classification of a block takes the word that begins at
    // `first`: up to the first byte of it still to be looked at, which is
    // just past it when that lies before wordBound. A word ended so is
    // shorter than the block, so no longer than the size limit: a limit
    // under the block's size keeps the blocks unused.
    KARVELO_ALWAYS_INLINE Cursor wordReach(Cursor first) {
        auto offset = reinterpret_cast<std::uintptr_t>(first) - wordBlock;
        if (offset >= byte_scan::kStopBlock) [[unlikely]] {
            if (!classifyWords(first)) return first + 1;
            offset = 0;
        }
        // The block's last byte counts as a stop, so a word always has one.
        return first + byte_scan::lowestBit(wordStops >> offset);
    }
    // Classifies the block from `first`, when its bytes are all readable and
    // its words are of plain word characters, none of them special; else
    // puts wordBound at `first`, before any word's end.
    bool classifyWords(Cursor first) {
        constexpr auto kBlock = byte_scan::kStopBlock;
        if (limit - first < static_cast<std::ptrdiff_t>(kBlock - 16) || !byteRoles.plainWords() ||
            maxTokenSize < kBlock) {
            wordBound = first;
            return false;
        }
        wordBlock = reinterpret_cast<std::uintptr_t>(first);
        wordStops = byte_scan::wordStops(first) | std::uint64_t{1} << (kBlock - 1);
        // A word that reaches the block's last byte may go on past it, and
        // one that reaches the limit may go on in the next window.
        wordBound = std::min(limit, first + (kBlock - 1));
        return true;
    }
    // From `q` on, the word that begins at `start` takes word bytes.
    Token word(Cursor start, Cursor q, Cursor& p);
    Token operatorRun(Cursor start, Cursor q, Cursor& p);
    // The literal opened at `first`, unless a backslash precedes it: then a
    // special token or an operator run.
    Token quote(Cursor first, bool isSpecial, Cursor& p);
    // Just past the delimiter that closes the literal opened at `p`, when no
    // backslash precedes `p` and the literal closes before the window's limit
    // and its line's end; else null.
    Cursor closingOnItsLine(Cursor p) const;
    // Whether the first run of the body of the literal opened at `p` ends on
    // its closing delimiter, inside the window and on the opening's line.
    bool closesOnItsLine(Cursor p, const byte_scan::BodyRun& run) const {
        return !atLimit(run.stop) && *run.stop == *p && run.newlines == 0;
    }
    Token longLiteral(Cursor first, byte_scan::BodyRun run, Cursor& p);
    // A '/' first in a token: a comment's token, a special token or an
    // operator run; or, for a comment that is skipped, End with `p` past it
    // (and the scan not ended).
    Token slash(Cursor first, bool isSpecial, Cursor& p);
    Token blockComment(Cursor first, Cursor& p);
    Token lineComment(Cursor first, Cursor& p);
    // Whether a comment is a token: asked for, or kept with the blanks.
    bool keepsComments() const { return returnComments || keepBlanks; }
    // A comment kept only with the blanks leaves whitespace being dropped
    // after it, as a skipped one does.
    Token keptComment(Token made, Cursor p) {
        if (!returnComments && !ended) droppingAt = p;
        return made;
    }
    // The blank token from `first`: blanks, and the first newline the rules
    // drop there (any newline, when whitespace is being dropped), with which
    // it ends. Whitespace is being dropped after it as it was before it, or
    // once it took a newline.
    Token blankRun(Cursor first, bool dropping, Cursor& p);
    // The same in C and C++, where a newline is always whitespace.
    Token languageBlankRun(Cursor first, Cursor& p);
    // The dispatch, from `p`, which it leaves after the token: one switch on
    // the role of a token's first byte, in which what leaves no token
    // (blanks, newlines that are not tokens, skipped comments, the limit's
    // refill) loops back to the switch. The token goes to `deliver` where it
    // is made, whose answer step() returns: each branch has a token of its
    // own, which the compiler can keep in registers, or leave unmade where
    // the caller reads only a part of it.
    // `Languages`: whether the roles may be C's or C++'s, whose bytes go to
    // their own step; run() takes those apart, so its loop leaves the call out.
    template <bool Languages, class Deliver>
    KARVELO_ALWAYS_INLINE std::invoke_result_t<Deliver&, const Token&> step(Cursor& p, Deliver&& deliver);
    // The step of C (false) or C++ (true): blanks, newlines and skipped
    // comments loop back; identifiers, punctuators, numbers, literals
    // without a prefix and comments are made here when nothing in them
    // needs the full rules (c_family.h's plain* functions tell), the rest
    // in languageToken().
    // `Kept`: blanks and newlines come as Blank tokens.
    template <bool Cpp, bool Kept, class Deliver>
    KARVELO_ALWAYS_INLINE std::invoke_result_t<Deliver&, const Token&> languageStep(Cursor& p, Deliver&& deliver);
    // The token of the language's rules from `first`, with `p` past it; End
    // with the scan not ended for what makes none (a skipped comment, line
    // splices before whitespace).
    template <bool Cpp> Token languageToken(Cursor first, Cursor& p) {
        return languageTokenIn(first, p, Cpp);
    }
    Token languageTokenIn(Cursor first, Cursor& p, bool cpp);
    // next() in C or C++, which the generic step hands every byte.
    Token languageNext(Cursor first, Cursor& p);
    // Counts the newlines from `from` up to `to`.
    void countNewlinesIn(Cursor from, Cursor to);
    // At the limit between tokens: the next window, or the end.
    bool refillBetweenTokens(Cursor& p) { return moreBytes(p, p, false); }

    ByteRoles byteRoles;
    SourceReader& reader;
    Cursor cursor = nullptr;
    Cursor limit = nullptr;
    Cursor textFirst = nullptr; // the text's first byte, while it is in the window
    // The limit's newline is the text's own: a run that stops at it ends
    // there, and stays where it lies in the caller's text.
    bool limitInText = false;
    std::uintptr_t origin = 0;
    std::uintptr_t lastNewline = 0;
    std::uintptr_t textShift = 0; // from the window's bytes to the caller's, modulo 2^N
    // Where the words of the sixty-four bytes from wordBlock end, found at
    // once for all of them (bit i: the byte at wordBlock + i is no word
    // character). A word's end is then a shift and a bit scan, not a loop
    // over its bytes that the next token would wait for. 0 when it may be
    // stale: the window moved, so the bytes at the block's addresses may be
    // others now, or the settings or the size limit changed.
    std::uintptr_t wordBlock = 0;
    std::uint64_t wordStops = 0;
    Cursor wordBound = nullptr; // where a word's end found in the block is no longer sure to be its end

    std::int64_t line = 1;
    std::int64_t braces = 0;
    bool ended = false;
    bool returnComments = false;
    bool keepBlanks = false;
    // Where a step begins with whitespace being dropped, though it has
    // dropped nothing yet: the text's first byte, or, with blanks kept, just
    // past a blank token or a comment that ended while it was. A window's
    // move clears it: by then the step that begins there has read it.
    Cursor droppingAt = nullptr;
    Settings::Language language = Settings::Language::Generic;
    // The bodies of comments go thirty-two bytes at a time.
    bool wideBlocks = false;
    std::size_t maxTokenSize = static_cast<std::size_t>(-1);
    Token endToken;
    std::string failure;
};

// Whitespace is dropped, a special newline included, until a token begins:
// at the start of the text, after a newline that is not special, and after
// a skipped comment; a special '/' or quote then opens a comment or a
// literal. All of that happens inside one step, so whether whitespace is
// being dropped is the step's own: where it began at the text's first byte
// (no token has been made yet), or once it dropped something. Asked only
// of the special bytes that it changes.
template <bool Languages, class Deliver>
KARVELO_ALWAYS_INLINE std::invoke_result_t<Deliver&, const Token&> Scanner::step(Cursor& p, Deliver&& deliver) {
    const Cursor start = p;
    bool dropped = false;
    const auto dropping = [&] { return dropped || start == droppingAt; };
    for (;;) {
        Role role = roleOf(*p);
        if (role == Role::Blank) {
            // One blank between tokens is the common case; a longer run, as
            // indentation is, goes sixteen bytes at a time.
            role = roleOf(*++p);
            if (role == Role::Blank) {
                p = byte_scan::skipBlanks(p + 1);
                role = roleOf(*p);
            }
        }
        const Cursor first = p;
        // Words first, the commonest tokens, by a branch of their own; the
        // rest by one jump through a table on the role, as a generated
        // scanner takes: over real headers that is faster than a chain of
        // tests, whose later tests each take a turn in every token.
        if (role == Role::Word) {
            // A word that ends inside the window is done here: most by the
            // block's classification, a longer one or one near the limit
            // sixteen bytes at a time. One that meets the limit, or a set
            // that makes word characters special, goes on in word().
            const Cursor reach = wordReach(first);
            if (reach < wordBound) [[likely]]
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return madeWithin(TokenKind::Word, first, reach, p); });
            Cursor q = first + 1;
            if (byteRoles.plainWords()) {
                q = byte_scan::skipWordChars(reach);
                if (!atLimit(q)) return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return madeHere(TokenKind::Word, first, q, p); });
            }
            // From where the loop stopped, not from the word's start again.
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return word(first, q, p); });
        }
        switch (role) {
        case Role::Special: return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return lone(TokenKind::Special, first, p); });
        case Role::SpecialBrace:
            braces += ByteRoles::braceCount(*first);
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return lone(TokenKind::Special, first, p); });
        case Role::Operator:
            // Most operator runs are one byte, before a blank, a word or a
            // special character, none of which can be the window's limit.
            if (ByteRoles::endsOperatorRun(roleOf(first[1]))) [[likely]]
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return lone(TokenKind::Operator, first, p); });
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return operatorRun(first, first + 1, p); });
        case Role::Brace:
            braces += ByteRoles::braceCount(*first);
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return operatorRun(first, first + 1, p); });
        case Role::Quote:
            // A literal that closes on its own line inside the window makes
            // its token here, as a word does: out of line, the token would be
            // written twice, once by the collector and once more into the
            // caller's. Only its end is looked for out of line.
            if (const Cursor q = closingOnItsLine(first))
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return madeHere(TokenKind::Literal, first, q, p); });
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return quote(first, false, p); });
        case Role::SpecialQuote:
            if (!dropping()) return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return lone(TokenKind::Special, first, p); });
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return quote(first, true, p); });
        case Role::SpecialNewline:
        case Role::Newline:
            if (atLimit(first)) {
                if (ended) return deliver(endToken);
                // The text's first byte may move with the window.
                dropped = dropping();
                if (!refillBetweenTokens(p)) return deliver(finish(p));
                continue;
            }
            if (role == Role::SpecialNewline && !dropping()) {
                p = first + 1;
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return newlineToken(first); });
            }
            if (keepBlanks) [[unlikely]]
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return blankRun(first, dropping(), p); });
            countNewline(first);
            p = first + 1;
            dropped = true;
            continue;
        case Role::Slash:
        case Role::SpecialSlash: {
            if (role == Role::SpecialSlash && !dropping())
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return lone(TokenKind::Special, first, p); });
            // Out of line, and rare enough that its token is copied once
            // more: a skipped comment gives none and goes on here.
            const Token made = slash(first, role == Role::SpecialSlash, p);
            if (made.kind != TokenKind::End || ended) return deliver(made);
            dropped = true;
            continue;
        }
        case Role::KeptBlank:
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return blankRun(first, dropping(), p); });
        case Role::Language:
            if constexpr (Languages) {
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return languageNext(first, p); });
            } else {
                KARVELO_UNREACHABLE();
            }
            [[fallthrough]];
        case Role::Word:
        case Role::Blank:
        default:
            // Words are taken above and blanks skipped; a role is one of
            // the above, which spares the jump a bound check.
            KARVELO_UNREACHABLE();
        }
    }
}

template <bool Cpp, bool Kept, class Deliver>
KARVELO_ALWAYS_INLINE std::invoke_result_t<Deliver&, const Token&> Scanner::languageStep(Cursor& p, Deliver&& deliver) {
    for (;;) {
        const char b = *p;
        if (c_family::isBlank(b)) {
            if constexpr (Kept) return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return languageBlankRun(p, p); });
            // Most blanks are one space between tokens; indentation goes
            // sixteen bytes at a time, and a NUL loops back.
            p = c_family::isBlank(p[1]) ? byte_scan::skipBlanks(p + 2) : p + 1;
            continue;
        }
        if (b == '\n') {
            if (atLimit(p)) {
                if (ended) return deliver(endToken);
                if (!refillBetweenTokens(p)) return deliver(finish(p));
                continue;
            }
            if constexpr (Kept) return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return languageBlankRun(p, p); });
            countNewline(p);
            ++p;
            continue;
        }
        const Cursor first = p;
        if (c_family::isIdentStart(b)) {
            // A plain identifier ends inside the window before a byte that
            // neither continues it nor makes it a literal's prefix.
            Cursor q = byte_scan::skipWordChars(first + 1);
            // Most end before a byte that tells it at once; the rest take a
            // second look.
            bool plain = true;
            if (c_family::wordGoesOn(*q)) [[unlikely]] {
                while (*q == '$') q = byte_scan::skipWordChars(q + 1);
                const char stop = *q;
                plain = stop != '\\' && static_cast<unsigned char>(stop) < 0x80 && !textGoesOn(q) &&
                        !((stop == '"' || stop == '\'') && c_family::literalPrefix<Cpp>(first, static_cast<std::size_t>(q - first)));
            }
            if (plain) {
                const auto size = static_cast<std::size_t>(q - first);
                const TokenKind kind = c_family::isKeyword<Cpp>(first, size) ? TokenKind::Keyword : TokenKind::Identifier;
                return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return madeHere(kind, first, q, p); });
            }
        } else if (c_family::loneByte(b)) {
            braces += c_family::kBraceChange[static_cast<unsigned char>(b)];
            return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return lone(TokenKind::Punctuator, first, p); });
        } else {
            switch (b) {
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                if (const Cursor q = c_family::plainNumber<Cpp>(first + 1, limit, limitInText))
                    return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return madeHere(TokenKind::Number, first, q, p); });
                break;
            case '"':
            case '\'':
                if (const Cursor end = c_family::plainLiteral<Cpp>(first, limit, limitInText))
                    return collected(deliver, [&]() KARVELO_INLINE_LAMBDA {
                        return madeHere(b == '"' ? TokenKind::String : TokenKind::Character, first, end, p);
                    });
                break;
            case '/':
                if (first[1] == '*') {
                    // Headers are half comments: their bodies go thirty-two
                    // bytes at a time, the newlines counted on the way.
                    const byte_scan::BodyRun run = c_family::plainBlockComment(first + 2, limit);
                    if (run.stop == nullptr) break;
                    if (!keepsComments()) {
                        countNewlines(run);
                        p = run.stop;
                        continue;
                    }
                    return collected(deliver, [&]() KARVELO_INLINE_LAMBDA {
                        const Position begin = at(first);
                        if (static_cast<std::size_t>(run.stop - first) > maxTokenSize) [[unlikely]]
                            return stopTooLong(begin.offset, begin.line, begin.column, p);
                        countNewlines(run);
                        return emit(TokenKind::Comment, first, run.stop, begin, p);
                    });
                }
                if (first[1] == '/') {
                    const Cursor end = c_family::plainLineComment(first + 2, limit, limitInText);
                    if (end == nullptr) break;
                    if (!keepsComments()) {
                        p = end;
                        continue;
                    }
                    return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return madeHere(TokenKind::Comment, first, end, p); });
                }
                [[fallthrough]];
            default:
                if (const Cursor end = c_family::plainPunctuator<Cpp>(b, first, limit, limitInText))
                    return collected(deliver, [&]() KARVELO_INLINE_LAMBDA { return madeHere(TokenKind::Punctuator, first, end, p); });
                break;
            }
        }
        // Out of line, and copied once more: a skipped comment gives none
        // and goes on here.
        const Token made = languageToken<Cpp>(first, p);
        if (made.kind != TokenKind::End || ended) return deliver(made);
    }
}

} // namespace karvelo::detail
