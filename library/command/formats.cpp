#include "formats.h"

#include "escaping.h"
#include "html_page.h"
#include "token_kinds.h"

#include <array>
#include <charconv>
#include <iterator>

namespace karvelo::tokenize {

namespace {

// The kinds' colours on a terminal are the table of token_kinds.json.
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
        if (color) out += detail::kKinds[static_cast<std::size_t>(token.kind)].terminal;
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

std::unique_ptr<TokenWriter> makeTokenWriter(const Options& options, const std::string& name, bool color) {
    switch (options.format) {
    case Format::Json: return std::make_unique<JsonWriter>(name);
    case Format::Html:
        return std::make_unique<HtmlPageWriter>(name, HtmlTokens{options.pageComments, options.pageBlanks}, options.tabWidth);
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

std::string pageHead(const Options& options) {
    return options.format == Format::Html ? htmlPageHead(options.tabWidth) : "";
}

std::string pageTail(Format format) { return format == Format::Html ? std::string(htmlPageTail()) : ""; }

} // namespace karvelo::tokenize
