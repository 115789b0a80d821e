#pragma once

// The HTML page of the tokens: what --format=html writes, and what the
// playground draws in the browser from the same code compiled to WebAssembly.

#include "token_writer.h"

#include <karvelo/token.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace karvelo::tokenize {

// One section a file: its name, then its lines in chunks of about
// kHtmlChunkLines, each a <div class="chunk"> with the tokens in <code> and
// the chunk's line numbers after it in <pre class="gutter">, drawn to the
// left. A token is an element named by its kind (htmlTagName) whose title is
// its offset; the page's script tells its kind, line:column and offset on
// hover and on click, counted from the chunk's first line. The bytes skipped
// between tokens are a dot each on the line of the next token; the lines
// before it are line breaks. Written as the tokens come, so it streams.
class HtmlPageWriter final : public TokenWriter {
public:
    explicit HtmlPageWriter(std::string name) : name(std::move(name)) {}

    void begin(std::string& out) override;
    void token(std::string& out, const Token& token) override;
    void end(std::string& out) override;

private:
    void lineStart(std::string& out, std::int64_t line);
    void openChunk(std::string& out, std::int64_t line);
    void closeChunk(std::string& out, std::int64_t lastLine);
    void appendGap(std::string& out, const Position& next);

    std::string name;
    Position after; // where the last token ended
    bool chunkOpen = false;
    std::int64_t chunkFirstLine = 1;
};

// A chunk is closed at the first line start from this many lines on.
inline constexpr std::int64_t kHtmlChunkLines = 100;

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

// The page around the sections: doctype, head with style and script, the
// legend; and its close.
std::string htmlPageHead();
std::string_view htmlPageTail();

} // namespace karvelo::tokenize
