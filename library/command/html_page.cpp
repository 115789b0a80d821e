#include "html_page.h"

#include "escaping.h"
#include "token_kinds.h"

#include <karvelo/command.h>
#include <karvelo/tokenizer.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <iterator>

namespace karvelo::tokenize {

namespace {

// The kinds' elements and colours are the table of token_kinds.json, by
// TokenKind; End has no tokens.
using detail::kKinds;
constexpr std::size_t kFirstKind = 1;

// The text is the source's, so a token's box must not widen it: columns
// line up as in an editor, and tabs stop where they would. Inline margins or
// padding would do both harm and cost. In one long line of boxes that have
// them, Chromium's layout grows with the square of the boxes. So a box has
// only its colour, a rounded corner, a pixel above and below, and an inner
// edge that parts it from a neighbour of its kind; none of these is laid
// out. Chunks off the screen are neither laid out nor painted
// (content-visibility). The parts of a long line are likewise laid out only
// near the screen, at the width of their columns until then. A chunk is as
// wide as its longest line, so the page scrolls to a line's end where the
// chunk's containment would otherwise cut it off. The gutter stays at the
// left edge when it does.
constexpr std::string_view kStyle = R"(body { font: 15px/1.9 sans-serif; margin: 0 1.5em 1.5em; color: #202020; background: #ffffff; }
h2 { font-size: 1em; font-family: monospace; margin: 1.5em 0 0.3em; }
.chunk { display: flex; width: max-content; min-width: 100%; content-visibility: auto; contain-intrinsic-size: auto 0px auto 2000px; font: 14px/20px monospace; }
.chunk code { font: inherit; white-space: pre; tab-size: 8; color: #949494; }
.gutter { order: -1; flex: none; position: sticky; left: 0; min-width: 5ch; margin: 0; padding: 0 1.2em 0 0; background: #ffffff; font: inherit; color: #a0a0a0; text-align: right; user-select: none; }
.chunk [title] { color: #202020; padding: 1px 0; border-radius: 3px; box-shadow: inset 1px 0 #ffffff; cursor: default; }
.chunk n { padding: 0; box-shadow: none; }
n::before { content: "\21b5"; color: #808080; }
l, c, g { box-decoration-break: clone; -webkit-box-decoration-break: clone; }
.p { display: inline-block; vertical-align: top; content-visibility: auto; contain-intrinsic-size: auto 4096ch auto 20px; overflow-clip-margin: 4px; }
.x { color: #b00020; font-style: italic; }
.picked { outline: 2px solid #202020; }
.legend { position: sticky; top: 0; z-index: 1; padding: 0.6em 0 0.2em; background: #ffffff; }
.legend span { display: inline-block; min-width: 6em; padding: 0.4em 0.8em; margin: 0 0.4em 0.4em 0; border-radius: 3px; font-family: monospace; text-align: center; cursor: pointer; }
.switch { position: absolute; opacity: 0; pointer-events: none; }
#token-details { position: fixed; right: 0; bottom: 0; z-index: 2; padding: 0.2em 0.8em; background: #202020; color: #ffffff; font: 14px/1.6 monospace; }
#token-details:empty { display: none; }
)";
static_assert(kHtmlPartColumns == 4096, "the style's estimate of a part's width");

// A token is an element with a title, which holds its offset; its line and
// column are counted on demand from the line its chunk starts with (the
// gutter's first number) and the text before it in the chunk: a character
// is its UTF-8 bytes, an escaped byte (class "x") one byte, a newline starts
// a line. The text is the source's own, so a count of it is exact. Hovering
// sets the title to the whole description, so that the browser's tooltip
// says it too; a click keeps it in the details box until the next click.
// The kinds' names by their elements' names (in capitals, as the DOM gives
// them) come first, from the table.
constexpr std::string_view kScriptBody = R"(
  const tokenOf = node => node instanceof Element ? node.closest('.chunk [title]') : null;
  const ascii = /^[\x00-\x7f]*$/;
  const bytes = text => {
    if (ascii.test(text)) return text.length;
    let count = 0;
    for (const character of text) {
      const code = character.codePointAt(0);
      count += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return count;
  };
  // Moves `at` over `text`.
  const pass = (text, at) => {
    const lastLine = text.lastIndexOf('\n') + 1;
    if (lastLine > 0) {
      for (let end = text.indexOf('\n'); end !== -1; end = text.indexOf('\n', end + 1)) ++at.line;
      at.column = 1;
    }
    at.column += bytes(lastLine > 0 ? text.slice(lastLine) : text);
  };
  // Moves `at` over the text of `node` up to `token`; answers whether it got there.
  const walk = (node, at, token) => {
    if (node === token) return true;
    if (node.nodeType === Node.TEXT_NODE) pass(node.data, at);
    else if (node.nodeType === Node.ELEMENT_NODE && node.classList.contains('x')) at.column += 1;
    else for (let child = node.firstChild; child; child = child.nextSibling) if (walk(child, at, token)) return true;
    return false;
  };
  // Without escaped bytes the chunk's text before the token is its bytes,
  // which the browser gives at once; a walk over the elements of a line of
  // 300 KB takes 100 to 400 ms.
  const describe = token => {
    const code = token.closest('code');
    const at = {line: parseInt(code.nextElementSibling.textContent, 10), column: 1};
    if (code.querySelector('.x')) {
      walk(code, at, token);
    } else {
      const before = document.createRange();
      before.setStart(code, 0);
      before.setEndBefore(token);
      pass(before.toString(), at);
    }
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

namespace {

// The columns a byte adds after `column` in a monospace font: a tab to the
// next stop, a UTF-8 sequence one at its first byte, a byte drawn as \xHH
// four and a carriage return none. Only the parts' places depend on it, so
// a character of another width (a wide one, or one of a fallback font) is
// taken as one.
std::uint64_t columnAfter(std::uint64_t column, unsigned char byte, unsigned tabWidth) {
    if (byte == '\t') return (column / tabWidth + 1) * tabWidth;
    if (byte == '\r' || (byte >= 0x80 && byte < 0xC0)) return column;
    if (byte < 0x20 || byte == 0x7F || byte >= 0xF5) return column + 4;
    return column + 1;
}

bool continuesCharacter(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

} // namespace

void HtmlPageWriter::begin(std::string& out) {
    out += "<section><h2>";
    appendHtmlText(out, name);
    out += "</h2>\n";
}

void HtmlPageWriter::token(std::string& out, const Token& token) {
    assert(token.begin.offset == drawnBytes);
    if (drawnAsToken(token.kind)) drawToken(out, token);
    else drawText(out, token.text);
    drawnBytes = token.end.offset;
}

// A text that ends with a newline ends its last chunk with it, and that
// newline starts no line there.
void HtmlPageWriter::end(std::string& out) {
    closeChunk(out, atLineStart && line > chunkFirstLine ? line - 1 : line);
    out += "</section>\n";
}

bool HtmlPageWriter::drawnAsToken(TokenKind kind) const {
    if (kind == TokenKind::Blank) return shown.blanks;
    return kind != TokenKind::Comment || shown.comments;
}

// A part holds no newline: the line after it would start inside the part.
void HtmlPageWriter::drawToken(std::string& out, const Token& token) {
    if (atLineStart) lineStart(out);
    if (!chunkOpen) openChunk(out);
    if (token.text.find('\n') != std::string_view::npos) closePart(out, drawnBytes);
    else if (partDue()) nextPart(out, drawnBytes);
    if (outline && partOpen) {
        advance(token.text);
        return;
    }
    const std::string_view tag = htmlTagName(token.kind);
    out += '<';
    out += tag;
    out += " title=";
    appendNumber(out, token.begin.offset);
    out += '>';
    appendHtmlSource(out, token.text);
    out += "</";
    out += tag;
    out += '>';
    advance(token.text);
}

// Text that no element holds may be cut anywhere but inside a character:
// at the start of a line, which may end the chunk; before a newline, which
// ends the line's part; and where a part is due.
void HtmlPageWriter::drawText(std::string& out, std::string_view text) {
    std::size_t written = 0;
    const auto writeUpTo = [&](std::size_t at) {
        if (!outline || !partOpen) appendHtmlSource(out, text.substr(written, at - written));
        written = at;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (atLineStart) {
            writeUpTo(at);
            lineStart(out);
        }
        if (!chunkOpen) openChunk(out);
        if (byte == '\n' && partOpen) {
            writeUpTo(at);
            closePart(out, drawnBytes + static_cast<std::int64_t>(at));
        } else if (byte != '\n' && !continuesCharacter(byte) && partDue()) {
            writeUpTo(at);
            nextPart(out, drawnBytes + static_cast<std::int64_t>(at));
        }
        if (byte == '\n') {
            ++line;
            column = 0;
            atLineStart = true;
        } else {
            column = columnAfter(column, byte, tabWidth);
        }
    }
    writeUpTo(text.size());
}

// The chunk grown to its size ends where a line starts.
void HtmlPageWriter::lineStart(std::string& out) {
    if (!oneChunk && chunkOpen && line - chunkFirstLine >= kHtmlChunkLines) closeChunk(out, line - 1);
    atLineStart = false;
}

void HtmlPageWriter::openChunk(std::string& out) {
    out += "<div class=chunk><code>";
    chunkOpen = true;
    chunkFirstLine = line;
}

// The gutter numbers the chunk's lines.
void HtmlPageWriter::closeChunk(std::string& out, std::int64_t lastLine) {
    if (!chunkOpen) return;
    closePart(out, drawnBytes);
    out += "</code><pre class=gutter>";
    for (std::int64_t number = chunkFirstLine; number <= lastLine; ++number) {
        if (number > chunkFirstLine) out += '\n';
        appendNumber(out, number);
    }
    out += "</pre></div>\n";
    chunkOpen = false;
}

// Whether the line goes on in a new part here: at a tab stop, far enough
// into the line or its part.
bool HtmlPageWriter::partDue() const {
    return cutting && column - (partOpen ? partColumn : 0) >= kHtmlPartColumns && column % tabWidth == 0;
}

void HtmlPageWriter::nextPart(std::string& out, std::int64_t offset) {
    closePart(out, offset);
    out += "<span class=p>";
    partOpen = true;
    partColumn = column;
    if (parts) parts->push_back({out.size(), out.size(), 0, offset, offset, line, column});
}

void HtmlPageWriter::closePart(std::string& out, std::int64_t offset) {
    if (!partOpen) return;
    if (parts) {
        parts->back().end = out.size();
        parts->back().columns = column - partColumn;
        parts->back().to = offset;
    }
    out += "</span>";
    partOpen = false;
}

void HtmlPageWriter::advance(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            ++line;
            column = 0;
        } else {
            column = columnAfter(column, byte, tabWidth);
        }
    }
    atLineStart = !text.empty() && text.back() == '\n';
}

std::string HtmlPageWriter::chunk(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to,
                                  std::int64_t firstLine, std::int64_t lastLine, HtmlTokens shown, unsigned tabWidth,
                                  std::vector<command::HtmlPart>* parts, bool outline) {
    HtmlPageWriter writer({}, shown, tabWidth);
    writer.oneChunk = true;
    writer.parts = parts;
    writer.outline = outline;
    writer.line = firstLine;
    writer.drawnBytes = from;
    std::string out;
    writer.openChunk(out);
    for (Token token : tokens) {
        if (token.end.offset <= from || token.begin.offset >= to) continue;
        // Text drawn as it is may go on from the chunk before or into the
        // next: only its bytes within the lines are drawn.
        if (token.begin.offset < from || token.end.offset > to) {
            const std::int64_t first = std::max(from, token.begin.offset);
            const std::int64_t last = std::min(to, token.end.offset);
            token.text = token.text.substr(static_cast<std::size_t>(first - token.begin.offset),
                                           static_cast<std::size_t>(last - first));
            token.begin.offset = first;
            token.end.offset = last;
        }
        writer.token(out, token);
    }
    writer.closeChunk(out, lastLine);
    if (out.ends_with('\n')) out.pop_back();
    return out;
}

std::string HtmlPageWriter::part(const std::vector<Token>& tokens, const command::HtmlPart& part, HtmlTokens shown,
                                 unsigned tabWidth, bool inPart) {
    HtmlPageWriter writer({}, shown, tabWidth);
    writer.oneChunk = true;
    writer.chunkOpen = true;
    writer.atLineStart = false;
    writer.line = part.line;
    writer.column = writer.partColumn = part.column;
    writer.partOpen = inPart;
    writer.drawnBytes = part.from;
    writer.cutting = false;
    std::string out;
    for (Token token : tokens) {
        if (token.end.offset <= part.from || token.begin.offset >= part.to) continue;
        // A part begins and ends inside text drawn as it is, or at a token.
        if (token.begin.offset < part.from || token.end.offset > part.to) {
            const std::int64_t first = std::max(part.from, token.begin.offset);
            const std::int64_t last = std::min(part.to, token.end.offset);
            token.text = token.text.substr(static_cast<std::size_t>(first - token.begin.offset),
                                           static_cast<std::size_t>(last - first));
            token.begin.offset = first;
            token.end.offset = last;
        }
        writer.token(out, token);
    }
    return out;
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

std::string htmlPageHead(unsigned tabWidth) {
    std::string head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tokens</title>\n<style>\n";
    head += htmlPageStyle();
    if (tabWidth != kDefaultTabWidth) {
        head += ".chunk code { tab-size: ";
        appendNumber(head, tabWidth);
        head += "; }\n";
    }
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
    // The page draws every byte; those the settings do not ask for as text.
    Settings everyByte = settings;
    everyByte.blanks = true;
    Tokenizer tokenizer;
    tokenizer.setSettings(everyByte);
    tokenizer.attachView(text);
    HtmlSection section;
    tokenize::HtmlPageWriter writer{std::string(name), {settings.returnComments || settings.blanks, settings.blanks}};
    writer.begin(section.html);
    for (const Token& token : tokenizer.tokens()) writer.token(section.html, token);
    writer.end(section.html);
    section.stop = tokenizer.stop();
    return section;
}

std::string htmlChunk(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to, std::int64_t firstLine,
                      std::int64_t lastLine, bool comments) {
    return tokenize::HtmlPageWriter::chunk(tokens, from, to, firstLine, lastLine, {comments, false});
}

std::string htmlChunk(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to, std::int64_t firstLine,
                      std::int64_t lastLine, bool comments, std::vector<HtmlPart>& parts, bool outline) {
    parts.clear();
    return tokenize::HtmlPageWriter::chunk(tokens, from, to, firstLine, lastLine, {comments, false},
                                           tokenize::kDefaultTabWidth, &parts, outline);
}

std::string htmlPart(const std::vector<Token>& tokens, const HtmlPart& part, bool comments) {
    return tokenize::HtmlPageWriter::part(tokens, part, {comments, false});
}

std::string htmlBetweenParts(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to, bool comments) {
    HtmlPart between;
    between.from = from;
    between.to = to;
    return tokenize::HtmlPageWriter::part(tokens, between, {comments, false}, tokenize::kDefaultTabWidth, false);
}

} // namespace karvelo::command
