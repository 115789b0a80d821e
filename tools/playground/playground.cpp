// The playground's side in WebAssembly, behind a few plain C functions for
// the page's script: a karvelo::Document that the page edits as the user
// types, the markup of its chunks of lines as the command's HTML page draws
// them, and its tokens for the script to read from the module's memory.
// Each text answer is NUL-terminated and stays valid until the next call
// that answers text; each array of numbers until the next that answers
// numbers. The first number of an array is how many follow.
//
// The page also keeps karvelo_tokens_html(), the command's own section for
// a whole text, for whoever draws a text in one go.

#include <karvelo/command.h>
#include <karvelo/document.h>
#include <karvelo/settings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string answer;
std::vector<std::int32_t> numbers;

const char* answerWith(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

// Starts the array of numbers; finished() puts the count in front.
void startNumbers() { numbers.assign(1, 0); }
const std::int32_t* finished() {
    numbers[0] = static_cast<std::int32_t>(numbers.size() - 1);
    return numbers.data();
}
void put(std::int64_t number) { numbers.push_back(static_cast<std::int32_t>(number)); }

// The settings of the command's options: --mode=angle (`angle`), --special
// (`special`, escaped as the option takes it, when `hasSpecial`; it wins
// over the mode), --no-single-quotes (`singleQuotes` false), --comments and
// --language (`language`: 0 generic, 1 C, 2 C++, which take none of the
// generic rules' settings, so those are left as they are by default). None,
// with the option's message in `error`, for a special set that cannot be read.
std::optional<karvelo::Settings> settingsOf(int angle, int hasSpecial, const char* special, int singleQuotes,
                                            int comments, int language, std::string& error) {
    karvelo::Settings settings;
    settings.returnComments = comments != 0;
    if (language == 1 || language == 2) {
        settings.language = language == 1 ? karvelo::Settings::Language::C : karvelo::Settings::Language::Cpp;
        return settings;
    }
    if (angle != 0) settings.mode = karvelo::Settings::Mode::Angle;
    if (hasSpecial != 0) {
        std::optional<std::string> chars = karvelo::command::readSpecialChars(special, error);
        if (!chars) return std::nullopt;
        settings.mode = karvelo::Settings::Mode::CallerSet;
        settings.specialChars = std::move(*chars);
    }
    settings.singleQuotes = singleQuotes != 0;
    return settings;
}

// --- The text as the text area shows it -------------------------------------
//
// A text area holds UTF-16 and reads every CR LF and lone CR as a LF, so
// its places are not the text's bytes. Lines here end after each LF of the
// text; a line's units are what the text area holds of it.

unsigned char byteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// The UTF-16 units of one byte of valid UTF-8 (the document's text comes
// from the page's strings, so it is valid): none for a continuation byte,
// two for the lead of a character past U+FFFF, none for a CR that a LF
// follows, which the text area keeps only the LF of.
std::uint32_t unitsOf(std::string_view text, std::size_t at) {
    const unsigned char byte = byteAt(text, at);
    if (byte == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 0 : 1;
    if ((byte & 0xC0) == 0x80) return 0;
    return byte >= 0xF0 ? 2 : 1;
}

std::uint32_t unitsOf(std::string_view text) {
    std::uint32_t units = 0;
    for (std::size_t at = 0; at < text.size(); ++at) units += unitsOf(text, at);
    return units;
}

// How many bytes of `line` its first `units` units take (all of it if it
// has fewer). A place between a CR and its LF is taken as the place before
// the CR, where the text area's place before the LF is.
std::size_t bytesOfUnits(std::string_view line, std::uint32_t units) {
    std::size_t at = 0;
    for (std::uint32_t counted = 0; at < line.size(); ++at) {
        const std::uint32_t these = unitsOf(line, at);
        if (these > 0 && counted + these > units) break;
        counted += these;
        if (counted == units && these > 0) {
            ++at;
            while (at < line.size() && (byteAt(line, at) & 0xC0) == 0x80) ++at;
            break;
        }
    }
    return at;
}

struct Line {
    std::uint32_t bytes;
    std::uint32_t units;
};

void appendLines(std::vector<Line>& lines, std::string_view text) {
    for (std::size_t start = 0;;) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        const std::string_view line = text.substr(start, end - start);
        lines.push_back({static_cast<std::uint32_t>(line.size()), unitsOf(line)});
        if (newline == std::string_view::npos) return;
        start = end;
    }
}

// --- The markup --------------------------------------------------------------
//
// The command's page for the same text, a chunk at a time, drawn by the
// command's own htmlChunk(). A chunk closes at the first line start,
// kChunkLines from its first line on, that no drawn token spans, so the
// chunks are the command's whatever was edited.

constexpr std::int64_t kChunkLines = karvelo::command::kHtmlChunkLines;

struct Session {
    karvelo::Document document;
    bool comments; // drawn as tokens: asked for
    std::vector<Line> lines;

    bool drawnAsToken(karvelo::TokenKind kind) const {
        if (kind == karvelo::TokenKind::Blank) return false;
        return kind != karvelo::TokenKind::Comment || comments;
    }

    // Where line `line` (from 1) begins, in bytes and in the text area's units.
    std::size_t lineOffset(std::int64_t line) const {
        std::size_t offset = 0;
        for (std::int64_t at = 1; at < line && at <= static_cast<std::int64_t>(lines.size()); ++at)
            offset += lines[static_cast<std::size_t>(at - 1)].bytes;
        return offset;
    }

    // The byte of the place `units` units after the start of line `line`.
    std::size_t offsetOfUnits(std::int64_t line, std::uint32_t units) const {
        std::size_t offset = lineOffset(line);
        std::size_t index = static_cast<std::size_t>(std::max<std::int64_t>(line, 1) - 1);
        for (; index < lines.size() && units >= lines[index].units && index + 1 < lines.size(); ++index) {
            units -= lines[index].units;
            offset += lines[index].bytes;
        }
        if (index >= lines.size()) return document.size();
        // A line of as many units as bytes has a unit for each byte.
        if (lines[index].units == lines[index].bytes) return offset + std::min<std::size_t>(units, lines[index].bytes);
        return offset + bytesOfUnits(document.text(offset, lines[index].bytes), units);
    }

    // The index of the token that holds byte `offset`, or the token count
    // past the last.
    std::size_t tokenAt(std::size_t offset) const {
        std::size_t low = 0;
        std::size_t high = document.tokenCount();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const karvelo::Token token = *document.tokens(middle).begin();
            if (static_cast<std::size_t>(token.end.offset) <= offset) low = middle + 1;
            else high = middle;
        }
        return low;
    }

    // The index of the line holding byte `offset`: the one it starts, for a
    // line start.
    std::size_t lineIndexOf(std::size_t offset, std::size_t& lineStart) const {
        lineStart = 0;
        std::size_t index = 0;
        while (index + 1 < lines.size() && lineStart + lines[index].bytes <= offset) lineStart += lines[index++].bytes;
        return index;
    }
};

