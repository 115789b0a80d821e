#include "reference_tokenizer.h"

#include "char_class.h"
#include "text_file.h"

#include <cassert>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

using karvelo::char_class::isWhitespace;
using karvelo::char_class::isWordChar;

namespace {

// The stream's end-of-input value (-1) as the window holds it: the byte 0xFF.
constexpr char kEndOfInput = static_cast<char>(std::char_traits<char>::eof());

constexpr std::string_view kDefaultSpecialChars = "()[]{};.\n";
constexpr std::string_view kAngleSpecialChars = "<>!";

} // namespace

ReferenceTokenizer::ReferenceTokenizer(const std::string& name, bool isFile) {
    if (!name.empty() && !attach(name, isFile)) {
        const std::string temp = "can't open " + name;
        throw std::runtime_error(temp);
    }
    setMode(mode);
}

ReferenceTokenizer::~ReferenceTokenizer() { releaseSource(); }

bool ReferenceTokenizer::attach(const std::string& name, bool isFile) {
    if (!isFile) {
        // In-memory text ends at its first NUL, as a C string would.
        return attach(std::make_unique<std::istringstream>(name.substr(0, name.find('\0'))));
    }
    auto file = std::make_unique<std::ifstream>();
    karvelo::openTextFile(*file, name);
    return attach(std::move(file));
}

bool ReferenceTokenizer::attach(std::unique_ptr<std::istream> stream) {
    releaseSource();
    resetScan();
    source = std::move(stream);
    return source && source->good();
}

void ReferenceTokenizer::releaseSource() {
    if (!source) return;
    source->clear();
    if (auto* file = dynamic_cast<std::ifstream*>(source.get())) file->close();
    source.reset();
}

void ReferenceTokenizer::resetScan() {
    prevPrev = prev = cur = next = 0;
    pushbackBuffer.clear();
    lineCount = braceDepth = 0;
    scanState = kNormalText;
    unescaped = false;
    curOffset = lastNewline = newlineBefore = -1;
    tokenStart = Position{};
    lastKind = TokenKind::End;
}

void ReferenceTokenizer::setMode(std::int32_t m) {
    mode = m;
    std::string chars(kDefaultSpecialChars);
    if (m == Tokenizer::kAngleMode) chars.insert(0, kAngleSpecialChars);
    installSpecialChars(std::move(chars));
}

void ReferenceTokenizer::setSpecialChars(const std::string& chars) {
    mode = Tokenizer::kCallerSetMode;
    installSpecialChars(chars);
}

void ReferenceTokenizer::setSingleQuotes(bool on) {
    singleQuotes = on;
    installSpecialChars(specialChars + '\'');
}

void ReferenceTokenizer::setReturnComments(bool on) { returnComments = on; }

void ReferenceTokenizer::installSpecialChars(std::string chars) {
    specialChars = std::move(chars);
    specialTable.fill(false);
    for (char c : specialChars) specialTable[static_cast<unsigned char>(c)] = true;
    // A special end of input would come back as a token forever.
    specialTable[static_cast<unsigned char>(kEndOfInput)] = false;
}

// ---- Character window ----------------------------------------------------

int ReferenceTokenizer::peekChar() {
    if (!pushbackBuffer.empty()) return pushbackBuffer.back();
    return source ? source->peek() : std::char_traits<char>::eof();
}

int ReferenceTokenizer::takeChar() {
    if (!pushbackBuffer.empty()) {
        const char pending = pushbackBuffer.back();
        pushbackBuffer.pop_back();
        return pending;
    }
    return source ? source->get() : std::char_traits<char>::eof();
}

// Steps the window back by one so that `ch`, which must be `cur`, is read
// again. The scanner only pushes back '/' and quotes, so the line and brace
// counts never see a character twice.
void ReferenceTokenizer::pushBack(char ch) {
    assert(pushbackBuffer.empty() && "one character of pushback at most");
    assert(ch == cur && ch != '\n' && ch != '{' && ch != '}');
    pushbackBuffer.push_back(ch);
    next = ch;
    cur = prev;
    prev = prevPrev;
    --curOffset;
}

void ReferenceTokenizer::readChar() {
    [[maybe_unused]] const char expected = next;
    prevPrev = prev;
    prev = cur;
    cur = static_cast<char>(takeChar());
    next = static_cast<char>(peekChar());
    assert((cur == expected || !started()) && "a read consumes the lookahead");
    ++curOffset;

    if (cur == '\n') {
        ++lineCount;
        newlineBefore = lastNewline;
        lastNewline = curOffset;
    }
    if (scanState == kNormalText) {
        if (cur == '{') ++braceDepth;
        else if (cur == '}') --braceDepth;
    }
}

// ---- Positions -------------------------------------------------------------

Position ReferenceTokenizer::positionOfCur() const {
    const bool endsLine = cur == '\n';
    const std::int64_t lineBegin = (endsLine ? newlineBefore : lastNewline) + 1;
    return {curOffset, lineCount + (endsLine ? 0 : 1), static_cast<std::int32_t>(curOffset - lineBegin + 1)};
}

