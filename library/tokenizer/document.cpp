#include <karvelo/document.h>

#include <karvelo/detail/c_family.h>
#include <karvelo/line_state.h>
#include <karvelo/tokenizer.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace karvelo {

namespace {

// A block is cut at the first line start a scan may begin at past this many
// bytes, and one that edits grew past kLongBlock is cut again: an edit moves
// at most its block's bytes and tokens.
constexpr std::size_t kBlockBytes = 8 * 1024;
constexpr std::size_t kLongBlock = 3 * kBlockBytes;

// How far before an edit a re-scan within a long line begins.
constexpr std::int64_t kLookBack = 64;

constexpr std::uint8_t kClean = 1;    // no token spans the line start
constexpr std::uint8_t kDropping = 2; // whitespace is being dropped there

std::uint8_t flagsOf(bool clean, bool dropping) {
    return static_cast<std::uint8_t>((clean ? kClean : 0) | (dropping ? kDropping : 0));
}

// Whether a token that ends at a line start ends there whatever follows: a
// newline token, or a blank, which ends at its newline. A block comment or a
// literal ends on a newline only where the text ends and cut it short, and
// a line comment only after a line splice, which joins the next line. (A
// splice that is a blank of its own is one for the byte after its newline,
// which a scan resumed at that line start reads as before: an edit re-scans
// from the line before its own.)
bool endsLineForGood(const Token& token) {
    return token.kind == TokenKind::Newline || token.kind == TokenKind::Blank;
}

std::out_of_range pastTheEnd(const char* what, std::size_t offset, std::size_t size) {
    return std::out_of_range(std::string("Document::") + what + ": offset " + std::to_string(offset) +
                             " past the text's end at " + std::to_string(size));
}

} // namespace

struct Document::Fresh {
    std::vector<Stored> tokens;
    std::vector<std::int64_t> lineStarts; // those the scan passed, after its resume point
    std::vector<std::uint8_t> lineFlags;
    // Where the scan last may begin again: the resume point, or the last
    // line start it passed where a scan may begin, as counts of the above up
    // to it, with its place and state.
    std::size_t cleanTokens = 0;
    std::size_t cleanLines = 0;
    std::int64_t cleanOffset = 0;
    std::int64_t cleanLine = 0;
    std::int64_t cleanColumn = 1;
    bool cleanDropping = true;
};

Document::Document(std::string text, Settings settings) : rules(std::move(settings)), lossless(rules) {
    if (std::string why = unusableSettings(rules); !why.empty()) throw std::invalid_argument(why);
    lossless.blanks = true;
    Block whole;
    whole.text = std::move(text);
    whole.lineStarts.push_back(0);
    whole.lineFlags.push_back(flagsOf(true, true));
    Tokenizer tokenizer;
    tokenizer.setSettings(lossless);
    tokenizer.attachView(whole.text);
    scanInto(tokenizer, whole.tokens, whole.lineStarts, whole.lineFlags, [](const Boundary&) { return false; });
    whole.visible = visibleIn(whole.tokens, 0, whole.tokens.size());
    blocks.push_back(std::move(whole));
    splitIfLong(0);
    renumber(0);
}

// Of the line starts a token passes, only one at its end, after a blank or
// a newline token, is one a scan may begin at.
template <class StopAt>
void Document::scanInto(Tokenizer& tokenizer, std::vector<Stored>& tokens, std::vector<std::int64_t>& lineStarts,
                        std::vector<std::uint8_t>& lineFlags, StopAt&& stopAt) {
    for (;;) {
        const bool droppingBefore = tokenizer.state().dropping;
        const Token token = tokenizer.next();
        if (token.kind == TokenKind::End) return;
        tokens.push_back({token.begin.offset, token.begin.line - 1, token.kind, token.complete, droppingBefore});
        const bool droppingAfter = tokenizer.state().dropping;
        const std::string_view bytes = token.text;
        bool cleanLineStart = false;
        for (std::size_t nl = bytes.find('\n'); nl != std::string_view::npos; nl = bytes.find('\n', nl + 1)) {
            const std::int64_t start = token.begin.offset + static_cast<std::int64_t>(nl) + 1;
            cleanLineStart = nl + 1 == bytes.size() && endsLineForGood(token);
            lineStarts.push_back(start);
            lineFlags.push_back(flagsOf(cleanLineStart, cleanLineStart ? droppingAfter : droppingBefore));
        }
        if (stopAt(Boundary{token.end.offset, token.end.line - 1, droppingAfter, cleanLineStart})) return;
    }
}