std::string lastError;
std::int64_t lastLineDrawn = 0;

// The parts of the chunk last drawn, and where its bytes begin.
std::vector<karvelo::command::HtmlPart> drawnParts;
std::int64_t drawnBegin = 0;

// The tokens that reach into bytes [begin, end).
std::vector<karvelo::Token> tokensOf(const Session* session, std::int64_t begin, std::int64_t end) {
    std::vector<karvelo::Token> tokens;
    for (const karvelo::Token& token : session->document.tokens(session->tokenAt(static_cast<std::size_t>(begin)))) {
        if (token.begin.offset >= end) break;
        tokens.push_back(token);
    }
    return tokens;
}

} // namespace

extern "C" {

// The page's style sheet, its script for a token's details, and its legend
// with the kinds' switches and the details box.
const char* karvelo_page_style() { return answerWith(karvelo::command::htmlPage().style); }
const char* karvelo_page_script() { return answerWith(karvelo::command::htmlPage().script); }
const char* karvelo_page_legend() { return answerWith(karvelo::command::htmlPage().legend); }

// The section of `length` bytes of `text` as --format=html writes it for a
// file called `name`, under the settings of the command's options (see
// settingsOf). A special set that cannot be read answers its message,
// prefixed by "error: ".
const char* karvelo_tokens_html(const char* text, std::size_t length, const char* name, int angle, int hasSpecial,
                                const char* special, int singleQuotes, int comments, int language) {
    std::string error;
    const std::optional<karvelo::Settings> settings =
        settingsOf(angle, hasSpecial, special, singleQuotes, comments, language, error);
    if (!settings) return answerWith("error: " + error);
    karvelo::command::HtmlSection section = karvelo::command::htmlSection(std::string_view(text, length), name, *settings);
    if (section.stop) return answerWith("error: " + section.stop.message);
    return answerWith(std::move(section.html));
}

// A document of `length` bytes of `text` under the settings of the command's
// options, as for karvelo_tokens_html; none for a special set that cannot be
// read, whose message karvelo_document_error() then answers.
Session* karvelo_document_create(const char* text, std::size_t length, int angle, int hasSpecial, const char* special,
                                 int singleQuotes, int comments, int language) {
    std::optional<karvelo::Settings> settings =
        settingsOf(angle, hasSpecial, special, singleQuotes, comments, language, lastError);
    if (!settings) return nullptr;
    // Every byte comes as a token, so that the page draws the text itself.
    settings->blanks = true;
    const std::string_view bytes(text, length);
    auto* session = new Session{karvelo::Document(std::string(bytes), *settings), comments != 0, {}};
    appendLines(session->lines, bytes);
    return session;
}

const char* karvelo_document_error() { return lastError.c_str(); }

void karvelo_document_destroy(Session* session) { delete session; }

// The text's size in bytes, its lines (from 1; the last one after its last
// newline), its tokens (blanks and comments included) and its units in the
// text area.
const std::int32_t* karvelo_document_counts(const Session* session) {
    startNumbers();
    put(static_cast<std::int64_t>(session->document.size()));
    put(static_cast<std::int64_t>(session->lines.size()));
    put(static_cast<std::int64_t>(session->document.tokenCount()));
    std::int64_t units = 0;
    for (const Line& line : session->lines) units += line.units;
    put(units);
    return finished();
}

// Replaces the text area's units [from, to), counted from the start of line
// `line`, with the `length` bytes of `text`; with `lineEnds`, each newline of
// `text` becomes the line end of the line the edit begins on (CR LF, where
// it has one), as a typed line break. Answers the change: its first token,
// the tokens removed and inserted, the byte it begins at, the bytes removed
// and inserted, the lines it added (negative for lines it took away), and
// the first and last line of the new tokens, and the bytes [begin, end) they hold.
const std::int32_t* karvelo_document_edit(Session* session, int line, std::uint32_t from, std::uint32_t to,
                                          const char* text, std::size_t length, int lineEnds) {
    const std::size_t begin = session->offsetOfUnits(line, from);
    const std::size_t end = std::max(begin, session->offsetOfUnits(line, to));
    std::string inserted(text, length);
    std::size_t lineStart = 0;
    const std::size_t first = session->lineIndexOf(begin, lineStart);
    if (lineEnds != 0) {
        const std::uint32_t lineBytes = session->lines[first].bytes;
        if (lineBytes >= 2 && session->document.text(lineStart + lineBytes - 2, 2) == "\r\n") {
            std::string crlf;
            for (const char c : inserted) crlf += c == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1);
            inserted = std::move(crlf);
        }
    }
    std::size_t lastStart = 0;
    const std::size_t last = session->lineIndexOf(end, lastStart);
    const std::size_t spanBefore = lastStart + session->lines[last].bytes - lineStart;

    const std::string removed = session->document.text(begin, end - begin);
    const bool afterCr = begin > 0 && session->document.text(begin - 1, 1) == "\r";
    const karvelo::Document::Change change = session->document.replace(begin, end - begin, inserted);

    // The lines from the edit's first to its last are counted again, but
    // for an edit within a line that neither takes nor puts a line end, nor
    // parts a CR from the LF after it: a key in a long line is counted by its
    // own bytes, not the line's.
    const auto holdsLineEnds = [](std::string_view bytes) { return bytes.find_first_of("\r\n") != std::string_view::npos; };
    std::vector<Line> fresh;
    if (first == last && !afterCr && !holdsLineEnds(removed) && !holdsLineEnds(inserted)) {
        const Line& line = session->lines[first];
        fresh.push_back({static_cast<std::uint32_t>(line.bytes - removed.size() + inserted.size()),
                         line.units - unitsOf(removed) + unitsOf(inserted)});
    } else {
        const std::size_t spanAfter = spanBefore - (end - begin) + inserted.size();
        appendLines(fresh, session->document.text(lineStart, spanAfter));
        // The span ends with a newline, and the line after it is kept (the
        // empty last line of a text that ends with one too), unless the span
        // holds the last line: then the empty line that appendLines adds
        // after a final newline stands for it.
        if (last + 1 < session->lines.size() && fresh.back().bytes == 0) fresh.pop_back();
    }
    const auto at = session->lines.begin() + static_cast<std::ptrdiff_t>(first);
    session->lines.erase(at, at + static_cast<std::ptrdiff_t>(last - first + 1));
    session->lines.insert(session->lines.begin() + static_cast<std::ptrdiff_t>(first), fresh.begin(), fresh.end());

    startNumbers();
    put(static_cast<std::int64_t>(change.first));
    put(static_cast<std::int64_t>(change.removed));
    put(static_cast<std::int64_t>(change.inserted));
    put(static_cast<std::int64_t>(begin));
    put(static_cast<std::int64_t>(end - begin));
    put(static_cast<std::int64_t>(inserted.size()));
    put(static_cast<std::int64_t>(fresh.size()) - static_cast<std::int64_t>(last - first + 1));
    // The lines the new tokens are on; a token's final newline starts no line of its.
    std::int64_t firstLine = static_cast<std::int64_t>(session->lines.size());
    std::int64_t lastLine = firstLine;
    if (change.first < session->document.tokenCount()) {
        firstLine = lastLine = (*session->document.tokens(change.first).begin()).begin.line;
        if (change.inserted > 0) {
            const karvelo::Token token = *session->document.tokens(change.first + change.inserted - 1).begin();
            lastLine = std::max(firstLine, token.end.column == 1 ? token.end.line - 1 : token.end.line);
        }
    }
    put(firstLine);
    put(lastLine);
    // The bytes of the new tokens.
    std::int64_t changedBegin = static_cast<std::int64_t>(begin);
    std::int64_t changedEnd = changedBegin;
    if (change.inserted > 0) {
        changedBegin = (*session->document.tokens(change.first).begin()).begin.offset;
        changedEnd = (*session->document.tokens(change.first + change.inserted - 1).begin()).end.offset;
    }
    put(changedBegin);
    put(changedEnd);
    return finished();
}