void ReferenceTokenizer::markToken(TokenKind kind) {
    tokenStart = positionOfCur();
    lastKind = kind;
}

// The end of the text is where `next` stands.
void ReferenceTokenizer::markEnd() {
    const std::int64_t offset = curOffset + 1;
    tokenStart = {offset, lineCount + 1, static_cast<std::int32_t>(offset - lastNewline)};
    lastKind = TokenKind::End;
}

// Runs hold one class of character, and a special character stands alone, so
// the first character tells the kind.
TokenKind ReferenceTokenizer::runKind(char first) const {
    if (isSpecial(first)) return first == '\n' ? TokenKind::Newline : TokenKind::Special;
    return isWordChar(first) ? TokenKind::Word : TokenKind::Operator;
}

// ---- Scanner ---------------------------------------------------------------

// A newline stops the skip: it may be a token of its own.
void ReferenceTokenizer::skipSpaces() {
    while (isWhitespace(next) && next != '\n') readChar();
}

bool ReferenceTokenizer::atInputEnd() const { return next == kEndOfInput; }

bool ReferenceTokenizer::atTokenEnd() const {
    return isWhitespace(next) || isSpecial(next) || isSpecial(cur) ||
           isWordChar(cur) != isWordChar(next) || atInputEnd();
}

bool ReferenceTokenizer::startsComment() {
    if (prev == '\\' || cur != '/') return false;
    if (next == '*') {
        lineComment = false;
        return true;
    }
    if (next == '/') {
        lineComment = true;
        return true;
    }
    return false;
}

// A backslash before the line end carries a line comment on to the next line.
bool ReferenceTokenizer::endsComment() const {
    if (lineComment) return cur != '\\' && next == '\n';
    return prev != '\\' && cur == '*' && next == '/';
}

// Collects a comment from its opening '/', which is `cur`. A line comment
// leaves its newline unread; a block comment cut short by the end of the text
// ends with the text.
std::string ReferenceTokenizer::readComment() {
    scanState = kInComment;
    std::string tok(1, cur);
    while (!endsComment() && !atInputEnd()) {
        readChar();
        tok += cur;
    }
    if (!lineComment && !atInputEnd()) {
        readChar();
        tok += cur;
    }
    scanState = kNormalText;
    return tok;
}

bool ReferenceTokenizer::startsQuote() {
    if (prev == '\\') return false;
    if (cur == '\'' && singleQuotes) {
        singleQuoted = true;
        return true;
    }
    if (cur == '"') {
        singleQuoted = false;
        return true;
    }
    return false;
}

// True when `next` closes the open literal: a delimiter closes it only after
// an even number of backslashes, which `unescaped` tracks one character at a
// time.
bool ReferenceTokenizer::endsQuote() {
    if (cur != '\\') unescaped = true;
    else if (prev == '\\') unescaped = !unescaped;
    else unescaped = false;

    if (prev != '\\' && cur == '\\') return false;
    const char delimiter = singleQuoted ? '\'' : '"';
    if (next == delimiter && unescaped) {
        unescaped = false;
        return true;
    }
    return false;
}

// Collects a literal from its opening delimiter, which is `cur`; a literal cut
// short by the end of the text ends with the text.
std::string ReferenceTokenizer::readQuote() {
    scanState = kInQuote;
    std::string tok(1, cur);
    while (!endsQuote() && !atInputEnd()) {
        readChar();
        tok += cur;
    }
    if (!atInputEnd()) {
        readChar();
        tok += cur;
    }
    scanState = kNormalText;
    return tok;
}

std::string ReferenceTokenizer::nextToken() {
    std::string tok;
    skipSpaces();
    // The usual way a special character becomes a token: the token before it
    // ended because it was next.
    if (started() && isSpecial(next)) {
        readChar();
        markToken(runKind(cur));
        return std::string(1, cur);
    }
    while (!atInputEnd()) {
        readChar();
        // Only the first read of a source can consume the end: the source is
        // empty or starts with a 0xFF byte. The window stays at the end, which
        // is no character of the text.
        if (cur == kEndOfInput) {
            next = kEndOfInput;
            --curOffset;
            break;
        }

        if (startsComment()) {
            if (!tok.empty()) {
                pushBack(cur);
                break;
            }
            markToken(TokenKind::Comment);
            tok = readComment();
            if (returnComments) return tok;
            tok.clear();
        } else if (startsQuote()) {
            if (!tok.empty()) {
                pushBack(cur);
                break;
            }
            markToken(TokenKind::Literal);
            return readQuote();
        } else if (!isWhitespace(cur)) {
            if (tok.empty()) markToken(runKind(cur));
            tok += cur;
        }
        if (!tok.empty() && atTokenEnd()) break;
    }
    if (tok.empty()) markEnd();
    return tok;
}
