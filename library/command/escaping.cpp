#include "escaping.h"

#include <array>

namespace karvelo::tokenize {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

unsigned char byteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

bool isContinuation(std::string_view text, std::size_t at) {
    return at < text.size() && (byteAt(text, at) & 0xC0) == 0x80;
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

void appendHexByte(std::string& out, unsigned char byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

} // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const unsigned char lead = byteAt(text, at);
    if (lead < 0x80) return 1;
    // The second byte's range rules out overlong forms, surrogates and code
    // points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;

    if (at + 1 >= text.size() || byteAt(text, at + 1) < low || byteAt(text, at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(text, at + i)) return 0;
    return length;
}

namespace {

// The code point of the valid sequence of `length` bytes at text[at].
char32_t codePoint(std::string_view text, std::size_t at, std::size_t length) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = byteAt(text, at) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) point = point << 6 | (byteAt(text, at + i) & 0x3F);
    return point;
}

// Which bytes are printable ASCII other than `escaped`.
using PlainBytes = std::array<bool, 256>;
constexpr PlainBytes plainBut(std::string_view escaped) {
    PlainBytes plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte) plain[static_cast<std::size_t>(byte)] = true;
    for (const char c : escaped) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}
constexpr PlainBytes kPlainInText = plainBut("\\");
constexpr PlainBytes kPlainInJson = plainBut("\"\\");
constexpr PlainBytes kPlainInHtml = plainBut("&<>\"");

// The C1 controls (U+0080 to U+009F), and the line and paragraph separators:
// valid UTF-8 that some readers take for the end of a line.
bool breaksLines(char32_t point) { return (point >= 0x80 && point <= 0x9F) || point == 0x2028 || point == 0x2029; }

// Appends `text`, passing valid multi-byte UTF-8 through and asking
// `escape` about every other byte, with whether it is valid (ASCII) or
// stray; `escape` writes the byte's escape and answers true, or answers
// false to keep it. A sequence that breaksLines goes to `escapeSequence`
// instead, with its code point, which likewise writes an escape or answers
// false. Answers whether the whole text was valid UTF-8.
//
// The printable ASCII bytes that `escape` keeps, `plain`, are copied a run at
// a time, which most names and tokens are whole.
template <class Escape, class EscapeSequence>
bool appendWith(std::string& out, std::string_view text, const PlainBytes& plain, Escape escape,
                EscapeSequence escapeSequence) {
    bool allValid = true;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t runEnd = at;
        while (runEnd < text.size() && plain[byteAt(text, runEnd)]) ++runEnd;
        if (runEnd != at) {
            out.append(text.substr(at, runEnd - at));
            at = runEnd;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, at);
        if (length > 1) {
            const std::string_view sequence = text.substr(at, length);
            const char32_t point = codePoint(text, at, length);
            if (!breaksLines(point) || !escapeSequence(out, sequence, point)) out.append(sequence);
            at += length;
            continue;
        }
        const unsigned char byte = byteAt(text, at++);
        allValid = allValid && length == 1;
        if (!escape(out, byte, length == 1)) out += static_cast<char>(byte);
    }
    return allValid;
}

void appendHexEscapes(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        out += "\\x";
        appendHexByte(out, static_cast<unsigned char>(c));
    }
}

} // namespace

void appendEscapedText(std::string& out, std::string_view text) {
    appendWith(
        out, text, kPlainInText,
        [](std::string& out, unsigned char byte, bool valid) {
            switch (byte) {
            case '\n': out += "\\n"; return true;
            case '\t': out += "\\t"; return true;
            case '\\': out += "\\\\"; return true;
            }
            if (valid && !isControl(byte)) return false;
            out += "\\x";
            appendHexByte(out, byte);
            return true;
        },
        // A C1 control is a control character too, in its two bytes.
        [](std::string& out, std::string_view sequence, char32_t point) {
            if (point > 0x9F) return false;
            appendHexEscapes(out, sequence);
            return true;
        });
}

std::string escapedText(std::string_view text) {
    std::string escaped;
    appendEscapedText(escaped, text);
    return escaped;
}

bool appendJsonString(std::string& out, std::string_view text) {
    return appendWith(
        out, text, kPlainInJson,
        [](std::string& out, unsigned char byte, bool valid) {
            switch (byte) {
            case '"': out += "\\\""; return true;
            case '\\': out += "\\\\"; return true;
            case '\n': out += "\\n"; return true;
            case '\t': out += "\\t"; return true;
            case '\r': out += "\\r"; return true;
            case '\b': out += "\\b"; return true;
            case '\f': out += "\\f"; return true;
            }
            if (!valid) {
                out += kReplacementCharacter;
            } else if (isControl(byte)) {
                out += "\\u00";
                appendHexByte(out, byte);
            } else {
                return false;
            }
            return true;
        },
        [](std::string& out, std::string_view, char32_t point) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(point >> shift) & 15];
            return true;
        });
}

namespace {

void appendHtml(std::string& out, std::string_view text, bool carriageReturns) {
    appendWith(
        out, text, kPlainInHtml,
        [carriageReturns](std::string& out, unsigned char byte, bool valid) {
            switch (byte) {
            case '&': out += "&amp;"; return true;
            case '<': out += "&lt;"; return true;
            case '>': out += "&gt;"; return true;
            case '"': out += "&quot;"; return true;
            case '\n':
            case '\t': return false;
            case '\r':
                if (!carriageReturns) break;
                out += "&#13;";
                return true;
            }
            if (valid && !isControl(byte)) return false;
            out += "<span class=\"x\">\\x";
            appendHexByte(out, byte);
            out += "</span>";
            return true;
        },
        // A page shows these characters as they are.
        [](std::string&, std::string_view, char32_t) { return false; });
}

} // namespace

void appendHtmlText(std::string& out, std::string_view text) { appendHtml(out, text, false); }

void appendHtmlSource(std::string& out, std::string_view text) { appendHtml(out, text, true); }

void appendHex(std::string& out, std::string_view bytes) {
    for (const char c : bytes) appendHexByte(out, static_cast<unsigned char>(c));
}

} // namespace karvelo::tokenize
