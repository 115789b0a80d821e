#pragma once

#include "byte_roles.h"
#include "source_reader.h"

#include <karvelo/tokenizer.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace karvelo {

// Turns the bytes of a reader's window into tokens, by the roles the settings
// give them. The scanner is the only one that moves through the text: its
// cursor, the line and brace counts and the state between tokens are its own.
// Where a loop meets the window's limit it asks the reader for more, keeping
// the token being read, and goes on from where the bytes now are.
class Scanner {
public:
    Scanner(const ByteRoles& roles, SourceReader& reader);

    // From the start of the reader's source: counts at zero, no error.
    void restart();

    // The next token, written into `token`; End from the end of the text on.
    void next(Token& token);

    void setReturnComments(bool on) { returnComments = on; }
    void setMaxTokenSize(std::size_t bytes);

    std::int64_t lineCount() const { return lines; }
    std::int64_t braceDepth() const { return braces; }
    // Empty, or why the scan stopped before the end of the text.
    const std::string& error() const { return failure; }

private:
    using Cursor = const char*;

    Role roleOf(char c) const { return roleTable[static_cast<unsigned char>(c)]; }
    // The byte before a token's first, or NUL before the text's first.
    char byteBefore(Cursor p) const { return p == reader.textStart() ? '\0' : p[-1]; }
    bool more(Cursor& keep, Cursor& at, bool keepsToken);
    char byteAfter(Cursor& keep, Cursor& at, bool keepsToken);

    Position at(Cursor p) const {
        const std::int64_t offset = reader.offsetOf(p);
        return {offset, lines + 1, offset - lineStart + 1};
    }
    void countNewline(Cursor p) {
        ++lines;
        lineStart = reader.offsetOf(p) + 1;
    }

    void emit(Token& token, TokenKind kind, Cursor start, Cursor end, const Position& begin, bool complete = true);
    void finish(Token& token, Cursor p);
    void stopTooLong(Token& token, const Position& begin);

    // One collector per kind of token; each starts at the token's first byte.
    // Those that may meet a comment answer false when they dropped it, with
    // `p` moved past it.
    void special(Token& token, Cursor p);
    void newline(Token& token, Cursor p);
    void word(Token& token, Cursor p);
    void operatorRun(Token& token, Cursor start, Cursor q);
    bool slash(Token& token, Cursor& p, bool isSpecial);
    bool blockComment(Token& token, Cursor& p);
    bool lineComment(Token& token, Cursor& p);
    void quote(Token& token, Cursor p, bool isSpecial);
    void literal(Token& token, Cursor p);

    const ByteRoles& roles;
    const Role* roleTable;
    SourceReader& reader;
    Cursor cursor = nullptr;
    Cursor limit = nullptr;

    std::int64_t lines = 0;
    std::int64_t lineStart = 0; // offset of the current line's first byte
    std::int64_t braces = 0;
    // Whitespace is being dropped, a special newline included, until a token
    // begins: at the start of the text, after a newline that is not special,
    // and after a skipped comment. A special '/' or quote then opens a
    // comment or a literal.
    bool dropping = true;
    bool ended = false;
    Token endToken;

    bool returnComments = false;
    std::size_t maxTokenSize = static_cast<std::size_t>(-1);
    std::string failure;
};

} // namespace karvelo