bool Document::shows(TokenKind kind) const {
    if (rules.blanks) return true;
    if (kind == TokenKind::Blank) return false;
    return kind != TokenKind::Comment || rules.returnComments;
}

std::size_t Document::visibleIn(const std::vector<Stored>& tokens, std::size_t from, std::size_t to) const {
    if (rules.blanks) return to - from;
    return static_cast<std::size_t>(
        std::count_if(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.begin() + static_cast<std::ptrdiff_t>(to),
                      [this](const Stored& token) { return shows(token.kind); }));
}

// Each token ends where the next begins, the last where its block ends.
Token Document::tokenAt(const Block& block, std::size_t index) const {
    const Stored& stored = block.tokens[index];
    const bool last = index + 1 == block.tokens.size();
    const std::int64_t endOffset = last ? static_cast<std::int64_t>(block.text.size()) : block.tokens[index + 1].offset;
    const std::int64_t endLine = last ? static_cast<std::int64_t>(block.lineStarts.size()) - 1 : block.tokens[index + 1].line;
    const auto lineAt = [&block](std::int64_t line) { return block.lineStarts[static_cast<std::size_t>(line)]; };
    Token token;
    token.kind = stored.kind;
    token.complete = stored.complete;
    token.text = std::string_view(block.text.data() + stored.offset, static_cast<std::size_t>(endOffset - stored.offset));
    token.begin = {block.offset + stored.offset, block.line + stored.line + 1, stored.offset - lineAt(stored.line) + 1};
    token.end = {block.offset + endOffset, block.line + endLine + 1, endOffset - lineAt(endLine) + 1};
    return token;
}

void Document::renumber(std::size_t fromBlock) {
    std::int64_t offset = 0;
    std::int64_t line = 0;
    std::size_t visible = 0;
    if (fromBlock > 0) {
        const Block& before = blocks[fromBlock - 1];
        offset = before.offset + static_cast<std::int64_t>(before.text.size());
        line = before.line + static_cast<std::int64_t>(before.lineStarts.size()) - 1;
        visible = before.firstVisible + before.visible;
    }
    for (std::size_t at = fromBlock; at < blocks.size(); ++at) {
        Block& block = blocks[at];
        block.offset = offset;
        block.line = line;
        block.firstVisible = visible;
        offset += static_cast<std::int64_t>(block.text.size());
        line += static_cast<std::int64_t>(block.lineStarts.size()) - 1;
        visible += block.visible;
    }
    totalSize = static_cast<std::size_t>(offset);
    totalNewlines = line;
    visibleTotal = visible;
}

std::size_t Document::blockHolding(std::size_t offset) const {
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), static_cast<std::int64_t>(offset),
                                        [](std::int64_t at, const Block& block) { return at < block.offset; });
    return static_cast<std::size_t>(after - blocks.begin()) - 1;
}