// The tokens drawn as tokens: not the blanks, and the comments only when asked for.
std::size_t karvelo_document_drawn_tokens(const Session* session) {
    std::size_t drawn = 0;
    for (const karvelo::Token& token : session->document.tokens()) drawn += session->drawnAsToken(token.kind) ? 1 : 0;
    return drawn;
}

// The bytes of lines [first, end) (from 1), for the text area; their count
// is karvelo_answer_length()'s, since they may hold NULs.
const char* karvelo_document_lines(const Session* session, int first, int end) {
    const std::size_t offset = session->lineOffset(first);
    return answerWith(session->document.text(offset, session->lineOffset(end) - offset));
}

std::size_t karvelo_answer_length() { return answer.size(); }

// The slice of line `line` (from 1) that the text area holds when the line
// alone is more than it holds: at most `bytes` of its bytes from its unit
// `from`, both ends moved back to a character's start (not between a CR and
// its LF, nor inside a character). Answers the slice's first and end unit
// and the line's units; its bytes are the text answer (karvelo_answer_text(),
// karvelo_answer_length()).
const std::int32_t* karvelo_document_line_slice(const Session* session, int line, std::uint32_t from,
                                               std::uint32_t bytes) {
    startNumbers();
    if (line < 1 || static_cast<std::size_t>(line) > session->lines.size()) {
        answer.clear();
        return finished();
    }
    const Line& held = session->lines[static_cast<std::size_t>(line - 1)];
    const std::string text = session->document.text(session->lineOffset(line), held.bytes);
    const std::size_t first = bytesOfUnits(text, from);
    std::size_t end = std::min(text.size(), first + bytes);
    const auto insideCharacter = [&](std::size_t at) {
        return at < text.size() && ((byteAt(text, at) & 0xC0) == 0x80 || (text[at] == '\n' && at > first && text[at - 1] == '\r'));
    };
    while (end > first && insideCharacter(end)) --end;
    answer = text.substr(first, end - first);
    put(unitsOf(std::string_view(text).substr(0, first)));
    put(unitsOf(std::string_view(text).substr(0, end)));
    put(held.units);
    return finished();
}

