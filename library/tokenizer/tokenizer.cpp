#include "tokenizer.h"

#include "byte_scan.h"
#include "char_class.h"
#include "text_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

using karvelo::char_class::isWhitespace;
using karvelo::char_class::isWordChar;

namespace {

constexpr std::string_view kDefaultSpecialChars = "()[]{};.\n";
constexpr std::string_view kAngleSpecialChars = "<>!";

// A read asks for up to this much; a buffer grows past it only for a token
// that does not fit.
constexpr std::size_t kBlockSize = 64 * 1024;
// The least a buffer holds, so that a source that has few bytes ready, or a
// short text, gets a buffer that fits it.
constexpr std::size_t kSmallestBuffer = 256;

// Bytes at which the loop through a comment or a literal must look closer.
using StopSet = std::array<bool, 256>;
constexpr StopSet stopsAt(std::string_view bytes) {
    StopSet stops{};
    for (char c : bytes) stops[static_cast<unsigned char>(c)] = true;
    stops[0xFF] = true;
    return stops;
}
constexpr StopSet kBlockCommentStops = stopsAt("*\n");
constexpr StopSet kLineCommentStops = stopsAt("\n");
constexpr StopSet kDoubleQuoteStops = stopsAt("\"\\\n");
constexpr StopSet kSingleQuoteStops = stopsAt("'\\\n");

} // namespace

Tokenizer::Tokenizer(const std::string& name, bool isFile) {
    resetScan();
    if (!name.empty() && !attach(name, isFile)) {
        const std::string temp = "can't open " + name;
        throw std::runtime_error(temp);
    }
    setMode(mode);
}

Tokenizer::~Tokenizer() { releaseSource(); }

bool Tokenizer::attach(const std::string& name, bool isFile) {
    if (!isFile) {
        // In-memory text ends at its first NUL, as a C string would. Its copy
        // is the buffer itself, scanned in place, with no stream between.
        releaseSource();
        resetScan();
        const std::string_view text = std::string_view(name).substr(0, name.find('\0'));
        buffer.reserve(kContext + text.size() + kSlack);
        buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(filled), text.begin(), text.end());
        filled += text.size();
        buffer[filled] = kEndOfText;
        sourceDone = true;
        return true;
    }
    auto file = std::make_unique<std::ifstream>();
    karvelo::openTextFile(*file, name);
    return attach(std::move(file));
}

bool Tokenizer::attach(std::unique_ptr<std::istream> stream) {
    releaseSource();
    resetScan();
    source = std::move(stream);
    return source && source->good();
}

void Tokenizer::releaseSource() {
    if (!source) return;
    source->clear();
    if (auto* file = dynamic_cast<std::ifstream*>(source.get())) file->close();
    source.reset();
}

void Tokenizer::resetScan() {
    // A fresh buffer: the old one may have grown to hold a long token or text.
    buffer = std::vector<char>(kContext + kSlack, '\0');
    pos = filled = tokenBegin = kContext;
    buffer[filled] = kEndOfText;
    bufferOffset = -static_cast<std::int64_t>(kContext);
    sourceDone = false;
    lineCount = braceDepth = 0;
    lastNewline = -1;
    tokenStart = Position{};
    lastKind = TokenKind::End;
}

// ---- Settings --------------------------------------------------------------

void Tokenizer::setMode(std::int32_t m) {
    mode = m;
    std::string chars(kDefaultSpecialChars);
    if (m == kAngleMode) chars.insert(0, kAngleSpecialChars);
    installSpecialChars(std::move(chars));
}

void Tokenizer::setSpecialChars(const std::string& chars) {
    mode = kCallerSetMode;
    installSpecialChars(chars);
}

void Tokenizer::setSingleQuotes(bool on) {
    singleQuotes = on;
    installSpecialChars(specialChars + '\'');
}

void Tokenizer::setReturnComments(bool on) { returnComments = on; }

void Tokenizer::installSpecialChars(std::string chars) {
    specialChars = std::move(chars);
    installRoles();
}

void Tokenizer::installRoles() {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        std::uint8_t r = 0;
        if (isWhitespace(c)) r = c == '\n' ? kSpace : kSpace | kBlank;
        else if (isWordChar(c)) r = kWordRun;
        else if (c == '/' || c == '"' || (c == '\'' && singleQuotes) || c == '{' || c == '}') r = kCheckRun;
        else r = kPlainRun;
        roles[static_cast<std::size_t>(byte)] = r;
    }
    // A special character ends every run it would otherwise continue. Read
    // as the first character of a token, a special '/' or quote may still
    // open a comment or a literal, so it keeps its second look.
    for (char c : specialChars) {
        std::uint8_t& r = roles[static_cast<unsigned char>(c)];
        const bool opens = c == '/' || c == '"' || (c == '\'' && singleQuotes);
        r = static_cast<std::uint8_t>((r & (kBlank | kSpace)) | kSpecial | (opens ? kCheckRun : 0));
    }
    // A special end of text would come back as a token forever.
    roles[0xFF] = kEndByte;
    plainWordChars = std::none_of(specialChars.begin(), specialChars.end(), isWordChar);
}

