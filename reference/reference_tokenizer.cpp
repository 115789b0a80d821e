#include "reference_tokenizer.h"

#include <karvelo/detail/char_class.h>

#include <cassert>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace karvelo {

namespace {

// The stream's end-of-input value, which the window holds as it comes.
constexpr int kEndOfInput = std::char_traits<char>::eof();
// What the window holds before the first read: neither a byte nor the end.
constexpr int kBeforeText = -2;

constexpr std::string_view kDefaultSet = "()[]{};.\n";
constexpr std::string_view kAngleAdditions = "<>!";

// The end of input belongs to no class.
bool isBlank(int c) { return c >= 0 && detail::char_class::isWhitespace(static_cast<char>(c)); }
bool isWord(int c) { return c >= 0 && detail::char_class::isWordChar(static_cast<char>(c)); }

} // namespace

ReferenceTokenizer::ReferenceTokenizer() {
    resetScan();
    setMode(mode);
}

ReferenceTokenizer::ReferenceTokenizer(const std::string& name, bool isFile) : ReferenceTokenizer() {
    if (!name.empty() && !attach(name, isFile)) throw std::runtime_error("can't open " + name);
}

ReferenceTokenizer::~ReferenceTokenizer() { releaseSource(); }

bool ReferenceTokenizer::attach(const std::string& name, bool isFile) {
    if (!isFile) {
        // In-memory text ends at its first NUL, as a C string would.
        return attach(std::make_unique<std::istringstream>(name.substr(0, name.find('\0'))));
    }
    auto file = std::make_unique<std::ifstream>();
    // A folder opens as a stream, then fails on its first read.
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) file->setstate(std::ios::failbit);
    else file->open(name);
    return attach(std::move(file));
}

bool ReferenceTokenizer::attach(std::unique_ptr<std::istream> stream) {
    releaseSource();
    resetScan();
    source = std::move(stream);
    return source && source->good();
}

bool ReferenceTokenizer::attachView(std::string_view text) { return attachText(std::string(text)); }

bool ReferenceTokenizer::attachText(std::string text) {
    return attach(std::make_unique<std::istringstream>(std::move(text)));
}

void ReferenceTokenizer::releaseSource() { source.reset(); }

void ReferenceTokenizer::resetScan() {
    prevPrev = prev = cur = lookahead = kBeforeText;
    pushbackBuffer.clear();
    lineCount = braceDepth = 0;
    scanState = kNormalText;
    unescaped = false;
    curOffset = lastNewline = newlineBefore = -1;
    tokenStart = tokenEnd = Position{};
    lastKind = TokenKind::End;
    lastComplete = true;
    lastText.clear();
}

void ReferenceTokenizer::setMode(std::int32_t m) {
    mode = m;
    std::string chars(kDefaultSet);
    if (m == Tokenizer::kAngleMode) chars.insert(0, kAngleAdditions);
    installSpecialChars(std::move(chars));
}

void ReferenceTokenizer::setSpecialChars(const std::string& chars) {
    mode = Tokenizer::kCallerSetMode;
    installSpecialChars(chars);
}

// The quote joins the set on every call; only its own table entry changes, so
// that callers who repeat the call do not pay for the set they have grown.
void ReferenceTokenizer::setSingleQuotes(bool on) {
    singleQuotes = on;
    specialChars += '\'';
    specialTable[static_cast<unsigned char>('\'')] = true;
}

void ReferenceTokenizer::setReturnComments(bool on) { returnComments = on; }

void ReferenceTokenizer::installSpecialChars(std::string chars) {
    specialChars = std::move(chars);
    specialTable.fill(false);
    for (char c : specialChars) specialTable[static_cast<unsigned char>(c)] = true;
}

// ---- Character window ----------------------------------------------------

int ReferenceTokenizer::peekChar() {
    if (!pushbackBuffer.empty()) return pushbackBuffer.back();
    return source ? source->peek() : kEndOfInput;
}

int ReferenceTokenizer::takeChar() {
    if (!pushbackBuffer.empty()) {
        const int pending = pushbackBuffer.back();
        pushbackBuffer.pop_back();
        return pending;
    }
    return source ? source->get() : kEndOfInput;
}

// Steps the window back by one so that `ch`, which must be `cur`, is read
// again. The scanner only pushes back '/' and quotes, so the line and brace
// counts never see a character twice.
void ReferenceTokenizer::pushBack(int ch) {
    assert(pushbackBuffer.empty() && "one character of pushback at most");
    assert(ch == cur && ch != '\n' && ch != '{' && ch != '}');
    pushbackBuffer.push_back(ch);
    lookahead = ch;
    cur = prev;
    prev = prevPrev;
    --curOffset;
}

void ReferenceTokenizer::readChar() {
    [[maybe_unused]] const int expected = lookahead;
    prevPrev = prev;
    prev = cur;
    cur = takeChar();
    lookahead = peekChar();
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
    return {curOffset, lineCount + (endsLine ? 0 : 1), curOffset - lineBegin + 1};
}

