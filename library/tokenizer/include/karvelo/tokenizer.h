#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

#include <karvelo/detail/scanner.h>
#include <karvelo/line_state.h>
#include <karvelo/settings.h>
#include <karvelo/token.h>
#include <karvelo/version.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace karvelo {

// Why a scan stopped before the end of its text, or never began.
enum class StopReason {
    None,         // nothing stopped it: the text is read to its end, or still being read
    ReadFailed,   // the source failed to read, or a caller's stream or action threw
    TokenTooLong, // a token was longer than setMaxTokenSize() allows
    CouldNotOpen, // the last attach could not open or use its source
};

// Why a scan stopped, where, and the system's error behind it, together, so
// that a caller tells them apart without reading a message's words.
struct Stop {
    StopReason reason = StopReason::None;
    // For TokenTooLong, where the token that outgrew the limit begins (the
    // End token's place); for ReadFailed, the first byte the failed read did
    // not give; for CouldNotOpen, the text's start.
    Position at;
    // The system's error where there is one: a file or a descriptor that
    // would not open or read (stopCode()).
    std::error_code code;
    // What error() says.
    std::string message;

    explicit operator bool() const { return reason != StopReason::None; }
};

// What Tokenizer::attachDescriptor reads: a file descriptor, or on Windows a
// HANDLE.
#if defined(_WIN32)
using Descriptor = void*;
#else
using Descriptor = int;
#endif

class Tokenizer;

// The tokens still to come of a tokenizer, as an input range that ends before
// the End token: for (const karvelo::Token& token : tokenizer.tokens()).
class TokenRange {
public:
    class iterator {
    public:
        using value_type = Token;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        iterator() = default;
        const Token& operator*() const { return current; }
        const Token* operator->() const { return &current; }
        iterator& operator++();
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.current.kind == TokenKind::End; }

    private:
        friend class TokenRange;
        explicit iterator(Tokenizer* source);
        Tokenizer* tokenizer = nullptr;
        Token current;
    };

    explicit TokenRange(Tokenizer& source) : tokenizer(&source) {}
    // Scans the first token: call it once.
    iterator begin() { return iterator(tokenizer); }
    std::default_sentinel_t end() const { return {}; }

private:
    Tokenizer* tokenizer;
};

// Splits C-like text, read from a file or a stream or held in memory, into
// tokens:
//  - words: maximal runs of ASCII letters, digits and '_' (identifiers and
//    numbers alike, so "3.14" is "3" "." "14");
//  - operator runs: maximal runs of other non-blank bytes ("->", "+="),
//    bytes 0x80 to 0xFF and NUL among them;
//  - special characters, one per token, from the installed set (by default
//    "()[]{};." and the newline);
//  - quoted literals, delimiters and backslash escapes included, newlines too;
//  - comments, "/*...*/" or "//..." up to the line end, returned only when
//    asked for and skipped otherwise.
// Whitespace other than special newlines separates tokens and is dropped. A
// backslash before a quote or a slash keeps it from opening a literal or a
// comment. An unterminated literal or block comment ends with the text and is
// marked incomplete. Once the text is used up, next() gives End, on every
// further call too.
//
// In-memory text is scanned where it lies. For text in memory alone, with no
// tokenizer, <karvelo/scan.h> has scan(), the same rules inline. A file or a stream is read a block
// at a time, taking what the source has ready, so a pipe or a terminal gives
// its tokens as soon as their text has arrived; memory stays within one and a
// half times the longest token plus a block.
//
// A tokenizer belongs to one caller and one thread, and is never copied.
class Tokenizer {
public:
    static constexpr std::int32_t kDefaultMode = 0;
    static constexpr std::int32_t kAngleMode = 1;     // "<>!" in front of the default set
    static constexpr std::int32_t kCallerSetMode = 2; // the set given to setSpecialChars

    // No source: the text is empty until something is attached.
    Tokenizer();