// ---- Buffer and source -----------------------------------------------------

// Reads more of the source behind what the buffer holds. Returns false when
// the source has nothing more: it is used up, unreadable, or never was.
bool Tokenizer::refill() {
    if (sourceDone) return false;
    dropConsumed();
    const std::size_t got = readSource();
    buffer[filled] = kEndOfText;
    if (got == 0) {
        sourceDone = true;
        if (source) source->setstate(std::ios::eofbit);
        return false;
    }
    return true;
}

// Drops what lies before the current token and the context it looks back at.
void Tokenizer::dropConsumed() {
    const std::size_t keepFrom = tokenBegin - std::min(tokenBegin, kContext);
    if (keepFrom == 0) return;
    std::memmove(buffer.data(), buffer.data() + keepFrom, filled - keepFrom);
    pos -= keepFrom;
    filled -= keepFrom;
    tokenBegin -= keepFrom;
    bufferOffset += static_cast<std::int64_t>(keepFrom);
}

// Grows the buffer when it has too little room left for a read of `wanted`
// bytes: at the start, or while a long token fills it.
void Tokenizer::makeRoom(std::size_t wanted) {
    const std::size_t room = buffer.size() - filled - kSlack;
    if (room == 0 || room < wanted / 2)
        buffer.resize(std::max(buffer.size() * 2, filled + kSlack + std::max(wanted, kSmallestBuffer)));
}

// Appends what the stream has ready, a block at most, waiting only when it
// has nothing ready: an interactive source gives its tokens as they arrive.
// The stream buffer is read directly, since the per-call checks of get() and
// peek() would cost more than the scan itself. Like get(), a read that fails
// marks the stream bad and ends the text.
std::size_t Tokenizer::readSource() {
    if (!source || !source->good() || source->rdbuf() == nullptr) return 0;
    std::streambuf& bytes = *source->rdbuf();
    std::streamsize ready = 0;
    try {
        ready = bytes.in_avail();
        if (ready == 0 && !std::char_traits<char>::eq_int_type(bytes.sgetc(), std::char_traits<char>::eof()))
            ready = std::max<std::streamsize>(bytes.in_avail(), 1);
    } catch (...) {
        return readFailed();
    }
    if (ready <= 0) return 0;
    // Outside the guard: running out of memory is no read error.
    makeRoom(static_cast<std::size_t>(std::min<std::streamsize>(ready, kBlockSize)));
    const auto room = static_cast<std::streamsize>(buffer.size() - filled - kSlack);
    try {
        const auto got = static_cast<std::size_t>(bytes.sgetn(buffer.data() + filled, std::min(room, ready)));
        filled += got;
        return got;
    } catch (...) {
        return readFailed();
    }
}

std::size_t Tokenizer::readFailed() {
    source->setstate(std::ios::badbit);
    return 0;
}

// ---- Window ----------------------------------------------------------------

// The buffer's last byte is 0xFF; when `pos` stands on it, more of the source
// may follow.
char Tokenizer::next() {
    if (pos == filled) refill();
    return buffer[pos];
}

// Consumes `next`, which must not be the end of the text, and counts it.
void Tokenizer::readChar() {
    assert(pos < filled && "a read consumes the lookahead");
    const char c = buffer[pos++];
    if (c == '\n') countNewlineAt(pos - 1);
    else countBraces(c);
}

// Steps back over `cur`, to be read again. The scanner pushes back only the
// '/' of a comment or the delimiter of a literal, which the counts never see,
// and only right after reading it: the byte is still in the buffer.
void Tokenizer::pushBack() {
    assert(pos > tokenBegin && (cur() == '/' || cur() == '"' || cur() == '\''));
    --pos;
}

void Tokenizer::countNewlineAt(std::size_t index) {
    ++lineCount;
    lastNewline = offsetOf(index);
}

// ---- Positions -------------------------------------------------------------

// For a token with no newline in it, the line and column follow from the
// counts when they are asked for: no newline is read before the next token.
void Tokenizer::markToken(std::size_t index, TokenKind kind) {
    tokenStart.offset = offsetOf(index);
    lastKind = kind;
}

// A comment, a literal or a newline token keeps its line and column, which
// the newlines it reads would change. Called before they are read.
void Tokenizer::markTokenWithLines(std::size_t index, TokenKind kind) {
    const std::int64_t offset = offsetOf(index);
    tokenStart = {offset, lineCount + 1, static_cast<std::int32_t>(offset - lastNewline)};
    lastKind = kind;
}