// Where `lookahead` stands: after a newline, the first column of the next line.
Position ReferenceTokenizer::positionAfterCur() const {
    const std::int64_t offset = curOffset + 1;
    return {offset, lineCount + 1, offset - lastNewline};
}

void ReferenceTokenizer::markToken(TokenKind kind) {
    tokenStart = positionOfCur();
    lastKind = kind;
    lastComplete = true;
}

// The end token begins and ends where the text ends.
void ReferenceTokenizer::markEnd() {
    tokenStart = tokenEnd = positionAfterCur();
    lastKind = TokenKind::End;
    lastComplete = true;
}

// Runs hold one class of character, and a special character stands alone, so
// the first character tells the kind.
TokenKind ReferenceTokenizer::runKind(int first) const {
    if (isSpecial(first)) return first == '\n' ? TokenKind::Newline : TokenKind::Special;
    return isWord(first) ? TokenKind::Word : TokenKind::Operator;
}

// ---- Scanner ---------------------------------------------------------------

// A newline stops the skip: it may be a token of its own.
void ReferenceTokenizer::skipSpaces() {
    while (isBlank(lookahead) && lookahead != '\n') readChar();
}

bool ReferenceTokenizer::atInputEnd() const { return lookahead == kEndOfInput; }

bool ReferenceTokenizer::atTokenEnd() const {
    return isBlank(lookahead) || isSpecial(lookahead) || isSpecial(cur) || isWord(cur) != isWord(lookahead) || atInputEnd();
}

bool ReferenceTokenizer::startsComment() {
    if (prev == '\\' || cur != '/') return false;
    if (lookahead == '*') {
        lineComment = false;
        return true;
    }
    if (lookahead == '/') {
        lineComment = true;
        return true;
    }
    return false;
}

// A backslash before the line end carries a line comment on to the next line.
bool ReferenceTokenizer::endsComment() const {
    if (lineComment) return cur != '\\' && lookahead == '\n';
    return prev != '\\' && cur == '*' && lookahead == '/';
}

// Collects a comment from its opening '/', which is `cur`. A line comment
// leaves its newline unread; a block comment cut short by the end of the text
// ends with the text and is incomplete.
std::string ReferenceTokenizer::readComment() {
    scanState = kInComment;
    std::string tok(1, static_cast<char>(cur));
    while (!endsComment() && !atInputEnd()) {
        readChar();
        tok += static_cast<char>(cur);
    }
    if (!lineComment) {
        if (atInputEnd()) {
            lastComplete = false;
        } else {
            readChar();
            tok += static_cast<char>(cur);
        }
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

// True when `lookahead` closes the open literal: a delimiter closes it only after
// an even number of backslashes, which `unescaped` tracks one character at a
// time.
bool ReferenceTokenizer::endsQuote() {
    if (cur != '\\') unescaped = true;
    else if (prev == '\\') unescaped = !unescaped;
    else unescaped = false;

    if (prev != '\\' && cur == '\\') return false;
    const int delimiter = singleQuoted ? '\'' : '"';
    if (lookahead == delimiter && unescaped) {
        unescaped = false;
        return true;
    }
    return false;
}

// Collects a literal from its opening delimiter, which is `cur`; a literal cut
// short by the end of the text ends with the text and is incomplete.
std::string ReferenceTokenizer::readQuote() {
    scanState = kInQuote;
    std::string tok(1, static_cast<char>(cur));
    while (!endsQuote() && !atInputEnd()) {
        readChar();
        tok += static_cast<char>(cur);
    }
    if (atInputEnd()) {
        lastComplete = false;
    } else {
        readChar();
        tok += static_cast<char>(cur);
    }
    scanState = kNormalText;
    return tok;
}

// Leaves `cur` on the token's last byte, or marks the end.
std::string ReferenceTokenizer::scanToken() {
    std::string tok;
    skipSpaces();
    // The usual way a special character becomes a token: the token before it
    // ended because it was next.
    if (started() && isSpecial(lookahead)) {
        readChar();
        markToken(runKind(cur));
        return std::string(1, static_cast<char>(cur));
    }
    while (!atInputEnd()) {
        readChar();
        // Only the first read of a source can consume the end: the source is
        // empty. The window stays at the end, which is no character of the text.
        if (cur == kEndOfInput) {
            lookahead = kEndOfInput;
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
        } else if (!isBlank(cur)) {
            if (tok.empty()) markToken(runKind(cur));
            tok += static_cast<char>(cur);
        }
        if (!tok.empty() && atTokenEnd()) break;
    }
    if (tok.empty()) markEnd();
    return tok;
}

std::string ReferenceTokenizer::nextToken() {
    std::string tok = scanToken();
    if (!tok.empty()) tokenEnd = positionAfterCur();
    return tok;
}

Token ReferenceTokenizer::next() {
    lastText = nextToken();
    return {lastKind, lastText, tokenStart, tokenEnd, lastComplete};
}

} // namespace karvelo
