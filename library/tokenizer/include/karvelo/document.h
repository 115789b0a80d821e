#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

#include <karvelo/settings.h>
#include <karvelo/token.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

class Tokenizer;

// A text held for editing, with its tokens kept up to date as it changes: an
// editor's buffer. replace() re-scans from the start of the line an edit
// begins on (or of the token that spans that line start), or in a long line
// from a token a little before the edit, until the scan reaches a place
// past the edit where an old token began in the same state, and keeps the
// tokens from there on, moved. The text lives in blocks of lines, so an
// edit moves no more than its block's bytes and tokens, wherever it falls.
//
// After any sequence of edits, tokens() are exactly the tokens a scan of
// text() gives under settings(), places included.
//
// A document belongs to one thread at a time; copies are independent.
class Document {
public:
    // Throws std::invalid_argument for settings no scan can follow.
    explicit Document(std::string text = {}, Settings settings = {});

    const Settings& settings() const { return rules; }
    // The text's bytes.
    std::size_t size() const { return totalSize; }
    // A copy of the whole text, or of `length` bytes of it from `offset`
    // (fewer where the text ends first). Throws std::out_of_range for an
    // offset past the text's end.
    std::string text() const;
    std::string text(std::size_t offset, std::size_t length) const;
    // Newlines in the text.
    std::int64_t lineCount() const { return totalNewlines; }

    // What replace() changed in tokens(): the tokens from `first` on, `removed`
    // of them, gave way to `inserted` new ones, which are tokens() from
    // `first` on. Tokens before them are those from before; tokens past them
    // are those from before, moved with the text after the edit: their
    // offsets by the bytes it added, their lines by the lines it added, and
    // on the line the edit ends on, their columns. So an edit in a long line
    // names the tokens it touched, not the line's. (Bytes put back as they
    // were may still count their tokens as changed.)
    struct Change {
        std::size_t first = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
        friend bool operator==(const Change&, const Change&) = default;
    };

    // Replaces `length` bytes from `offset` (fewer where the text ends first)
    // with `text`, as std::string::replace does, and re-scans what that
    // changed. `text` may view the document's own bytes (a token's text).
    // Throws std::out_of_range, changing nothing, for an offset past the
    // text's end.
    Change replace(std::size_t offset, std::size_t length, std::string_view text);

    class TokenRange;
    // The tokens, as a scan of text() gives them. Each token's text views the
    // document's own bytes, valid until its next replace() or its end.
    TokenRange tokens() const;
    // The tokens from index `first` on (none past the last).
    TokenRange tokens(std::size_t first) const;
    std::size_t tokenCount() const { return visibleTotal; }

private:
    struct Stored {
        std::int64_t offset; // in the block
        std::int64_t line;   // the block's line it begins on, from 0
        TokenKind kind;
        bool complete;
        bool dropping; // whitespace is being dropped where it begins
    };
    // Lines of the text, whole, with their tokens: every token begins and ends
    // inside one block, and every block but the last ends with a newline.
    // Tokens are kept lossless (blanks and comments too), so that each ends
    // where the next begins and every line start is a token's end or inside
    // one; tokens() leaves out what the settings do not ask for.
    struct Block {
        std::string text;
        std::vector<Stored> tokens;
        // Each line start from 0, the block's end too when it ends with a
        // newline; with each, whether no token spans it (a scan may begin
        // there) and whether whitespace is being dropped there.
        std::vector<std::int64_t> lineStarts;
        std::vector<std::uint8_t> lineFlags;
        std::size_t visible = 0; // tokens that tokens() gives
        // Where the block begins in the text, kept up to date by replace().
        std::int64_t offset = 0;
        std::int64_t line = 0; // from 0
        std::size_t firstVisible = 0;
    };
    // What a re-scan made from its resume point on.
    struct Fresh;
    // Where a token ends, in its block: the place, its line from 0, whether
    // whitespace is being dropped there, and whether it is a line start a
    // scan may begin at.
    struct Boundary {
        std::int64_t offset;
        std::int64_t line;
        bool dropping;
        bool cleanLineStart;
    };

    friend class TokenRange;
    // Scans on with `tokenizer`, whose settings keep blanks, appending each
    // token and each line start it passes with its flags; after each token,
    // asks `stopAt(Boundary)` whether to stop there.
    template <class StopAt>
    static void scanInto(Tokenizer& tokenizer, std::vector<Stored>& tokens, std::vector<std::int64_t>& lineStarts,
                         std::vector<std::uint8_t>& lineFlags, StopAt&& stopAt);
    bool shows(TokenKind kind) const;
    std::size_t visibleIn(const std::vector<Stored>& tokens, std::size_t from, std::size_t to) const;
    // An edit's bytes [at, end) in the old places of its block, what it adds
    // to the bytes and lines after it, and the block's old size.
    struct EditPlaces {
        std::int64_t at;
        std::int64_t end;
        std::int64_t delta;
        std::int64_t lineDelta;
        std::int64_t oldSize;
    };
    // Where an edit's re-scan begins: a token, the line it begins on, its
    // place and whether whitespace is being dropped there.
    struct ResumePoint {
        std::size_t token;
        std::size_t line;
        std::int64_t offset;
        bool dropping;
    };
    // The block's last line start at or before `where`, and its first token
    // that begins at or after it.
    static std::size_t lineAtOrBefore(const Block& block, std::int64_t where);
    static std::size_t firstTokenFrom(const Block& block, std::int64_t where);
    static ResumePoint resumePointFor(const Block& block, std::int64_t anchor, std::int64_t editAt);
    Change changeBetween(const Block& block, std::size_t firstToken, std::size_t oldEnd, const std::vector<Stored>& fresh,
                         const EditPlaces& edit) const;
    Token tokenAt(const Block& block, std::size_t index) const;
    void renumber(std::size_t fromBlock);
    std::size_t blockHolding(std::size_t offset) const;
    // `shift`: where the next block's bytes begin in the places this one's
    // tokens and lines count in.
    void mergeNext(std::size_t block, std::int64_t shift);
    void splitIfLong(std::size_t block);

    Settings rules;
    Settings lossless; // the rules with blanks kept, by which the blocks are scanned
    std::vector<Block> blocks;
    std::size_t totalSize = 0;
    std::int64_t totalNewlines = 0;
    std::size_t visibleTotal = 0;
};

// The tokens of a document, or of its tail, for a range-for; a forward range.
class Document::TokenRange {
public:
    class iterator {
    public:
        using value_type = Token;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::forward_iterator_tag;
        using reference = Token;
        using pointer = void;

        iterator() = default;
        Token operator*() const { return document->tokenAt(document->blocks[block], index); }
        iterator& operator++() {
            advance();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            advance();
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.block == b.block && a.index == b.index; }

    private:
        friend class Document;
        friend class TokenRange;
        iterator(const Document* document, std::size_t block, std::size_t index)
            : document(document), block(block), index(index) {
            settle();
        }
        void advance() {
            ++index;
            settle();
        }
        // On to the next token that the document shows, or the end.
        void settle();

        const Document* document = nullptr;
        std::size_t block = 0;
        std::size_t index = 0;
    };

    iterator begin() const { return first; }
    iterator end() const { return iterator(first.document, first.document->blocks.size(), 0); }

private:
    friend class Document;
    explicit TokenRange(iterator first) : first(first) {}
    iterator first;
};

} // namespace karvelo

#endif // KARVELO_DETAIL_HAS_CXX20