// The next block's lines join this one's; its line 0 is this one's end.
void Document::mergeNext(std::size_t at, std::int64_t shift) {
    Block& block = blocks[at];
    Block& next = blocks[at + 1];
    const auto lineShift = static_cast<std::int64_t>(block.lineStarts.size()) - 1;
    block.text += next.text;
    for (Stored token : next.tokens) {
        token.offset += shift;
        token.line += lineShift;
        block.tokens.push_back(token);
    }
    block.lineStarts.pop_back();
    block.lineFlags.pop_back();
    for (std::size_t line = 0; line < next.lineStarts.size(); ++line) {
        block.lineStarts.push_back(next.lineStarts[line] + shift);
        block.lineFlags.push_back(next.lineFlags[line]);
    }
    block.visible += next.visible;
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

// Cuts a long block at line starts a scan may begin at, about kBlockBytes
// apart; the lines of a token that spans them stay together.
void Document::splitIfLong(std::size_t at) {
    if (blocks[at].text.size() <= kLongBlock) return;
    Block whole = std::move(blocks[at]);
    std::vector<Block> pieces;
    std::size_t firstLine = 0;
    std::size_t firstToken = 0;
    const auto cut = [&](std::size_t endLine) {
        Block piece;
        const std::int64_t from = whole.lineStarts[firstLine];
        const std::int64_t to = endLine < whole.lineStarts.size() ? whole.lineStarts[endLine] : static_cast<std::int64_t>(whole.text.size());
        piece.text = whole.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        std::size_t token = firstToken;
        for (; token < whole.tokens.size() && whole.tokens[token].offset < to; ++token) {
            Stored stored = whole.tokens[token];
            stored.offset -= from;
            stored.line -= static_cast<std::int64_t>(firstLine);
            piece.tokens.push_back(stored);
        }
        const std::size_t lastLine = std::min(endLine, whole.lineStarts.size() - 1);
        for (std::size_t line = firstLine; line <= lastLine; ++line) {
            piece.lineStarts.push_back(whole.lineStarts[line] - from);
            piece.lineFlags.push_back(whole.lineFlags[line]);
        }
        piece.visible = visibleIn(piece.tokens, 0, piece.tokens.size());
        pieces.push_back(std::move(piece));
        firstLine = endLine;
        firstToken = token;
    };
    for (std::size_t line = 1; line + 1 < whole.lineStarts.size(); ++line) {
        const auto bytes = static_cast<std::size_t>(whole.lineStarts[line] - whole.lineStarts[firstLine]);
        const bool rest = whole.text.size() - static_cast<std::size_t>(whole.lineStarts[line]) >= kBlockBytes / 2;
        if (bytes >= kBlockBytes && rest && (whole.lineFlags[line] & kClean) != 0) cut(line);
    }
    cut(whole.lineStarts.size());
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at));
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(pieces.begin()),
                  std::make_move_iterator(pieces.end()));
}

std::string Document::text() const {
    std::string whole;
    whole.reserve(totalSize);
    for (const Block& block : blocks) whole += block.text;
    return whole;
}

std::string Document::text(std::size_t offset, std::size_t length) const {
    if (offset > totalSize) throw pastTheEnd("text", offset, totalSize);
    length = std::min(length, totalSize - offset);
    std::string part;
    part.reserve(length);
    for (std::size_t at = blockHolding(offset); part.size() < length; ++at) {
        const Block& block = blocks[at];
        const auto from = offset + part.size() - static_cast<std::size_t>(block.offset);
        part.append(block.text, from, length - part.size());
    }
    return part;
}

std::size_t Document::lineAtOrBefore(const Block& block, std::int64_t where) {
    return static_cast<std::size_t>(std::upper_bound(block.lineStarts.begin(), block.lineStarts.end(), where) -
                                    block.lineStarts.begin()) - 1;
}

std::size_t Document::firstTokenFrom(const Block& block, std::int64_t where) {
    return static_cast<std::size_t>(std::lower_bound(block.tokens.begin(), block.tokens.end(), where,
                                                     [](const Stored& token, std::int64_t w) { return token.offset < w; }) -
                                    block.tokens.begin());
}