const char* karvelo_answer_text() { return answer.c_str(); }

// The lines [first, end) (from 1) around line `middle` that hold no more
// than about `bytes` bytes, the line `middle` among them: the part of a long
// text that the text area holds. Answers first and end.
const std::int32_t* karvelo_document_window(const Session* session, int middle, int bytes) {
    const std::int64_t count = static_cast<std::int64_t>(session->lines.size());
    middle = std::clamp<std::int64_t>(middle, 1, count);
    std::int64_t first = middle;
    std::int64_t end = middle + 1;
    std::int64_t held = session->lines[static_cast<std::size_t>(middle - 1)].bytes;
    for (bool grew = true; grew;) {
        grew = false;
        if (first > 1 && held + session->lines[static_cast<std::size_t>(first - 2)].bytes <= bytes) {
            held += session->lines[static_cast<std::size_t>(--first - 1)].bytes;
            grew = true;
        }
        if (end <= count && held + session->lines[static_cast<std::size_t>(end - 1)].bytes <= bytes) {
            held += session->lines[static_cast<std::size_t>(end++ - 1)].bytes;
            grew = true;
        }
    }
    startNumbers();
    put(first);
    put(end);
    return finished();
}

// The chunks of the whole text, as the command's page cuts it: the first
// and last line of each.
const std::int32_t* karvelo_document_chunks(const Session* session) {
    startNumbers();
    std::int64_t chunkFirst = 1;
    std::int64_t last = 0;
    bool any = false;
    const auto lineStart = [&](std::int64_t line) {
        if (line < chunkFirst + kChunkLines) return;
        put(chunkFirst);
        put(line - 1);
        chunkFirst = line;
    };
    for (const karvelo::Token& token : session->document.tokens()) {
        if (token.begin.column == 1) lineStart(token.begin.line);
        // The lines that begin inside text drawn as it is; the one after
        // its last newline begins with the next token.
        const std::int64_t lastInside = token.end.column == 1 ? token.end.line - 1 : token.end.line;
        if (!session->drawnAsToken(token.kind))
            for (std::int64_t line = std::max(token.begin.line + 1, chunkFirst + kChunkLines); line <= lastInside;
                 line = std::max(line + 1, chunkFirst + kChunkLines))
                lineStart(line);
        last = std::max(lastInside, chunkFirst);
        any = true;
    }
    if (any) {
        put(chunkFirst);
        put(last);
    }
    return finished();
}

