/*
 * Turns tokens into terminal text, JSON lines or HTML, appending to a string that the caller owns.
 * makeTokenWriter gives the writer for one input, whose begin, token and end calls must come in
 * the input's order, since the HTML writer measures each gap from the token before. countsHead
 * builds the opening part of a line about a file, and JsonWriter starts its token lines with the
 * same text. For HTML, pageHead and pageTail go once around the sections of the inputs; for the
 * other formats both are empty.
 */
#include "formats.h"

#include "escaping.h"

#include <array>
#include <charconv>
#include <iterator>

namespace karvelo::tokenize {

namespace {

// The longest value, -9223372036854775808, takes 20 characters, so the conversion can't run out of
// room and its error code needs no check. to_chars writes no NUL, hence the append up to `end`.
void appendNumber(std::string& out, std::int64_t number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end);
}

// SGR colours of the kinds on a terminal, by TokenKind.
constexpr std::array<std::string_view, 7> kTerminalColors = {
    "", "\x1b[36m", "\x1b[33m", "\x1b[35m", "\x1b[2m", "\x1b[32m", "\x1b[90m",
};
constexpr std::string_view kTerminalReset = "\x1b[0m";

// Box colours of the kinds on the HTML page, by TokenKind.
constexpr std::array<std::string_view, 7> kBoxColors = {
    "", "#bcd7ff", "#ffd59e", "#f5b5cf", "#dcdcdc", "#b5e8b5", "#ded0f2",
};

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
        // The kind indexes the table unchecked, so a new TokenKind needs an entry here and in
        // kBoxColors.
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
        // The head is an object still open after its file fields, so what follows starts with a
        // comma and the closing brace comes last.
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
        // A text that appendJsonString reports as not valid is followed by its exact bytes in
        // hexadecimal, so that a reader can still recover them.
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

// One section a file; each token a box, the bytes skipped between tokens
// shown from their positions: a faint dot a byte, a line break a newline.
class HtmlWriter final : public TokenWriter {
public:
    explicit HtmlWriter(const std::string& name) : name(name) {}

    void begin(std::string& out) override {
        out += "<section><h2>";
        appendHtmlText(out, name);
        out += "</h2><pre>";
    }

    void token(std::string& out, const Token& token) override {
        appendGap(out, token.begin);
        out += "<span class=\"t k-";
        // Qualified because the member `name`, the file's name, hides the function in this class.
        out += karvelo::name(token.kind);
        out += "\" title=\"";
        out += karvelo::name(token.kind);
        out += ' ';
        appendNumber(out, token.begin.line);
        out += ':';
        appendNumber(out, token.begin.column);
        out += " offset ";
        appendNumber(out, token.begin.offset);
        out += "\">";
        appendHtmlText(out, token.text);
        out += "</span>";
        // The next gap starts here; without this step the token's own extent would be drawn again
        // as skipped bytes.
        after = token.end;
    }

    void end(std::string& out) override { out += "</pre></section>\n"; }

private:
    void appendGap(std::string& out, const Position& next) {
        if (next.offset == after.offset) return;
        out += "<span class=\"g\">";
        std::int64_t column = after.column;
        for (std::int64_t line = after.line; line < next.line; ++line) {
            out += '\n';
            column = 1;
        }
        // The two bytes are one middle dot in UTF-8, the charset that pageHead declares.
        for (; column < next.column; ++column) out += "\xC2\xB7";
        out += "</span>";
    }

    std::string name;
    Position after;
};

} // namespace

// `color` matters to the text format alone. Text leaves the switch for the final return, so every
// path returns a writer.
std::unique_ptr<TokenWriter> makeTokenWriter(Format format, const std::string& name, bool color) {
    switch (format) {
    case Format::Json: return std::make_unique<JsonWriter>(name);
    case Format::Html: return std::make_unique<HtmlWriter>(name);
    case Format::Text: break;
    }
    return std::make_unique<TextWriter>(name, color);
}

// For JSON the object is left open for the caller to add fields and close: a.c gives {"file":"a.c"
// and no brace. For the other formats it is the escaped name with a colon and a space.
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

std::string pageHead(Format format) {
    if (format != Format::Html) return "";
    std::string head = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Tokens</title>
<style>
body { font: 15px/1.9 sans-serif; margin: 1.5em; color: #202020; background: #ffffff; }
h2 { font-size: 1em; font-family: monospace; margin: 1.5em 0 0.3em; }
pre { font: 14px/2 monospace; white-space: pre-wrap; margin: 0; }
.t { padding: 2px 1px; margin: 0 1px; border-radius: 3px; box-decoration-break: clone; -webkit-box-decoration-break: clone; }
.g { color: #c8c8c8; }
.x { color: #b00020; font-style: italic; }
.t.k-newline::before { content: "\21b5"; color: #808080; }
.legend span { display: inline-block; min-width: 6em; padding: 0.4em 0.8em; margin: 0 0.4em 0.4em 0; border-radius: 3px; font-family: monospace; text-align: center; }
)";
    // Starts at 1 because kind 0 has no colour, and so neither a rule nor a place in the legend.
    // The class names must stay the same as those HtmlWriter::token puts on its boxes.
    for (std::size_t kind = 1; kind < kBoxColors.size(); ++kind) {
        head += ".k-";
        head += name(static_cast<TokenKind>(kind));
        head += " { background: ";
        head += kBoxColors[kind];
        head += "; }\n";
    }
    head += "</style></head><body>\n<div class=\"legend\">";
    for (std::size_t kind = 1; kind < kBoxColors.size(); ++kind) {
        const std::string_view kindName = name(static_cast<TokenKind>(kind));
        head += "<span class=\"k-" + std::string(kindName) + "\">" + std::string(kindName) + "</span>";
    }
    return head + "</div>\n";
}

std::string pageTail(Format format) { return format == Format::Html ? "</body></html>\n" : ""; }

} // namespace karvelo::tokenize