    // Attaches `name` as by attach() unless it is empty, which leaves the
    // tokenizer without a source. Throws std::runtime_error("can't open " +
    // name) when the source is unusable. Starts in the default mode.
    Tokenizer(const std::string& name, bool isFile);
    ~Tokenizer();

    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Each attach replaces the source; scanning starts afresh (positions,
    // counts and error are reset) and the settings stay. Each returns whether
    // the source can be read; when it cannot, error() says why.

    // The file called `name`, read in text mode, or, when `isFile` is false, a
    // copy of the text `name` up to its first NUL. A folder cannot be read.
    bool attach(const std::string& name, bool isFile);
    // A stream of the caller's, which the tokenizer then owns. A null stream,
    // or one that is not good() (it failed to open, is bad, or is at its end
    // already), is no source: attach returns false and error() says which.
    // A stream that turns bad while it is read stops the scan with a read
    // error. A stream's exceptions() are kept as they are and never thrown
    // out of a scan: its state still shows the end (eofbit) or the failure
    // (badbit), and error() says why.
    bool attach(std::unique_ptr<std::istream> stream);
    // An open descriptor of the caller's, read a block at a time as a file is
    // (in text mode on Windows); it stays the caller's, to close once the
    // tokenizer is done with it (attached elsewhere or destroyed). When
    // `beforeWait` is given, it is called before a read that would wait for
    // bytes not there yet (a pipe or a terminal with nothing ready), so that
    // the caller can pass on what came of the bytes so far; if it throws, the
    // scan stops with its what() as a read error. A descriptor that is not
    // open, or is a folder, is no source, with the system's reason.
    bool attachDescriptor(Descriptor descriptor, std::function<void()> beforeWait = {});
    // The whole of `text`, NUL bytes included, without a copy: the caller keeps
    // it alive and unchanged until the next attach or the tokenizer's end.
    bool attachView(std::string_view text);
    // The whole of `text`, NUL bytes included, taken over without a copy.
    bool attachText(std::string text);
    // The view of `text` as attachView attaches it, but read from `from`, a
    // state of lineStates() or state() for the same text and settings: the
    // tokens from there on, placed and counted as in a scan from the start.
    // A place outside the text attaches nothing, and error() says so.
    bool attachView(std::string_view text, const LineState& from);
    // Where the next token's scan begins and what it carries there; a scan
    // of the same text resumed from it gives the tokens still to come.
    LineState state() const;

    // The next token; kind End once the text is used up, and from then on.
    Token next();
    // The tokens from here to the end, for a range-for.
    TokenRange tokens() { return TokenRange(*this); }
    // The next token's text, or the empty string at the end.
    std::string nextToken();

    // Empty, or why the scan stopped early: the source failed to read (the
    // system's reason, "Input/output error"; a caller's stream that throws
    // gives its what()), a token was longer than the maximum size, or the
    // last attach could not open its source. The scan then gives End.
    const std::string& error() const;
    // The same as a value to test: None while error() is empty.
    StopReason stopReason() const;
    // The system's error behind error() where there is one (a file or a
    // descriptor that would not open or read); empty otherwise.
    std::error_code stopCode() const;
    // The three above and where, as one value: stop().reason is stopReason(),
    // stop().code stopCode(), stop().message error().
    Stop stop() const;

    // A token longer than `bytes` stops the scan with the error "token at
    // LINE:COLUMN longer than N bytes" instead of being returned, and memory
    // stays within `bytes` plus a block. 0 means no limit, the default.
    void setMaxTokenSize(std::size_t bytes);

    // The token rules in effect, whichever calls set them; the setters below
    // each change them as they say. They apply from the next token on.
    // Settings that no scan can follow (unusableSettings(): a generic rule
    // given with C or C++) throw std::invalid_argument and change nothing,
    // from setSettings() and the setters alike; scan() throws the same.
    const Settings& settings() const;
    void setSettings(const Settings& settings);

    // Installs the default set, with "<>!" in front of it in kAngleMode. Any
    // mode other than kAngleMode, kCallerSetMode included, gets the default set.
    void setMode(std::int32_t m);
    // Installs exactly `chars` as the special set (kCallerSetMode); any byte
    // may be in it.
    void setSpecialChars(const std::string& chars);
    // Sets whether a single quote opens a literal, and adds the single quote
    // to the installed special set (on every call, whatever `on` is).
    void setSingleQuotes(bool on);
    // Sets whether comments come back as tokens (they are skipped by default).
    void setReturnComments(bool on);

    // Where the token last returned by nextToken() begins; after the empty
    // token, where the scan ended. (A token from next() carries its own.)
    Position tokenPosition() const;
    // The kind of the token last returned by nextToken().
    TokenKind tokenKind() const;
    // The kind a token with this text has under the current settings. With
    // the built-in sets it agrees with tokenKind(), but for the lone delimiter
    // of an unterminated literal when that delimiter is also special (it
    // answers Special). With a set of the caller's that holds a backslash, an
    // operator run may look like a literal or a comment; tokenKind() is exact.
    TokenKind kindOf(std::string_view token) const;

    // Newlines read so far, in comments and literals too.
    std::int64_t getLineCount() const;
    // '{' minus '}' read so far outside comments and literals; may be negative.
    std::int64_t getBraceDepth() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    // Each attach starts the older calls' record of the last token afresh.
    bool restarted(bool attached) {
        lastBegin = Position{};
        lastKind = TokenKind::End;
        return attached;
    }

    // The scanner inside `impl`, which next() and nextToken() run inline.
    detail::Scanner* scanner;
    // Where the token last returned by nextToken() began, and its kind.
    Position lastBegin;
    TokenKind lastKind = TokenKind::End;
};

// Inline, so that the scanner's dispatch is compiled into the caller's loop:
// only the longer tokens' collectors and a refill of the window (a file's or
// a stream's next block, the tail of text in memory) are calls.
KARVELO_ALWAYS_INLINE Token Tokenizer::next() { return scanner->next(); }

// Inline too, so that the string is made where the caller keeps it.
inline std::string Tokenizer::nextToken() {
    const Token token = scanner->next();
    lastBegin = token.begin;
    lastKind = token.kind;
    return std::string(token.text);
}

inline TokenRange::iterator::iterator(Tokenizer* source) : tokenizer(source), current(source->next()) {}

inline TokenRange::iterator& TokenRange::iterator::operator++() {
    // next() makes the token in `current` itself. An assignment would make
    // it in a temporary, written a field at a time, and copy that over in
    // 16-byte loads, each of which spans two of those writes and waits for
    // both to reach the cache. (Token has no destructor to run first.)
    static_assert(std::is_trivially_destructible_v<Token>);
    ::new (static_cast<void*>(&current)) Token(tokenizer->next());
    return *this;
}

} // namespace karvelo

#endif // KARVELO_DETAIL_HAS_CXX20