Position Tokenizer::tokenPosition() const {
    if (lastKind == TokenKind::Newline || lastKind == TokenKind::Comment || lastKind == TokenKind::Literal)
        return tokenStart;
    return {tokenStart.offset, lineCount + 1, static_cast<std::int32_t>(tokenStart.offset - lastNewline)};
}

// The end of the text is where `next` stands.
void Tokenizer::markEnd() { markToken(pos, TokenKind::End); }

// Runs hold one class of character, and a special character stands alone, so
// the first character tells the kind.
TokenKind Tokenizer::runKind(char first) const {
    if (isSpecial(first)) return first == '\n' ? TokenKind::Newline : TokenKind::Special;
    return isWordChar(first) ? TokenKind::Word : TokenKind::Operator;
}

TokenKind Tokenizer::kindOf(std::string_view token) const {
    if (token.empty()) return TokenKind::End;
    const char first = token.front();
    if (token.size() == 1 && isSpecial(first)) return runKind(first);
    if (token.starts_with("/*") || token.starts_with("//")) return TokenKind::Comment;
    if (first == '"' || (first == '\'' && singleQuotes)) return TokenKind::Literal;
    return runKind(first);
}

namespace {

constexpr std::size_t kShortToken = 16;

// A copy of fixed length compiles to a few moves instead of a call; the
// string then drops what it took beyond the token.
std::string shortText(const char* begin, std::size_t length) {
    std::string text(begin, kShortToken - 1);
    text.resize(length);
    return text;
}

} // namespace

// A short token is copied from the buffer with the bytes after it, which the
// buffer's slack makes readable wherever the token ends.
std::string Tokenizer::tokenText() const {
    const char* begin = buffer.data() + tokenBegin;
    const std::size_t length = pos - tokenBegin;
    static_assert(kSlack >= kShortToken);
    return length < kShortToken ? shortText(begin, length) : std::string(begin, length);
}

// ---- Scanner ---------------------------------------------------------------

// Moves `pos` past the bytes whose role is exactly `Role`, refilling as it
// goes: the rest of a word or of an operator run.
template <std::uint8_t Role> void Tokenizer::skipWhile() {
    for (;;) {
        const char* p = buffer.data() + pos;
        while (role(*p) == Role) ++p;
        pos = static_cast<std::size_t>(p - buffer.data());
        if (pos < filled || !refill()) return;
    }
}

// An operator run stops before a comment or a literal that it runs into; the
// opening character is pushed back for the next token.
void Tokenizer::readOperatorRun() {
    for (;;) {
        skipWhile<kPlainRun>();
        if (role(next()) != kCheckRun) return;
        readChar();
        if (startsComment() != CommentKind::None || startsQuote()) {
            pushBack();
            return;
        }
    }
}

Tokenizer::CommentKind Tokenizer::startsComment() {
    if (prev() == '\\' || cur() != '/') return CommentKind::None;
    const char after = next();
    if (after == '*') return CommentKind::Block;
    if (after == '/') return CommentKind::Line;
    return CommentKind::None;
}

// Moves `pos` to the next byte in `stops`, refilling at the end of what was
// read, and returns it: 0xFF when the text ends there. Without `keepToken`
// the bytes passed need not stay in the buffer, as for a dropped comment.
char Tokenizer::skipTo(const std::array<bool, 256>& stops, bool keepToken) {
    for (;;) {
        const char* p = buffer.data() + pos;
        while (!stops[static_cast<unsigned char>(*p)]) ++p;
        pos = static_cast<std::size_t>(p - buffer.data());
        if (*p != kEndOfText) return *p;
        if (!keepToken) tokenBegin = pos;
        if (pos < filled || !refill()) return kEndOfText;
    }
}

// From the '*' after the opening '/' through the first "*/" whose '*' follows
// no backslash; the opening '*' may close it ("/*/"). A comment cut short by
// the end of the text ends with the text.
void Tokenizer::readBlockComment() {
    for (;;) {
        const char c = skipTo(kBlockCommentStops, returnComments);
        if (c == kEndOfText) return;
        readChar();
        if (c == '*' && prev() != '\\' && next() == '/') {
            readChar();
            return;
        }
    }
}

// Up to the first newline that follows no backslash, which stays unread.
void Tokenizer::readLineComment() {
    while (skipTo(kLineCommentStops, returnComments) != kEndOfText && cur() == '\\') readChar();
}

bool Tokenizer::startsQuote() {
    if (prev() == '\\') return false;
    return cur() == '"' || (cur() == '\'' && singleQuotes);
}

