#include "html_page.h"

#include "escaping.h"
#include "token_kinds.h"

#include <karvelo/command.h>
#include <karvelo/tokenizer.h>

#include <array>
#include <charconv>
#include <iterator>

namespace karvelo::tokenize {

namespace {

// The kinds' elements and colours are the table of token_kinds.json, by
// TokenKind; End has no tokens.
using detail::kKinds;
constexpr std::size_t kFirstKind = 1;

// A gap's dot, U+00B7: one a skipped byte, on the line of the next token.
constexpr std::string_view kGapDot = "\xC2\xB7";

// Only what tells the kinds apart is styled per token; the costly side of a
// box (cloned decoration on each line it spans) goes to the kinds that do span
// lines. Chunks off the screen are neither laid out nor painted
// (content-visibility), so a long file draws in about the time of its
// first screen, once it is parsed. A newline's box has no padding, which
// would otherwise start the next line with an empty box.
constexpr std::string_view kStyle = R"(body { font: 15px/1.9 sans-serif; margin: 0 1.5em 1.5em; color: #202020; background: #ffffff; }
h2 { font-size: 1em; font-family: monospace; margin: 1.5em 0 0.3em; }
.chunk { display: flex; content-visibility: auto; contain-intrinsic-size: auto 2000px; font: 14px/20px monospace; }
.chunk code { font: inherit; white-space: pre; color: #c8c8c8; }
.gutter { order: -1; flex: none; min-width: 5ch; margin: 0 1.2em 0 0; font: inherit; color: #a0a0a0; text-align: right; user-select: none; }
code > * { color: #202020; padding: 1px; margin: 0 1px; border-radius: 3px; cursor: default; }
code > n { padding: 0; margin: 0; }
n::before { content: "\21b5"; color: #808080; }
l, c, g { box-decoration-break: clone; -webkit-box-decoration-break: clone; }
.x { color: #b00020; font-style: italic; }
.picked { outline: 2px solid #202020; }
.legend { position: sticky; top: 0; z-index: 1; padding: 0.6em 0 0.2em; background: #ffffff; }
.legend span { display: inline-block; min-width: 6em; padding: 0.4em 0.8em; margin: 0 0.4em 0.4em 0; border-radius: 3px; font-family: monospace; text-align: center; cursor: pointer; }
.switch { position: absolute; opacity: 0; pointer-events: none; }
#token-details { position: fixed; right: 0; bottom: 0; z-index: 2; padding: 0.2em 0.8em; background: #202020; color: #ffffff; font: 14px/1.6 monospace; }
#token-details:empty { display: none; }
)";

// Each token's title holds its offset; its line and column are counted on
// demand from the line its chunk starts with (the gutter's first number) and
// the text before it in the chunk: a gap's dot is one byte, a token's text
// its UTF-8 bytes, an escaped byte (class "x") one byte, a newline starts a
// line. Hovering sets the title to the whole description, so that the
// browser's tooltip says it too; a click keeps it in the details box until
// the next click.
// The kinds' names by their elements' names (in capitals, as the DOM gives
// them) come first, from the table.
constexpr std::string_view kScriptBody = R"(
  const tokenOf = node => node instanceof Element ? node.closest('.chunk > code > *') : null;
  const bytes = (text, gap) => {
    if (gap) return text.length;
    let count = 0;
    for (const character of text) {
      const code = character.codePointAt(0);
      count += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return count;
  };
  const walk = (node, at, gap) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const lines = node.data.split('\n');
      if (lines.length > 1) { at.line += lines.length - 1; at.column = 1; }
      at.column += bytes(lines[lines.length - 1], gap);
    } else if (node.classList.contains('x')) {
      at.column += 1;
    } else {
      for (const child of node.childNodes) walk(child, at, false);
    }
  };
  const describe = token => {
    const code = token.parentNode;
    const at = {line: parseInt(code.nextElementSibling.textContent, 10), column: 1};
    for (let node = code.firstChild; node !== token; node = node.nextSibling) walk(node, at, node.nodeType === Node.TEXT_NODE);
    return kinds[token.tagName] + ' ' + at.line + ':' + at.column + ' offset ' + token.title.match(/\d+$/)[0];
  };
  let picked = null;
  const show = text => { const box = document.getElementById('token-details'); if (box) box.textContent = text; };
  document.addEventListener('mouseover', event => {
    const token = tokenOf(event.target);
    if (!token) return;
    token.title = describe(token);
    if (!picked) show(token.title);
  });
  document.addEventListener('mouseout', event => { if (!picked && tokenOf(event.target)) show(''); });
  document.addEventListener('click', event => {
    const token = tokenOf(event.target);
    if (!token) return;
    if (picked) picked.classList.remove('picked');
    picked = token === picked ? null : token;
    if (picked) picked.classList.add('picked');
    show(picked ? (picked.title = describe(picked)) : '');
  });
})();
)";

std::string kindName(std::size_t kind) { return std::string(kKinds[kind].name); }

// "(() => {\n  const kinds = {W: 'word', ...};" and the rest of the script.
std::string script() {
    std::string text = "(() => {\n  const kinds = {";
    for (std::size_t kind = kFirstKind; kind < kKinds.size(); ++kind) {
        if (kind > kFirstKind) text += ", ";
        for (const char c : kKinds[kind].tag) text += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        text += ": '" + kindName(kind) + "'";
    }
    return text + "};" + std::string(kScriptBody);
}

} // namespace

std::string_view htmlTagName(TokenKind kind) { return kKinds.at(static_cast<std::size_t>(kind)).tag; }

void HtmlPageWriter::begin(std::string& out) {
    out += "<section><h2>";
    appendHtmlText(out, name);
    out += "</h2>\n";
}

void HtmlPageWriter::token(std::string& out, const Token& token) {
    appendGap(out, token.begin);
    if (token.begin.column == 1) lineStart(out, token.begin.line);
    if (!chunkOpen) openChunk(out, token.begin.line);
    const std::string_view tag = htmlTagName(token.kind);
    out += '<';
    out += tag;
    out += " title=";
    appendNumber(out, token.begin.offset);
    out += '>';
    appendHtmlText(out, token.text);
    out += "</";
    out += tag;
    out += '>';
    after = token.end;
}

// A text that ends with a newline ends its last chunk with it, and that
// newline starts no line there.
void HtmlPageWriter::end(std::string& out) {
    closeChunk(out, after.column == 1 && after.line > chunkFirstLine ? after.line - 1 : after.line);
    out += "</section>\n";
}

// The chunk grown to its size ends where a line starts.
void HtmlPageWriter::lineStart(std::string& out, std::int64_t line) {
    if (chunkOpen && line - chunkFirstLine >= kHtmlChunkLines) closeChunk(out, line - 1);
}

void HtmlPageWriter::openChunk(std::string& out, std::int64_t line) {
    out += "<div class=chunk><code>";
    chunkOpen = true;
    chunkFirstLine = line;
}

// The gutter numbers the chunk's lines.
void HtmlPageWriter::closeChunk(std::string& out, std::int64_t lastLine) {
    if (!chunkOpen) return;
    out += "</code><pre class=gutter>";
    for (std::int64_t line = chunkFirstLine; line <= lastLine; ++line) {
        if (line > chunkFirstLine) out += '\n';
        appendNumber(out, line);
    }
    out += "</pre></div>\n";
    chunkOpen = false;
}

void HtmlPageWriter::appendGap(std::string& out, const Position& next) {
    if (next.offset == after.offset) return;
    std::int64_t column = after.column;
    for (std::int64_t line = after.line; line < next.line; ++line) {
        if (!chunkOpen) openChunk(out, line);
        out += '\n';
        column = 1;
        lineStart(out, line + 1);
    }
    if (column >= next.column) return;
    if (!chunkOpen) openChunk(out, next.line);
    for (; column < next.column; ++column) out += kGapDot;
}

std::string htmlPageStyle() {
    std::string style(kStyle);
    for (std::size_t kind = kFirstKind; kind < kKinds.size(); ++kind) {
        const std::string kindText = kindName(kind);
        const std::string tag(kKinds[kind].tag);
        style += tag + ", .k-" + kindText + " { background: " + std::string(kKinds[kind].box) + "; }\n";
        // Switched off: the kind's boxes go, their text fades, and its legend entry shows it.
        style += "#k-" + kindText + ":not(:checked) ~ * " + tag + " { background: none; color: #b8b8b8; }\n";
        style += "#k-" + kindText + ":not(:checked) ~ .legend .k-" + kindText +
                 " { background: none; color: #909090; text-decoration: line-through; box-shadow: inset 0 0 0 1px #c8c8c8; }\n";
        // The switches are out of sight, so a switch reached by the keyboard marks its entry.
        style += "#k-" + kindText + ":focus-visible ~ .legend .k-" + kindText + " { outline: 2px solid #202020; }\n";
    }
    return style;
}

std::string htmlPageScript() { return script(); }

std::string htmlPageLegend() {
    std::string legend;
    for (std::size_t kind = kFirstKind; kind < kKinds.size(); ++kind)
        legend += "<input type=checkbox class=switch id=k-" + kindName(kind) + " checked>";
    legend += "\n<div class=\"legend\">";
    for (std::size_t kind = kFirstKind; kind < kKinds.size(); ++kind) {
        const std::string kindText = kindName(kind);
        legend += "<label for=k-" + kindText + " title=\"show or hide the " + kindText + " tokens\"><span class=\"k-" +
                  kindText + "\">" + kindText + "</span></label>";
    }
    return legend + "</div>\n<div id=token-details></div>\n";
}

std::string htmlPageHead() {
    std::string head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tokens</title>\n<style>\n";
    head += htmlPageStyle();
    head += "</style>\n<script>\n";
    head += script();
    head += "</script></head><body>\n";
    return head + htmlPageLegend();
}

std::string_view htmlPageTail() { return "</body></html>\n"; }

} // namespace karvelo::tokenize

namespace karvelo::command {

HtmlPage htmlPage() {
    return {tokenize::htmlPageStyle(), tokenize::htmlPageScript(), tokenize::htmlPageLegend()};
}

HtmlSection htmlSection(std::string_view text, std::string_view name, const Settings& settings) {
    Tokenizer tokenizer;
    tokenizer.setSettings(settings);
    tokenizer.attachView(text);
    HtmlSection section;
    tokenize::HtmlPageWriter writer{std::string(name)};
    writer.begin(section.html);
    for (const Token& token : tokenizer.tokens()) writer.token(section.html, token);
    writer.end(section.html);
    section.stop = tokenizer.stop();
    return section;
}

} // namespace karvelo::command
