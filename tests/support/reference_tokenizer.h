#pragma once

#include "tokenizer.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// The scanner as a window of characters that moves one read at a time, with
// each rule tested in its written order: slow and plain, so that the fast
// Tokenizer can be checked against it token by token. It answers like
// Tokenizer in everything both have.
class ReferenceTokenizer {
public:
    ReferenceTokenizer(const std::string& name, bool isFile);
    ~ReferenceTokenizer();

    ReferenceTokenizer(const ReferenceTokenizer&) = delete;
    ReferenceTokenizer& operator=(const ReferenceTokenizer&) = delete;

    bool attach(const std::string& name, bool isFile);
    bool attach(std::unique_ptr<std::istream> stream);

    void setMode(std::int32_t m);
    void setSpecialChars(const std::string& chars);
    void setSingleQuotes(bool on);
    void setReturnComments(bool on);

    std::string nextToken();
    Position tokenPosition() const { return tokenStart; }
    TokenKind tokenKind() const { return lastKind; }
    std::int32_t getLineCount() const { return lineCount; }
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
    TokenKind lastKind = TokenKind::End;
};
