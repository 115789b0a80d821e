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
// In-memory text is copied once and scanned in place. A file or a stream is
// read a block at a time, taking what the stream has ready, so tokens from a
// pipe or a terminal come as soon as their text has arrived.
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
    Position tokenPosition() const;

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
    // What a byte does in a scan under the current settings: one table
    // lookup per character on every fast path.
    enum ByteRole : std::uint8_t {
        kWordRun = 1,   // continues a word: a word character that is not special
        kPlainRun = 2,  // continues an operator run and needs no second look
        kCheckRun = 4,  // continues an operator run, but may open a comment or
                        // a literal, or is a brace to count; with kSpecial, a
                        // special '/' or quote, which opens one as a token's
                        // first character
        kSpecial = 8,   // a one-character token
        kBlank = 16,    // whitespace other than the newline, special or not
        kSpace = 32,    // any whitespace, special or not
        kEndByte = 64,  // 0xFF: the end of the text, or of the bytes read so far
    };
    enum class CommentKind { None, Block, Line };

    // Read buffer and source.
    void releaseSource();
    void resetScan();
    bool refill();
    void dropConsumed();
    void makeRoom(std::size_t wanted);
    std::size_t readSource();
    std::size_t readFailed();
    std::int64_t offsetOf(std::size_t index) const { return bufferOffset + static_cast<std::int64_t>(index); }
    // Whether a character of this source has been read.
    bool started() const { return offsetOf(pos) > 0; }
    std::uint8_t role(char c) const { return roles[static_cast<unsigned char>(c)]; }

    // The window: `next` is what the following read consumes, `cur` the last
    // character read, `prev` the one before it.
    char next();
    char cur() const { return buffer[pos - 1]; }
    char prev() const { return buffer[pos - 2]; }
    void readChar();
    void pushBack();
    void countNewlineAt(std::size_t index);
    void countBraces(char c) { braceDepth += (c == '{') - (c == '}'); }

    // Positions.
    void markToken(std::size_t index, TokenKind kind);
    void markTokenWithLines(std::size_t index, TokenKind kind);
    void markEnd();
    TokenKind runKind(char first) const;
    std::string tokenText() const;

    // Scanner.
    void installSpecialChars(std::string chars);
    void installRoles();
    bool isSpecial(char c) const { return (role(c) & kSpecial) != 0; }
    template <std::uint8_t Role> void skipWhile();
    std::string scanToken();
    std::string specialAt(std::size_t at);
    std::string wordAt(std::size_t at);
    std::string operatorAt(std::size_t at);
    void readOperatorRun();
    char skipTo(const std::array<bool, 256>& stops, bool keepToken);
    CommentKind startsComment();
    void readBlockComment();
    void readLineComment();
    bool startsQuote();
    void readQuote();

    static constexpr char kEndOfText = static_cast<char>(0xFF);
    // Bytes kept in front of the current token when the buffer is refilled,
    // for the look back at `prev`; at the start of a source they are NUL.
    static constexpr std::size_t kContext = 4;

    std::unique_ptr<std::istream> source;
    std::string specialChars;
    std::int32_t lineCount = 0;
    std::int32_t braceDepth = 0;
    bool returnComments = false;
    bool singleQuotes = true;
    std::int32_t mode = kDefaultMode;

    // Bytes the buffer holds behind what was read. The first is always 0xFF,
    // so that a scan loop stops at the end of what has been read without a
    // bound check of its own; with the rest, sixteen bytes can be loaded
    // wherever a token ends.
    static constexpr std::size_t kSlack = 16;

    // The text read so far and not yet dropped, from index kContext of a
    // fresh buffer, then kSlack bytes.
    std::vector<char> buffer;
    std::size_t pos = kContext;        // index of `next`
    std::size_t filled = kContext;     // bytes in the buffer
    std::size_t tokenBegin = kContext; // the token being read starts here
    std::int64_t bufferOffset = -static_cast<std::int64_t>(kContext); // source offset of buffer[0]
    bool sourceDone = false;

    std::array<std::uint8_t, 256> roles{};
    bool plainWordChars = true; // no word character is special

    std::int64_t lastNewline = -1; // source offset of the last newline read
    Position tokenStart;
    TokenKind lastKind = TokenKind::End;
};
