#include "formats.h"

#include "escaping.h"
#include "html_page.h"

#include <array>
#include <charconv>
#include <iterator>

namespace karvelo::tokenize {

namespace {

// SGR colours of the kinds on a terminal, by TokenKind.
static_assert(karvelo::kTokenKindCount == 14, "a colour for each kind");
constexpr std::array<std::string_view, karvelo::kTokenKindCount> kTerminalColors = {
    "", "\x1b[36m", "\x1b[33m", "\x1b[35m", "\x1b[2m", "\x1b[32m", "\x1b[90m",
    // C and C++: identifier, keyword, number, character, string, punctuator, other.
    "\x1b[36m", "\x1b[1;34m", "\x1b[33m", "\x1b[32m", "\x1b[32m", "\x1b[35m", "\x1b[31m",
};
constexpr std::string_view kTerminalReset = "\x1b[0m";

class TextWriter final : public TokenWriter {
public:
    TextWriter(const std::string& name, bool color) : color(color) { appendEscapedText(escapedName, name); }

    // The name comes escaped once per input, not once per token.
    void token(std::string& out, const Token& token) override {
        out += escapedName;
        out += ':';
        appendNumber(out, token.begin.line);
        out += ':';
        appendNumber(out, token.begin.column);
        out += ": ";
        if (color) out += kTerminalColors[static_cast<std::size_t>(token.kind)];
        out += name(token.kind);
        if (color) out += kTerminalReset;
        out += ' ';
        appendEscapedText(out, token.text);
        out += '\n';
    }

private:
    std::string escapedName;
    bool color;
};

class JsonWriter final : public TokenWriter {
public:
    explicit JsonWriter(const std::string& name) : head(countsHead(Format::Json, name)) {}

    void token(std::string& out, const Token& token) override {
        out += head;
        out += ",\"line\":";
        appendNumber(out, token.begin.line);
        out += ",\"column\":";
        appendNumber(out, token.begin.column);
        out += ",\"offset\":";
        appendNumber(out, token.begin.offset);
        out += ",\"kind\":\"";
        out += name(token.kind);
        out += "\",\"text\":\"";
        const bool valid = appendJsonString(out, token.text);
        out += '"';
        if (!valid) {
            out += ",\"bytes\":\"";
            appendHex(out, token.text);
            out += '"';
        }
        out += "}\n";
    }

private:
    std::string head;
};

} // namespace

std::unique_ptr<TokenWriter> makeTokenWriter(Format format, const std::string& name, bool color) {
    switch (format) {
    case Format::Json: return std::make_unique<JsonWriter>(name);
    case Format::Html: return std::make_unique<HtmlPageWriter>(name);
    case Format::Text: break;
    }
    return std::make_unique<TextWriter>(name, color);
}

std::string countsHead(Format format, const std::string& name) {
    std::string head;
    if (format != Format::Json) {
        appendEscapedText(head, name);
        return head + ": ";
    }
    head = "{\"file\":\"";
    const bool valid = appendJsonString(head, name);
    head += '"';
    if (!valid) {
        head += ",\"file_bytes\":\"";
        appendHex(head, name);
        head += '"';
    }
    return head;
}

std::string pageHead(Format format) { return format == Format::Html ? htmlPageHead() : ""; }

std::string pageTail(Format format) { return format == Format::Html ? std::string(htmlPageTail()) : ""; }

} // namespace karvelo::tokenize