// From the opening delimiter, `cur`, through the first delimiter that follows
// an even number of backslashes: a backslash and the character after it are
// taken as a pair. Braces inside are not counted. A literal cut short by the
// end of the text ends with the text.
void Tokenizer::readQuote() {
    const char delimiter = cur();
    const StopSet& stops = delimiter == '"' ? kDoubleQuoteStops : kSingleQuoteStops;
    for (;;) {
        const char c = skipTo(stops, true);
        if (c == kEndOfText) return;
        if (c == '\n') {
            countNewlineAt(pos++);
            continue;
        }
        ++pos;
        if (c == delimiter) return;
        // A backslash: the character after it, whatever it is, is content.
        const char escaped = next();
        if (escaped == kEndOfText) return;
        if (escaped == '\n') countNewlineAt(pos);
        ++pos;
    }
}

// At a token boundary blanks are skipped and a special character, a special
// newline too, is the next token. Other whitespace there, and at the start of
// the text or after a skipped comment, is read and dropped, a special newline
// included, until a token begins.
std::string Tokenizer::scanToken() {
    bool dropping = !started();
    // A refill moves the bytes, even when it finds no more, so each skip
    // starts from `pos` and what follows it goes by index.
    for (;;) {
        if (!dropping) {
            const char* p = buffer.data() + pos;
            while ((role(*p) & kBlank) != 0) ++p;
            pos = tokenBegin = static_cast<std::size_t>(p - buffer.data());
            if (pos == filled && refill()) continue;
            if (isSpecial(buffer[pos])) return specialAt(pos);
            dropping = true;
        }
        const char* p = buffer.data() + pos;
        while ((role(*p) & kSpace) != 0) {
            if (*p == '\n') countNewlineAt(static_cast<std::size_t>(p - buffer.data()));
            ++p;
        }
        pos = tokenBegin = static_cast<std::size_t>(p - buffer.data());
        if (pos == filled && refill()) continue;

        // What the first character is tells how the token goes on.
        switch (role(buffer[pos])) {
        case kWordRun: return wordAt(pos);
        case kPlainRun: return operatorAt(pos);
        case kSpecial: return specialAt(pos);
        case kEndByte: markEnd(); return {};
        default: break;
        }
        // A '/' or a quote, which may open a comment or a literal, or a brace
        // that is not special.
        readChar();
        if (const CommentKind comment = startsComment(); comment != CommentKind::None) {
            markTokenWithLines(tokenBegin, TokenKind::Comment);
            if (comment == CommentKind::Block) readBlockComment();
            else readLineComment();
            if (returnComments) return tokenText();
            continue;
        }
        if (startsQuote()) {
            markTokenWithLines(tokenBegin, TokenKind::Literal);
            readQuote();
            return tokenText();
        }
        markToken(tokenBegin, runKind(cur()));
        if (!isSpecial(cur())) readOperatorRun();
        return tokenText();
    }
}

// The commonest tokens of C-like text, a special character, a word or an
// operator run at a token boundary, take a short path of their own;
// scanToken does the rest: the start of the text, whitespace that is dropped,
// comments, literals, the end of what was read.
std::string Tokenizer::nextToken() {
    if (!started()) return scanToken();
    const char* p = buffer.data() + pos;
    std::uint8_t r = role(*p);
    if ((r & kBlank) != 0) {
        do ++p;
        while ((role(*p) & kBlank) != 0);
        r = role(*p);
    }
    const auto at = static_cast<std::size_t>(p - buffer.data());
    if ((r & kSpecial) != 0) return specialAt(at);
    if (r == kWordRun) return wordAt(at);
    if (r == kPlainRun) return operatorAt(at);
    pos = at;
    return scanToken();
}

inline std::string Tokenizer::specialAt(std::size_t at) {
    const char special = buffer[at];
    pos = at + 1;
    if (special == '\n') {
        markTokenWithLines(at, TokenKind::Newline);
        countNewlineAt(at);
    } else {
        markToken(at, TokenKind::Special);
        countBraces(special);
    }
    return std::string(1, special);
}

inline std::string Tokenizer::wordAt(std::size_t at) {
    tokenBegin = at;
    markToken(at, TokenKind::Word);
    const char* p = buffer.data() + at + 1;
    // Word characters are a fixed class unless the caller made some special;
    // then, and past a refill, the role table decides.
    if (plainWordChars) p = karvelo::byte_scan::skipWordChars(p);
    while (role(*p) == kWordRun) ++p;
    pos = static_cast<std::size_t>(p - buffer.data());
    // At the end of what was read, the word may go on.
    if (pos == filled) skipWhile<kWordRun>();
    return tokenText();
}

inline std::string Tokenizer::operatorAt(std::size_t at) {
    tokenBegin = at;
    markToken(at, TokenKind::Operator);
    pos = at + 1;
    readOperatorRun();
    return tokenText();
}
