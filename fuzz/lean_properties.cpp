#include "lean_properties.h"

#include <karvelo/detail/char_class.h>
#include "fuzz_input.h"

#include <karvelo/tokenizer.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;
using karvelo::detail::char_class::isWhitespace;

// Configuring a tokenizer rebuilds its byte table, which costs more than
// scanning a short input, so a configured tokenizer is kept for each
// combination of settings and attached afresh to each input, as callers do.
Tokenizer& configuredTokenizer(const FuzzSettings& s) {
    using Key = std::tuple<int, std::string, bool, bool, bool>;
    static std::map<Key, std::unique_ptr<Tokenizer>> kept;
    constexpr std::size_t kMostKept = 1024; // caller sets are many; keep memory bounded
    Key key{s.modeChoice, s.callerSet, s.setQuotes, s.quotesOn, s.returnComments};
    if (const auto found = kept.find(key); found != kept.end()) return *found->second;
    if (kept.size() >= kMostKept) kept.clear();
    auto tokenizer = std::make_unique<Tokenizer>();
    configure(*tokenizer, s);
    return *kept.emplace(std::move(key), std::move(tokenizer)).first->second;
}

// What nextToken() must give again of a token from next(): its text is the
// input's at its offset.
struct Seen {
    TokenKind kind;
    Position begin;
    std::size_t size;
    std::int64_t lines;
    std::int64_t braces;
};

// One scan through next(), checked token by token as it comes, then one
// through nextToken() over the same text, checked against the first. This
// target is meant to run tens of thousands of inputs a second: the checks
// build a message only for a failure, and the caller says where.
class LeanCheck {
public:
    LeanCheck(const FuzzSettings& settings, std::string_view text, Tokenizer& tokenizer, std::vector<Seen>& seen)
        : settings(settings), rules(settings), text(text), lines(text), tokenizer(tokenizer), seen(seen) {
        seen.clear();
    }

    std::string run() {
        if (!tokenizer.attachView(text)) return "attachView fails: " + tokenizer.error();
        // Every token is non-empty and comes from a distinct stretch of the
        // text, so a scan with more tokens than bytes does not end.
        for (std::size_t count = 0; count <= text.size(); ++count) {
            const Token token = tokenizer.next();
            if (token.kind == TokenKind::End) {
                if (std::string failure = checkEnd(token); !failure.empty()) return failure;
                return checkNextToken();
            }
            if (std::string failure = checkToken(token); !failure.empty()) return shown(token) + failure;
            seen.push_back({token.kind, token.begin, token.text.size(), tokenizer.getLineCount(), tokenizer.getBraceDepth()});
        }
        return "more tokens than the text has bytes: the scan does not end";
    }

private:
    static std::string shown(const Token& token) {
        return "token " + escaped(token.text) + " " + std::string(karvelo::name(token.kind)) + " at " + describe(token.begin);
    }

    std::string checkToken(const Token& token) {
        const auto size = static_cast<std::int64_t>(token.text.size());
        if (token.text.empty()) return " is empty";
        if (token.begin.offset < previousEnd || token.begin.offset > textSize() - size)
            return " is not within the text after byte " + std::to_string(previousEnd);
        if (token.end.offset - token.begin.offset != size)
            return " ends at " + describe(token.end) + ", not after its " + std::to_string(size) + " bytes";
        if (token.text.data() != text.data() + token.begin.offset) return " does not view the attached text at its offset";
        if (settings.returnComments && !blankFrom(previousEnd, token.begin.offset))
            return " follows dropped text that is not blank";
        if (const Position real = lines.at(token.begin.offset); real != token.begin) return " is really at " + describe(real);
        if (const Position real = lines.at(token.end.offset); real != token.end)
            return " ends at " + describe(token.end) + ", really at " + describe(real);
        if (!rules.fitsKind(token.kind, token.text)) return " does not fit its kind";
        if (std::string failure =
                TokenRules::checkCompleteness(token.kind, token.text, token.complete, token.end.offset, textSize());
            !failure.empty())
            return failure;
        previousEnd = token.end.offset;
        if (token.text == "{") ++braceTokens;
        if (token.text == "}") --braceTokens;
        return checkCounts(tokenizer.getLineCount(), tokenizer.getBraceDepth());
    }

    // The counts after a token: the newlines up to its end, which its end's
    // line already says, and the brace tokens so far.
    std::string checkCounts(std::int64_t lineCount, std::int64_t braceDepth) {
        const std::int64_t newlines = lines.at(previousEnd).line - 1;
        if (lineCount != newlines)
            return ": line count " + std::to_string(lineCount) + " where the text has " + std::to_string(newlines) +
                   " newlines up to there";
        if (settings.bracesAreTokens() && braceDepth != braceTokens)
            return ": brace depth " + std::to_string(braceDepth) + " where the brace tokens give " +
                   std::to_string(braceTokens);
        return {};
    }