// From the last line start at or before the anchor where a scan may begin
// (past a token that spans a line start, from the line it begins on), or
// in a long line from a token a little before the edit: no rule looks
// further ahead past a token than a raw string's delimiter, unless through
// a line splice, so a token that begins kLookBack bytes before the anchor,
// with no backslash between it and the edit nor before it across blanks,
// is made as before.
Document::ResumePoint Document::resumePointFor(const Block& block, std::int64_t anchor, std::int64_t editAt) {
    std::size_t line = lineAtOrBefore(block, anchor);
    while ((block.lineFlags[line] & kClean) == 0) {
        const std::size_t spanning = firstTokenFrom(block, block.lineStarts[line]) - 1;
        line = static_cast<std::size_t>(block.tokens[spanning].line);
    }
    const ResumePoint lineStart{firstTokenFrom(block, block.lineStarts[line]), line, block.lineStarts[line],
                                (block.lineFlags[line] & kDropping) != 0};
    const std::int64_t near = anchor - kLookBack;
    if (near <= lineStart.offset) return lineStart;
    const std::size_t token = firstTokenFrom(block, near + 1) - 1; // the last that begins at or before it
    if (token <= lineStart.token) return lineStart;
    const Stored& stored = block.tokens[token];
    const std::string_view between(block.text.data() + stored.offset, static_cast<std::size_t>(editAt - stored.offset));
    if (between.find('\\') != std::string_view::npos) return lineStart;
    // Nor may a backslash come before it with only blanks between, which
    // a newline put after them would make a splice of.
    std::int64_t before = stored.offset;
    while (before > lineStart.offset && detail::c_family::isSpliceBlank(block.text[static_cast<std::size_t>(before - 1)]))
        --before;
    if (before > 0 && block.text[static_cast<std::size_t>(before - 1)] == '\\') return lineStart;
    return {token, static_cast<std::size_t>(stored.line), stored.offset, stored.dropping};
}

// The tokens a re-scan made that differ from those it replaced: those at
// its head that end before the edit are the old ones again, and those at
// its tail that begin past it are the old ones moved, so that an edit in a
// long line names the tokens it touched, not the line's.
Document::Change Document::changeBetween(const Block& block, std::size_t firstToken, std::size_t oldEnd,
                                         const std::vector<Stored>& fresh, const EditPlaces& edit) const {
    const std::vector<Stored>& old = block.tokens;
    const auto oldEndOf = [&](std::size_t i) { return i + 1 < old.size() ? old[i + 1].offset : edit.oldSize; };
    const std::int64_t freshLast = oldEnd < old.size() ? old[oldEnd].offset + edit.delta : edit.oldSize + edit.delta;
    const auto freshEndOf = [&](std::size_t i) { return i + 1 < fresh.size() ? fresh[i + 1].offset : freshLast; };
    const auto same = [](const Stored& a, const Stored& b) { return a.kind == b.kind && a.complete == b.complete; };

    const std::size_t oldCount = oldEnd - firstToken;
    std::size_t head = 0;
    while (head < fresh.size() && head < oldCount) {
        const Stored& now = fresh[head];
        const Stored& was = old[firstToken + head];
        if (!same(now, was) || now.offset != was.offset || freshEndOf(head) != oldEndOf(firstToken + head) ||
            freshEndOf(head) > edit.at)
            break;
        ++head;
    }
    std::size_t tail = 0;
    while (head + tail < fresh.size() && head + tail < oldCount) {
        const std::size_t f = fresh.size() - 1 - tail;
        const std::size_t o = oldEnd - 1 - tail;
        if (!same(fresh[f], old[o]) || old[o].offset < edit.end || fresh[f].offset != old[o].offset + edit.delta ||
            freshEndOf(f) != oldEndOf(o) + edit.delta || fresh[f].line != old[o].line + edit.lineDelta)
            break;
        ++tail;
    }
    return Change{block.firstVisible + visibleIn(old, 0, firstToken + head),
                  visibleIn(old, firstToken + head, oldEnd - tail),
                  visibleIn(fresh, head, fresh.size() - tail)};
}