// The markup of the chunk of lines [firstLine, lastLine] (from 1), or of the
// lines from firstLine to the end with `toEnd`; karvelo_last_line() then
// answers its last line. With `outline`, each part of a long line is left
// empty, an element <span class=p style="width:Nch"></span> as wide as its
// columns, for karvelo_document_part_html() to fill when it comes near the
// screen: a line of 300 KB is tens of thousands of elements, most of them
// far from it. karvelo_chunk_parts() answers where the parts are.
const char* karvelo_document_chunk_html(const Session* session, int firstLine, int lastLine, int toEnd,
                                        int outline) {
    const std::int64_t begin = static_cast<std::int64_t>(session->lineOffset(firstLine));
    const std::int64_t end = toEnd != 0 ? static_cast<std::int64_t>(session->document.size())
                                        : static_cast<std::int64_t>(session->lineOffset(lastLine + 1));
    const std::vector<karvelo::Token> tokens = tokensOf(session, begin, end);
    std::int64_t after = lastLine;
    if (toEnd != 0) {
        after = firstLine;
        if (!tokens.empty()) {
            const karvelo::Token& token = tokens.back();
            after = token.end.column == 1 && token.end.line > firstLine ? token.end.line - 1 : token.end.line;
        }
    }
    lastLineDrawn = after;
    drawnBegin = begin;
    const std::string markup = karvelo::command::htmlChunk(tokens, begin, end, firstLine, after, session->comments,
                                                           drawnParts, outline != 0);
    if (outline == 0 || drawnParts.empty()) return answerWith(markup);
    answer.clear();
    std::size_t copied = 0;
    for (const karvelo::command::HtmlPart& part : drawnParts) {
        // The part's opening tag is "<span class=p>": its style goes in before the ">".
        answer.append(markup, copied, part.begin - 1 - copied);
        answer += " style=\"width:" + std::to_string(part.columns) + "ch\">";
        copied = part.end;
    }
    answer.append(markup, copied, std::string::npos);
    return answer.c_str();
}

