#pragma once

// The HTML page of the tokens: what --format=html writes, and what the
// playground draws in the browser from the same code compiled to WebAssembly.

#include "token_writer.h"

#include <karvelo/command.h>

#include <karvelo/token.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace karvelo::tokenize {

// Which tokens of a scan that keeps every byte (Settings::blanks) the page
// draws as tokens, each with its box and details: all but the comments and
// the blanks, unless they are asked for. Those show as the text they are,
// comments greyed.
struct HtmlTokens {
    bool comments = false;
    bool blanks = false;
};

inline constexpr unsigned kDefaultTabWidth = 8;

// One section a file: its name, then its text in chunks of about
// kHtmlChunkLines lines. Each chunk is a <div class="chunk"> with the text
// in <code> and the chunk's line numbers after it in <pre class="gutter">,
// drawn to the left. The text is the source's own characters (a byte that
// is no character, and a control character other than tab, newline and
// carriage return, as \xHH in <span class="x">), so find, select and copy
// give the source. A token is an element named by its kind (htmlTagName)
// whose title is its offset. The page's script tells its kind, line:column
// and offset on hover and on click, counted from the chunk's first line.
// A line past kHtmlPartColumns columns goes on in parts of about as many,
// each a <span class="p">, which the browser lays out only near the screen.
// Written as the tokens come, so it streams; the tokens must hold every byte.
class HtmlPageWriter final : public TokenWriter {
public:
    HtmlPageWriter(std::string name, HtmlTokens shown, unsigned tabWidth = kDefaultTabWidth)
        : name(std::move(name)), shown(shown), tabWidth(tabWidth) {}

    void begin(std::string& out) override;
    void token(std::string& out, const Token& token) override;
    void end(std::string& out) override;

    // One chunk alone, as command::htmlChunk() draws it.
    static std::string chunk(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to,
                             std::int64_t firstLine, std::int64_t lastLine, HtmlTokens shown,
                             unsigned tabWidth = kDefaultTabWidth,
                             std::vector<command::HtmlPart>* parts = nullptr, bool outline = false);
    // The contents of one part of a chunk, as command::htmlPart() draws it,
    // or with `inPart` false what lies between two parts, as
    // command::htmlBetweenParts() draws it.
    static std::string part(const std::vector<Token>& tokens, const command::HtmlPart& part, HtmlTokens shown,
                            unsigned tabWidth = kDefaultTabWidth, bool inPart = true);

private:
    bool drawnAsToken(TokenKind kind) const;
    void drawToken(std::string& out, const Token& token);
    void drawText(std::string& out, std::string_view text);
    void lineStart(std::string& out);
    void openChunk(std::string& out);
    void closeChunk(std::string& out, std::int64_t lastLine);
    bool partDue() const;
    void nextPart(std::string& out, std::int64_t offset);
    void closePart(std::string& out, std::int64_t offset);
    void advance(std::string_view text);

    std::string name;
    HtmlTokens shown;
    unsigned tabWidth;
    std::int64_t line = 1;     // the line being drawn
    std::uint64_t column = 0;  // the columns drawn of it, as a monospace font shows them
    bool atLineStart = true;   // nothing of the line is drawn yet
    bool chunkOpen = false;
    std::int64_t chunkFirstLine = 1;
    bool partOpen = false;
    std::uint64_t partColumn = 0; // where the open part began
    std::int64_t drawnBytes = 0; // to check that no byte goes missing
    bool oneChunk = false;       // the caller cuts the chunks
    std::vector<command::HtmlPart>* parts = nullptr; // where the parts are, when asked
    bool outline = false;        // the parts are left empty
    bool cutting = true;         // a line goes on in parts; not within one part drawn alone
};

// A chunk is closed at the first line start from this many lines on.
inline constexpr std::int64_t kHtmlChunkLines = command::kHtmlChunkLines;

// A line goes on in a new part at the first place from this many columns on
// (of the line, then of its part) that is a tab stop. A part is laid out on
// its own, so a tab in it stops where it would in the whole line.
inline constexpr std::uint64_t kHtmlPartColumns = 4096;

// The element name of a token of this kind: "w" for a word, "o" an
// operator, "d" a special character (a delimiter), "n" a newline, "l" a
// literal, "c" a comment. None of them is an HTML element of its own.
std::string_view htmlTagName(TokenKind kind);

// The pieces of the page, for the command's page and the playground alike:
// the style sheet; the script that tells a token's details (JavaScript for a
// <script> element); and the legend: a check box a kind, which switches it off
// and on in every later sibling of theirs and its contents (the sections
// among them), the legend's entries that label them, and the box where the
// script shows a token's details.
std::string htmlPageStyle();
std::string htmlPageScript();
std::string htmlPageLegend();

// The page around the sections: doctype, head with style (its tab stops
// `tabWidth` columns apart) and script, the legend; and its close.
std::string htmlPageHead(unsigned tabWidth = kDefaultTabWidth);
std::string_view htmlPageTail();

} // namespace karvelo::tokenize