Document::Change Document::replace(std::size_t offset, std::size_t length, std::string_view replacement) {
    if (offset > totalSize) throw pastTheEnd("replace", offset, totalSize);
    length = std::min(length, totalSize - offset);
    // The bytes put in may be the document's own (a token's text), which the
    // blocks joined below move: they are copied first.
    const std::string text(replacement);
    // The line the byte before the edit lies on is read again too: what
    // ends a line may join it to the next.
    const std::size_t anchor = offset > 0 ? offset - 1 : 0;
    const std::size_t at = blockHolding(anchor);
    while (offset + length > static_cast<std::size_t>(blocks[at].offset) + blocks[at].text.size())
        mergeNext(at, static_cast<std::int64_t>(blocks[at].text.size()));
    Block& block = blocks[at];
    const auto editAt = static_cast<std::int64_t>(offset) - block.offset;
    const auto editEnd = editAt + static_cast<std::int64_t>(length);
    const auto delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(length);
    const auto insertedEnd = editAt + static_cast<std::int64_t>(text.size());

    const ResumePoint resume = resumePointFor(block, static_cast<std::int64_t>(anchor) - block.offset, editAt);
    const std::size_t firstToken = resume.token;
    const std::size_t resumeLine = resume.line;

    const auto newlines = [](std::string_view bytes) {
        return static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    };
    const std::int64_t lineDelta =
        newlines(text) - newlines(std::string_view(block.text).substr(static_cast<std::size_t>(editAt), length));
    block.text.replace(static_cast<std::size_t>(editAt), length, text);

    // The old tokens and lines keep their old places until the splice below.
    Fresh fresh;
    fresh.cleanOffset = resume.offset;
    fresh.cleanLine = static_cast<std::int64_t>(resumeLine);
    fresh.cleanColumn = resume.offset - block.lineStarts[resumeLine] + 1;
    fresh.cleanDropping = resume.dropping;
    // Where the scan came back in step with the old tokens: the old place of
    // the token it would make next, or -1 for nowhere.
    std::int64_t matchedAt = -1;
    for (;;) {
        Tokenizer tokenizer;
        tokenizer.setSettings(lossless);
        LineState from;
        from.resumeAt = {fresh.cleanOffset, fresh.cleanLine + 1, fresh.cleanColumn};
        from.dropping = fresh.cleanDropping;
        tokenizer.attachView(block.text, from);
        const std::int64_t oldSize = static_cast<std::int64_t>(block.text.size()) - delta;
        scanInto(tokenizer, fresh.tokens, fresh.lineStarts, fresh.lineFlags, [&](const Boundary& boundary) {
            if (boundary.cleanLineStart) {
                fresh.cleanTokens = fresh.tokens.size();
                fresh.cleanLines = fresh.lineStarts.size();
                fresh.cleanOffset = boundary.offset;
                fresh.cleanLine = boundary.line;
                fresh.cleanColumn = 1;
                fresh.cleanDropping = boundary.dropping;
            }
            // Past the edit, with the byte before it one of the old text (a
            // quote or a slash reads the byte before it), the text is as it
            // was: where an old token began there in the same state, the old
            // tokens go on.
            const std::int64_t old = boundary.offset - delta;
            if (boundary.offset <= insertedEnd || old <= editEnd) return false;
            const std::size_t token = firstTokenFrom(block, old);
            const bool inStep =
                token < block.tokens.size()
                    ? block.tokens[token].offset == old && block.tokens[token].dropping == boundary.dropping
                    : old == oldSize && block.lineStarts.back() == old &&
                          block.lineFlags.back() == flagsOf(true, boundary.dropping) && boundary.cleanLineStart;
            if (inStep) matchedAt = old;
            return inStep;
        });
        if (matchedAt >= 0 || at + 1 == blocks.size()) break;
        // The scan ran to the block's end out of step with the old tokens:
        // the next block's lines join, and the scan goes on from the last
        // place it may begin again at, what it made after that made again.
        fresh.tokens.resize(fresh.cleanTokens);
        fresh.lineStarts.resize(fresh.cleanLines);
        fresh.lineFlags.resize(fresh.cleanLines);
        // The joined lines' old places count from the block's old size. The
        // block at least doubles, so that a scan that stays out of step (a
        // comment opened to the text's end, where no line start is one a
        // scan may begin at) reads each byte a few times, not once a block.
        const std::size_t before = block.text.size();
        do {
            mergeNext(at, static_cast<std::int64_t>(block.text.size()) - delta);
        } while (at + 1 < blocks.size() && block.text.size() < 2 * before);
    }

    // The splice: the old tokens and lines before the resume point, the
    // fresh ones, then the old ones from where the scan came back in step,
    // moved.
    std::size_t oldKeptToken = block.tokens.size();
    std::size_t oldKeptLine = block.lineStarts.size();
    std::int64_t lineShift = 0;
    if (matchedAt >= 0) {
        oldKeptToken = firstTokenFrom(block, matchedAt);
        oldKeptLine = lineAtOrBefore(block, matchedAt) + 1;
        lineShift = (static_cast<std::int64_t>(resumeLine) + 1 + static_cast<std::int64_t>(fresh.lineStarts.size())) -
                    static_cast<std::int64_t>(oldKeptLine);
    }
    const Change change = changeBetween(block, firstToken, oldKeptToken, fresh.tokens,
                                        {editAt, editEnd, delta, lineDelta,
                                         static_cast<std::int64_t>(block.text.size()) - delta});
    std::vector<Stored> tokens;
    tokens.reserve(firstToken + fresh.tokens.size() + (block.tokens.size() - oldKeptToken));
    tokens.insert(tokens.end(), block.tokens.begin(), block.tokens.begin() + static_cast<std::ptrdiff_t>(firstToken));
    tokens.insert(tokens.end(), fresh.tokens.begin(), fresh.tokens.end());
    for (std::size_t token = oldKeptToken; token < block.tokens.size(); ++token) {
        Stored moved = block.tokens[token];
        moved.offset += delta;
        moved.line += lineShift;
        tokens.push_back(moved);
    }
    std::vector<std::int64_t> lineStarts(block.lineStarts.begin(), block.lineStarts.begin() + static_cast<std::ptrdiff_t>(resumeLine) + 1);
    std::vector<std::uint8_t> lineFlags(block.lineFlags.begin(), block.lineFlags.begin() + static_cast<std::ptrdiff_t>(resumeLine) + 1);
    lineStarts.insert(lineStarts.end(), fresh.lineStarts.begin(), fresh.lineStarts.end());
    lineFlags.insert(lineFlags.end(), fresh.lineFlags.begin(), fresh.lineFlags.end());
    for (std::size_t line = oldKeptLine; line < block.lineStarts.size(); ++line) {
        lineStarts.push_back(block.lineStarts[line] + delta);
        lineFlags.push_back(block.lineFlags[line]);
    }
    block.tokens = std::move(tokens);
    block.lineStarts = std::move(lineStarts);
    block.lineFlags = std::move(lineFlags);
    block.visible = block.visible - change.removed + change.inserted;

    // An emptied block goes, unless it is the text's only one.
    if (block.text.empty() && blocks.size() > 1) {
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        splitIfLong(at);
    }
    renumber(at);
    return change;
}

Document::TokenRange Document::tokens() const { return TokenRange(TokenRange::iterator(this, 0, 0)); }

Document::TokenRange Document::tokens(std::size_t first) const {
    if (first >= visibleTotal) return TokenRange(TokenRange::iterator(this, blocks.size(), 0));
    std::size_t at = 0;
    while (blocks[at].firstVisible + blocks[at].visible <= first) ++at;
    const Block& block = blocks[at];
    std::size_t skip = first - block.firstVisible;
    std::size_t index = 0;
    for (;; ++index) {
        if (!shows(block.tokens[index].kind)) continue;
        if (skip == 0) break;
        --skip;
    }
    return TokenRange(TokenRange::iterator(this, at, index));
}

void Document::TokenRange::iterator::settle() {
    while (block < document->blocks.size()) {
        const std::vector<Stored>& tokens = document->blocks[block].tokens;
        for (; index < tokens.size(); ++index)
            if (document->shows(tokens[index].kind)) return;
        ++block;
        index = 0;
    }
    index = 0;
}

} // namespace karvelo
