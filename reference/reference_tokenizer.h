#pragma once

#include <karvelo/tokenizer.h>

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

// The scanner as a window of characters that moves one read at a time, with
// each rule tested in its written order: slow and plain, so that the fast
// Tokenizer can be checked against it token by token. It answers like
// Tokenizer in everything both have; it has no error() and no token size limit.
class ReferenceTokenizer {
public:
    // No source: the text is empty until something is attached.
    ReferenceTokenizer();
    // Attaches `name` unless it is empty; throws std::runtime_error("can't
    // open " + name) when the source is unusable.
    ReferenceTokenizer(const std::string& name, bool isFile);
    ~ReferenceTokenizer();

    ReferenceTokenizer(const ReferenceTokenizer&) = delete;
    ReferenceTokenizer& operator=(const ReferenceTokenizer&) = delete;

    // The file `name`, or the text `name` up to its first NUL.
    bool attach(const std::string& name, bool isFile);
    bool attach(std::unique_ptr<std::istream> stream);
    // The whole text, NUL bytes included.
    bool attachView(std::string_view text);
    bool attachText(std::string text);

    void setMode(std::int32_t m);
    void setSpecialChars(const std::string& chars);
    void setSingleQuotes(bool on);
    void setReturnComments(bool on);

    // The token's text views a string of this scanner's, valid until the next scan.
    Token next();
    std::string nextToken();
    Position tokenPosition() const { return tokenStart; }
    TokenKind tokenKind() const { return lastKind; }
    std::int64_t getLineCount() const { return lineCount; }
    std::int64_t getBraceDepth() const { return braceDepth; }

private:
    enum ScanState : std::int32_t { kNormalText = 0, kInComment = 1, kInQuote = 2 };

    // Character window and source.
    void releaseSource();
    void resetScan();
    int peekChar();
    int takeChar();
    void pushBack(int ch);
    void readChar();
    // Whether a character of this source has been read: until then `lookahead`
    // holds no character, only a placeholder.
    bool started() const { return curOffset >= 0; }

    // Positions.
    Position positionOfCur() const;
    Position positionAfterCur() const;
    void markToken(TokenKind kind);
    void markEnd();
    TokenKind runKind(int first) const;

    // Scanner.
    void installSpecialChars(std::string chars);
    bool isSpecial(int c) const { return c >= 0 && specialTable[static_cast<std::size_t>(c)]; }
    void skipSpaces();
    bool atInputEnd() const;
    bool atTokenEnd() const;
    bool startsComment();
    bool endsComment() const;
    std::string readComment();
    bool startsQuote();
    bool endsQuote();
    std::string readQuote();
    std::string scanToken();

    std::unique_ptr<std::istream> source;
    // Bytes as 0..255, the end of the text as -1: a 0xFF byte is text like
    // any other.
    int prevPrev = 0;  // only restores `prev` on pushBack
    int prev = 0;
    int cur = 0;       // the character read last
    int lookahead = 0; // what the next read consumes
    std::string specialChars;
    std::vector<int> pushbackBuffer;
    std::int64_t lineCount = 0;
    std::int64_t braceDepth = 0;
    bool returnComments = false;
    bool singleQuotes = true;
    bool lineComment = false;
    std::int32_t scanState = kNormalText;
    std::int32_t mode = Tokenizer::kDefaultMode;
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
    Position tokenEnd;
    TokenKind lastKind = TokenKind::End;
    bool lastComplete = true;
    std::string lastText; // what next()'s token views
};

} // namespace karvelo
