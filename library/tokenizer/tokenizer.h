#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where a token begins in its source.
struct Position {
    std::int64_t offset = 0; // bytes before it, from 0
    std::int32_t line = 1;   // from 1; a newline token is on the line it ends
    std::int32_t column = 1; // in bytes, from 1
    friend bool operator==(const Position&, const Position&) = default;
};

enum class TokenKind {
    End,      // the empty token: the text is used up
    Word,     // identifier or number: letters, digits, '_'
    Operator, // a run of other characters
    Special,  // a character of the special set, alone
    Newline,  // the newline, when it is special
    Literal,  // quoted, delimiters included
    Comment,  // "/*...*/" or "//..."
};

// Splits C-like text, read from a file or held in memory, into tokens:
//  - words: maximal runs of ASCII letters, digits and '_' (identifiers and
//    numbers alike, so "3.14" is "3" "." "14");
//  - operator runs: maximal runs of other non-blank characters ("->", "+=");
//  - special characters, one per token, from the installed set (by default
//    "()[]{};." and the newline);
//  - quoted literals, delimiters and backslash escapes included, newlines too;
//  - comments, "/*...*/" or "//..." up to the line end, returned only when
//    asked for and skipped otherwise.
// Whitespace other than special newlines separates tokens and is dropped.
//
// The text ends at the end of the source or at its first 0xFF byte, whichever
// comes first: the scanner holds characters as bytes and the end of input as
// the byte 0xFF. An unterminated literal or block comment ends with the last
// character of the text. A scan never fails; once the text is used up,
// nextToken returns the empty string, on every further call too.
//
// A tokenizer belongs to one caller and one thread, and is never copied.
class Tokenizer {
public:
    static constexpr std::int32_t kDefaultMode = 0;
    static constexpr std::int32_t kAngleMode = 1;     // "<>!" in front of the default set
    static constexpr std::int32_t kCallerSetMode = 2; // the set given to setSpecialChars

    // Attaches `name` as by attach() unless it is empty, which leaves the
    // tokenizer without a source (it then scans as an empty text). Throws
    // std::runtime_error("can't open " + name) when the source is unusable.
    // Starts in the default mode with its special set.
    Tokenizer(const std::string& name, bool isFile);
    ~Tokenizer();

    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Replaces the source with the file called `name` (opened in text mode)
    // or, when `isFile` is false, with a copy of the text `name` up to its
    // first NUL. Scanning starts afresh: position, counts and pending
    // characters are reset, the settings stay. Returns whether the source can
    // be read; a missing file or a folder cannot.
    bool attach(const std::string& name, bool isFile);

    // The same for a stream of the caller's, which the tokenizer then owns; a
    // null stream leaves it without a source.
    bool attach(std::unique_ptr<std::istream> stream);

    // Installs the default set, with "<>!" in front of it in kAngleMode. Any
    // mode other than kAngleMode, kCallerSetMode included, gets the default set.
    void setMode(std::int32_t m);

    // Installs exactly `chars` as the special set (kCallerSetMode). A 0xFF
    // byte in it is ignored: it stands for the end of the text.
    void setSpecialChars(const std::string& chars);

    // Sets whether a single quote opens a literal, and adds the single quote
    // to the installed special set (on every call, whatever `on` is).
    void setSingleQuotes(bool on);

    // Sets whether comments come back as tokens (they are skipped by default).
    void setReturnComments(bool on);

    // Returns the next token, or the empty string once the text is used up.
    std::string nextToken();

    // Where the token last returned by nextToken begins; after the empty
    // token, where the text ends.
    Position tokenPosition() const { return tokenStart; }

    // The kind of the token last returned by nextToken, as the scan found it.
    TokenKind tokenKind() const { return lastKind; }

    // The kind of a token with this text under the current settings. With the
    // built-in sets it agrees with tokenKind(), but for the lone delimiter of
    // an unterminated literal when that delimiter is also special (it answers
    // Special). With a set of the caller's that holds a backslash, an operator
    // run may look like a literal or a comment; tokenKind() is exact.
    TokenKind kindOf(std::string_view token) const;

    // Number of newline characters read so far, in comments and literals too.
    std::int32_t getLineCount() const { return lineCount; }

    // '{' minus '}' read so far outside comments and literals; may be negative.
    std::int32_t getBraceDepth() const { return braceDepth; }

private:
    enum ScanState : std::int32_t { kNormalText = 0, kInComment = 1, kInQuote = 2 };

    // Character window and source.
    void releaseSource();
    void resetScan();
    int peekChar();
    int takeChar();
    void pushBack(char ch);
    void readChar();
    // Whether a character of this source has been read: until then `next`
    // holds no character, only the NUL placeholder.
    bool started() const { return curOffset >= 0; }

    // Positions.
    Position positionOfCur() const;
    void markToken(TokenKind kind);
    void markEnd();
    TokenKind runKind(char first) const;

    // Scanner.
    void installSpecialChars(std::string chars);
    bool isSpecial(char c) const { return specialTable[static_cast<unsigned char>(c)]; }
    void skipSpaces();
    bool atInputEnd() const;
    bool atTokenEnd() const;
    bool startsComment();
    bool endsComment() const;
    std::string readComment();
    bool startsQuote();
    bool endsQuote();
    std::string readQuote();

    std::unique_ptr<std::istream> source;
    char prevPrev = 0; // only restores `prev` on pushBack
    char prev = 0;
    char cur = 0;      // the character read last
    char next = 0;     // what the next read consumes
    std::string specialChars;
    std::vector<char> pushbackBuffer;
    std::int32_t lineCount = 0;
    std::int32_t braceDepth = 0;
    bool returnComments = false;
    bool singleQuotes = true;
    bool lineComment = false;
    std::int32_t scanState = kNormalText;
    std::int32_t mode = kDefaultMode;
    bool unescaped = false;
    bool singleQuoted = false;

    // specialChars as a lookup table for the per-character path.
    std::array<bool, 256> specialTable{};

    // Offsets in the source of `cur` and of the last two newlines read, which
    // give any character's line and column. `cur` is at -1 until a character
    // of the text is read.
    std::int64_t curOffset = -1;
    std::int64_t lastNewline = -1;
    std::int64_t newlineBefore = -1;
    Position tokenStart;
    TokenKind lastKind = TokenKind::End;
};