    std::string checkEnd(const Token& end) {
        if (!tokenizer.error().empty()) return "error() says " + escaped(tokenizer.error());
        if (settings.returnComments && !blankFrom(previousEnd, textSize()))
            return "text after the last token is lost from byte " + std::to_string(previousEnd);
        textEnd = lines.at(textSize());
        if (!end.text.empty()) return "the end comes with the text " + escaped(end.text);
        if (end.begin != textEnd || end.end != textEnd)
            return "the end is reported at " + describe(end.begin) + " to " + describe(end.end) + ", the text ends at " +
                   describe(textEnd);
        if (const Token again = tokenizer.next(); again.kind != TokenKind::End || !again.text.empty() || again.begin != textEnd)
            return "after the end next() gives " + shown(again);
        previousEnd = textSize();
        if (std::string failure = checkCounts(tokenizer.getLineCount(), tokenizer.getBraceDepth()); !failure.empty())
            return "at the end" + failure;
        return {};
    }

    // Attached again, the tokenizer starts afresh and nextToken(),
    // tokenPosition() and tokenKind() give what next() gave, to the same end.
    std::string checkNextToken() {
        if (!tokenizer.attachView(text)) return "attaching again fails: " + tokenizer.error();
        for (const Seen& token : seen) {
            const std::string given = tokenizer.nextToken();
            if (given.size() != token.size || given != text.substr(static_cast<std::size_t>(token.begin.offset), token.size) ||
                tokenizer.tokenKind() != token.kind || tokenizer.tokenPosition() != token.begin ||
                tokenizer.getLineCount() != token.lines || tokenizer.getBraceDepth() != token.braces)
                return "nextToken() gives " + shownByNextToken(given) + " where next() gave " +
                       escaped(text.substr(static_cast<std::size_t>(token.begin.offset), token.size)) + " " +
                       std::string(karvelo::name(token.kind)) + " at " + describe(token.begin) + " with lines " +
                       std::to_string(token.lines) + " and braces " + std::to_string(token.braces);
        }
        for (const char* when : {"at the end", "after the end"}) {
            const std::string given = tokenizer.nextToken();
            if (!given.empty() || tokenizer.tokenKind() != TokenKind::End || tokenizer.tokenPosition() != textEnd)
                return std::string(when) + " nextToken() gives " + shownByNextToken(given);
        }
        if (!tokenizer.error().empty()) return "after nextToken() error() says " + escaped(tokenizer.error());
        if (std::string failure = checkCounts(tokenizer.getLineCount(), tokenizer.getBraceDepth()); !failure.empty())
            return "nextToken() at the end" + failure;
        return {};
    }

    std::string shownByNextToken(const std::string& given) const {
        return escaped(given) + " " + std::string(karvelo::name(tokenizer.tokenKind())) + " at " +
               describe(tokenizer.tokenPosition()) + " with lines " + std::to_string(tokenizer.getLineCount()) +
               " and braces " + std::to_string(tokenizer.getBraceDepth());
    }

    bool blankFrom(std::int64_t from, std::int64_t to) const {
        return std::all_of(text.begin() + from, text.begin() + to, isWhitespace);
    }
    std::int64_t textSize() const { return static_cast<std::int64_t>(text.size()); }

    const FuzzSettings& settings;
    const TokenRules rules;
    const std::string_view text;
    LineTracker lines;
    Tokenizer& tokenizer;
    std::vector<Seen>& seen;
    Position textEnd;
    std::int64_t previousEnd = 0;
    std::int64_t braceTokens = 0;
};

} // namespace

std::string checkLeanProperties(std::string_view input) {
    FuzzSettings settings;
    const std::string_view text = decodeFuzzInput(input, settings);
    static std::vector<Seen> seen; // kept, so that its room is too
    const std::string failure = LeanCheck(settings, text, configuredTokenizer(settings), seen).run();
    if (failure.empty()) return failure;
    // A failure that a tokenizer used before shows and a fresh one does not
    // would not come back when the input is replayed alone: say so.
    Tokenizer fresh;
    configure(fresh, settings);
    if (std::string again = LeanCheck(settings, text, fresh, seen).run(); !again.empty()) return again;
    return "a tokenizer used before fails where a fresh one passes (attach does not start afresh): " + failure;
}