// The parts of the chunk last drawn: the byte its chunk begins at, then for
// each part the bytes [from, to) it draws, its line and the column it begins at.
const std::int32_t* karvelo_chunk_parts() {
    startNumbers();
    put(drawnBegin);
    for (const karvelo::command::HtmlPart& part : drawnParts) {
        put(part.from);
        put(part.to);
        put(part.line);
        put(static_cast<std::int64_t>(part.column));
    }
    return finished();
}

// The contents of a part that draws bytes [from, to), begun at column
// `column` of line `line`: for an outline's empty part, or for a part that
// an edit changed.
const char* karvelo_document_part_html(const Session* session, int from, int to, int line, int column) {
    karvelo::command::HtmlPart part;
    part.from = from;
    part.to = to;
    part.line = line;
    part.column = static_cast<std::uint64_t>(column);
    return answerWith(karvelo::command::htmlPart(tokensOf(session, from, to), part, session->comments));
}

// The markup of bytes [from, to) of a chunk where they lie outside its
// parts (before its first, or between a line's last and a later line's
// first), for an edit there.
const char* karvelo_document_between_html(const Session* session, int from, int to) {
    return answerWith(karvelo::command::htmlBetweenParts(tokensOf(session, from, to), from, to, session->comments));
}

// The bytes of line `line` (from 1), its newline aside: its start and end.
const std::int32_t* karvelo_document_line_bytes(const Session* session, int line) {
    const std::size_t start = session->lineOffset(line);
    std::size_t end = start;
    if (line >= 1 && static_cast<std::size_t>(line) <= session->lines.size()) {
        end += session->lines[static_cast<std::size_t>(line - 1)].bytes;
        if (end > start && session->document.text(end - 1, 1) == "\n") --end;
    }
    startNumbers();
    put(static_cast<std::int64_t>(start));
    put(static_cast<std::int64_t>(end));
    return finished();
}

int karvelo_last_line() { return lastLineDrawn; }

// The offsets of the tokens drawn as tokens on lines [firstLine, lastLine]
// (from 1), or from firstLine to the end with `toEnd`, in order: their titles.
const std::int32_t* karvelo_document_titles(const Session* session, int firstLine, int lastLine,
                                            int toEnd) {
    const std::int64_t begin = static_cast<std::int64_t>(session->lineOffset(firstLine));
    const std::int64_t end = toEnd != 0 ? static_cast<std::int64_t>(session->document.size())
                                        : static_cast<std::int64_t>(session->lineOffset(lastLine + 1));
    startNumbers();
    for (const karvelo::Token& token : session->document.tokens(session->tokenAt(static_cast<std::size_t>(begin)))) {
        if (token.begin.offset >= end) break;
        if (session->drawnAsToken(token.kind)) put(token.begin.offset);
    }
    return finished();
}

// Tokens [first, first + count) (fewer where they end), six numbers each:
// its kind (TokenKind's value), offset, line, column, bytes, and whether it
// is drawn as a token (1) or as text (0).
const std::int32_t* karvelo_document_tokens(const Session* session, std::size_t first, std::size_t count) {
    startNumbers();
    std::size_t taken = 0;
    for (const karvelo::Token& token : session->document.tokens(first)) {
        if (taken++ >= count) break;
        put(static_cast<std::int64_t>(token.kind));
        put(token.begin.offset);
        put(token.begin.line);
        put(token.begin.column);
        put(static_cast<std::int64_t>(token.text.size()));
        put(session->drawnAsToken(token.kind) ? 1 : 0);
    }
    return finished();
}

// The `length` bytes of the text from `offset`; karvelo_answer_length()
// answers how many.
const char* karvelo_document_text(const Session* session, std::size_t offset, std::size_t length) {
    return answerWith(session->document.text(std::min(offset, session->document.size()), length));
}

} // extern "C"
