/*
 * Scans one fuzz input's text in several ways and compares the results with those of a reference
 * scanner. The input is decoded into settings and a text, and the reference's scan is first
 * checked against the text itself, then serves as the expected result for the library's tokenizer
 * and its scan function. The tokenizer's scans are turned into the same Scan record, whatever
 * source or calls they came from, so one set of checks serves them. A check returns an empty
 * string when it holds and a message when it doesn't, and the first message ends the run.
 */
#include "differential_properties.h"

#include <karvelo/detail/char_class.h>
#include "fuzz_input.h"
#include "reference_tokenizer.h"
#include "trickle_stream.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif
#include <vector>

namespace {

using karvelo::Position;
using karvelo::ReferenceTokenizer;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;
using karvelo::detail::char_class::isWhitespace;
using karvelo::detail::char_class::isWordChar;

// One token as a scan gave it, with the counts right after it.
struct Scanned {
    // A copy, because a token's view may last only until the next token is read, while these are
    // compared after the scan.
    std::string text;
    TokenKind kind = TokenKind::End;
    Position begin;
    Position end;
    // Like `end`, keeps its default in a scan made with nextToken(); comparisons leave both out
    // there.
    bool complete = true;
    TokenKind kindFromText = TokenKind::End; // what kindOf answers for the text
    std::int64_t lines = 0;
    std::int64_t braces = 0;
};

// A whole scan in a form that doesn't depend on the scanner, which may be gone by the time it is
// compared.
struct Scan {
    std::vector<Scanned> tokens;
    // Kept out of `tokens`, so that their number is the number of real tokens and can be held
    // against the text's size.
    Scanned last; // the End token
    // next() gives each token's end and completeness; nextToken() does not.
    bool hasEnds = true;
    // Empty when the scan reached End before giving more tokens than the text
    // has bytes, and stayed there; else what went wrong.
    std::string endFailure;
    // Read after the extra call past End, so that a call which still moves the counts shows up as
    // a wrong total.
    std::int64_t lines = 0;
    std::int64_t braces = 0;
    std::string error;
};

// ---- Messages ----------------------------------------------------------------

std::string shown(const Scanned& token, bool withEnd) {
    // Callers pass withEnd as false where the scan has no ends, or the message would show a
    // default position as if it had been reported.
    std::string text = escaped(token.text) + " " + std::string(karvelo::name(token.kind)) + " at " + describe(token.begin);
    if (withEnd) text += " to " + describe(token.end) + (token.complete ? "" : ", incomplete");
    return text + ", lines " + std::to_string(token.lines) + ", braces " + std::to_string(token.braces);
}

// ---- Scans -------------------------------------------------------------------

template <class Scanner>
Scanned record(Scanner& scanner, const Token& token) {
    // The counts are taken here, before another call to the scanner can move them past this token.
    // The token's own kind also stands in for kindFromText at first.
    Scanned scanned{std::string(token.text), token.kind, token.begin, token.end, token.complete, token.kind,
                    scanner.getLineCount(), scanner.getBraceDepth()};
    // The reference is not asked for kindOf, so its tokens keep their own kind here and pass the
    // later comparison of the two.
    if constexpr (std::is_same_v<Scanner, Tokenizer>) scanned.kindFromText = scanner.kindOf(token.text);
    return scanned;
}

// Ends a scan that reached End: records that token, then asks once more, since End has to come
// again, empty and at the same place.
template <class Scanner>
void finish(Scanner& scanner, Scan& scan, const Token& endToken) {
    scan.last = record(scanner, endToken);
    const Token again = scanner.next();
    if (again.kind != TokenKind::End || !again.text.empty() || again.begin != scan.last.begin)
        scan.endFailure = "after End at " + describe(scan.last.begin) + " next() gives " +
                          shown(record(scanner, again), true);
    scan.lines = scanner.getLineCount();
    scan.braces = scanner.getBraceDepth();
    // For the reference the error stays empty, which checkScan reads as no error.
    if constexpr (std::is_same_v<Scanner, Tokenizer>) scan.error = scanner.error();
}

// Every token is non-empty and comes from a distinct stretch of the text, so a
// scan that gives more tokens than the text has bytes does not end.
bool beyondText(Scan& scan, std::size_t textSize) {
    // Called after each token is stored: a text of 3 bytes may give 3 tokens, and the fourth stops
    // the scan. Without this a scanner that stands still would loop until memory ran out.
    if (scan.tokens.size() <= textSize) return false;
    scan.endFailure = "more tokens than the text has bytes: the scan does not end";
    return true;
}

// A scan cut off by beyondText returns without finish(), so its last token and totals are only
// defaults; endFailure tells the checks not to read them.
template <class Scanner>
Scan scanWithNext(Scanner& scanner, std::size_t textSize) {
    Scan scan;
    Token token = scanner.next();
    for (; token.kind != TokenKind::End; token = scanner.next()) {
        scan.tokens.push_back(record(scanner, token));
        if (beyondText(scan, textSize)) return scan;
    }
    finish(scanner, scan, token);
    return scan;
}

// The same as scanWithNext but through the range-based loop, so that the iterator's own steps and
// its stop before End are tested too.
Scan scanWithRange(Tokenizer& tokenizer, std::size_t textSize) {
    Scan scan;
    for (const Token& token : tokenizer.tokens()) {
        scan.tokens.push_back(record(tokenizer, token));
        if (beyondText(scan, textSize)) return scan;
    }
    // The range stops before End, which the scan then gives on every call.
    finish(tokenizer, scan, tokenizer.next());
    return scan;
}

// nextToken() gives just the text, and an empty one at the end, so kind and position are asked for
// separately. They describe the latest token and have to be read before the next call.
Scan scanWithNextToken(Tokenizer& tokenizer, std::size_t textSize) {
    Scan scan;
    scan.hasEnds = false;
    for (std::string text = tokenizer.nextToken(); !text.empty(); text = tokenizer.nextToken()) {
        Scanned scanned;
        // Has to come before the move below, which leaves `text` without a value to rely on.
        scanned.kindFromText = tokenizer.kindOf(text);
        scanned.text = std::move(text);
        scanned.kind = tokenizer.tokenKind();
        scanned.begin = tokenizer.tokenPosition();
        scanned.lines = tokenizer.getLineCount();
        scanned.braces = tokenizer.getBraceDepth();
        scan.tokens.push_back(std::move(scanned));
        if (beyondText(scan, textSize)) return scan;
    }
    scan.last.kind = tokenizer.tokenKind();
    // nextToken() reports no end position, and End is empty, so its end is taken to be its
    // beginning.
    scan.last.begin = scan.last.end = tokenizer.tokenPosition();
    scan.last.lines = tokenizer.getLineCount();
    scan.last.braces = tokenizer.getBraceDepth();
    // A further call must give an empty string again and leave the position where it was.
    if (const std::string again = tokenizer.nextToken(); !again.empty() || tokenizer.tokenPosition() != scan.last.begin)
        scan.endFailure = "after the end at " + describe(scan.last.begin) + " nextToken() gives " + escaped(again) + " at " +
                          describe(tokenizer.tokenPosition());
    scan.lines = tokenizer.getLineCount();
    scan.braces = tokenizer.getBraceDepth();
    scan.error = tokenizer.error();
    return scan;
}

// This process's id, which keeps its file apart from those of the other
// processes fuzzing at the same time.
long processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

// A file that reads back as the text, removed again with this object. It is
// written as a text file of the system, since the library reads files as
// text: on Windows each LF is written CR LF, which the reading turns back
// (a CR LF of the text is written CR CR LF and read as CR LF).
class TempFile {
public:
    explicit TempFile(std::string_view text)
        : path((std::filesystem::temp_directory_path() / ("karvelo-fuzz-" + std::to_string(processId()) + ".txt")).string()) {
        // The name holds nothing but the process id, so two of these alive at once in one process
        // would write to the same file; checkFile makes one at a time.
        std::ofstream out(path, std::ios::out | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Buffered bytes may reach the file only now, so success is judged after closing: a full
        // disk could otherwise go unnoticed.
        out.close();
        written = !out.fail();
    }
    ~TempFile() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // A copy would remove the file while the other object still used it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string path;
    bool written = false;
};

// ---- Checks of one scan against its text -------------------------------------

// What is wrong with the token, if anything; the caller says which token.
std::string tokenFailure(const Scanned& token, bool hasEnds, std::string_view text, std::int64_t previousEnd,
                         LineTracker& lines, const FuzzSettings& settings, const TokenRules& rules) {
    // Sizes are signed here, so that a token of 5 bytes in a text of 3 gives the bound 3 - 5 = -2
    // and is refused; unsigned, it would wrap to a huge bound and pass.
    const auto size = static_cast<std::int64_t>(token.text.size());
    const auto textSize = static_cast<std::int64_t>(text.size());
    if (token.text.empty()) return " is empty";
    // Comes before the checks that index the text: it keeps the offset inside the text for substr
    // and keeps the range of dropped bytes from running backwards.
    if (token.begin.offset < previousEnd || token.begin.offset > textSize - size)
        return " is not within the text after byte " + std::to_string(previousEnd);
    // Compares the reported end with the length of the token, which also makes the end safe to
    // look up below.
    if (hasEnds && token.end.offset - token.begin.offset != size)
        return " ends at " + describe(token.end) + ", not after its " + std::to_string(size) + " bytes";
    if (text.substr(static_cast<std::size_t>(token.begin.offset), token.text.size()) != token.text)
        return " is not the text there";
    // With comments returned only blanks are dropped; otherwise comments too.
    if (settings.returnComments && !std::all_of(text.begin() + previousEnd, text.begin() + token.begin.offset, isWhitespace))
        return " follows dropped text that is not blank";
    // Line and column are worked out again from the text. The offsets asked for never go down,
    // since a token begins at or after the end of the one before.
    if (const Position real = lines.at(token.begin.offset); real != token.begin) return " is really at " + describe(real);
    if (hasEnds)
        if (const Position real = lines.at(token.end.offset); real != token.end)
            return " ends at " + describe(token.end) + ", really at " + describe(real);
    if (!rules.fitsKind(token.kind, token.text))
        return " does not fit its kind " + std::string(karvelo::name(token.kind));
    // kindOf sees the text alone and not where it stood, so its answer is not held against the
    // scan for a lone single quote under setQuotes, nor under mode 2.
    const bool loneSpecialQuote = token.text == "'" && settings.setQuotes;
    if (settings.modeChoice != 2 && !loneSpecialQuote && token.kindFromText != token.kind)
        return ": kindOf gives " + std::string(karvelo::name(token.kindFromText));
    if (hasEnds)
        if (std::string failure =
                TokenRules::checkCompleteness(token.kind, token.text, token.complete, token.end.offset, textSize);
            !failure.empty())
            return failure;
    return {};
}

std::string checkCounts(const Scan& scan, std::string_view text, const FuzzSettings& settings) {
    // Newlines count wherever they stand, also inside literals and in comments that were skipped.
    const auto newlines = std::count(text.begin(), text.end(), '\n');
    if (scan.lines != newlines)
        return "line count " + std::to_string(scan.lines) + ", the text has " + std::to_string(newlines) + " newlines";
    // With the built-in sets braces are tokens of their own, except inside
    // literals and comments, which the brace depth leaves out too.
    if (settings.bracesAreTokens()) {
        // Compares the whole text of a token, so a brace within a string literal is not counted.
        // The difference may be negative: "}}{" has to end at 1 - 2 = -1.
        const auto braces = [&scan](const char* brace) {
            return std::count_if(scan.tokens.begin(), scan.tokens.end(), [brace](const Scanned& t) { return t.text == brace; });
        };
        const auto depth = braces("{") - braces("}");
        if (scan.braces != depth)
            return "brace depth " + std::to_string(scan.braces) + ", brace tokens give " + std::to_string(depth);
    }
    return {};
}

// `text` is all the scanner sees.
std::string checkScan(const Scan& scan, std::string_view text, const FuzzSettings& settings) {
    // Comes first because a scan that was cut off has no End token or totals worth checking.
    if (!scan.endFailure.empty()) return scan.endFailure;
    // An error counts as a failure here, so a scan that is meant to stop at a size limit does not
    // come through this function.
    if (!scan.error.empty()) return "error() says " + escaped(scan.error);

    LineTracker lines(text);
    const TokenRules rules(settings);
    // Starts at 0, so that text dropped before the first token is checked like that between two
    // tokens.
    std::int64_t previousEnd = 0;
    for (const Scanned& token : scan.tokens) {
        if (std::string failure = tokenFailure(token, scan.hasEnds, text, previousEnd, lines, settings, rules);
            !failure.empty())
            return "token " + escaped(token.text) + " at " + describe(token.begin) + failure;
        // Worked out from beginning and size, not from token.end, which a scan through nextToken()
        // leaves at its default.
        previousEnd = token.begin.offset + static_cast<std::int64_t>(token.text.size());
    }
    // The loop looks at what comes before each token, so what follows the last one is checked
    // here; with no tokens this is the whole text.
    if (settings.returnComments && !std::all_of(text.begin() + previousEnd, text.end(), isWhitespace))
        return "text after the last token is lost from byte " + std::to_string(previousEnd);

    // End belongs after trailing blanks as well: for "a" and a newline it is at offset 2, not
    // right after the word.
    const Position textEnd = lines.at(static_cast<std::int64_t>(text.size()));
    if (scan.last.kind != TokenKind::End || !scan.last.text.empty()) return "the end comes as " + shown(scan.last, false);
    if (scan.last.begin != textEnd) return "the end is reported at " + describe(scan.last.begin) + ", the text ends at " + describe(textEnd);
    if (scan.hasEnds && scan.last.end != textEnd) return "the end token ends at " + describe(scan.last.end);
    return checkCounts(scan, text, settings);
}

// ---- Comparisons of two scans ------------------------------------------------

std::string sameTokens(const std::vector<Scanned>& expected, const std::vector<Scanned>& got, bool withEnds,
                       const std::string& what) {
    // kindFromText is left out, since tokenFailure has already held it against the kind.
    const auto sameToken = [withEnds](const Scanned& x, const Scanned& y) {
        return x.text == y.text && x.kind == y.kind && x.begin == y.begin && x.lines == y.lines && x.braces == y.braces &&
               (!withEnds || (x.end == y.end && x.complete == y.complete));
    };
    // The form with both ends stops at the shorter list. If a, b, c are expected and a, b come,
    // `have` is at its end while `want` is at c, and the message says that no token came where c
    // was expected.
    const auto [want, have] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end(), sameToken);
    if (want == expected.end() && have == got.end()) return {};
    const std::string gives = have == got.end() ? "no token" : shown(*have, withEnds);
    const std::string wanted = want == expected.end() ? "no token" : shown(*want, withEnds);
    return what + " gives " + gives + " where " + wanted + " was expected";
}

std::string sameScan(const Scan& expected, const Scan& got, const std::string& what) {
    // Ends are compared only where both scans recorded them; one made with nextToken() would
    // otherwise differ at its first token.
    const bool withEnds = expected.hasEnds && got.hasEnds;
    if (std::string failure = sameTokens(expected.tokens, got.tokens, withEnds, what); !failure.empty()) return failure;
    // Reached with equal token lists, so what can still differ is where the scan ends and, below,
    // the totals.
    if (expected.last.kind != got.last.kind || expected.last.begin != got.last.begin ||
        (withEnds && expected.last.end != got.last.end))
        return what + " ends with " + shown(got.last, withEnds) + " where " + shown(expected.last, withEnds) + " was expected";
    if (expected.lines != got.lines || expected.braces != got.braces)
        return what + " ends with lines " + std::to_string(got.lines) + ", braces " + std::to_string(got.braces) +
               " where lines " + std::to_string(expected.lines) + ", braces " + std::to_string(expected.braces) +
               " were expected";
    return {};
}

// ---- The checks of one input -------------------------------------------------

class PropertyCheck {
public:
    // Both members are views, so the text has to outlive this object. Without a NUL, find gives
    // npos and beforeNul is the whole text; for "ab", NUL, "cd" it is the 2 bytes "ab".
    PropertyCheck(const FuzzSettings& settings, std::string_view text)
        : settings(settings), whole(text), beforeNul(text.substr(0, text.find('\0'))) {}

    std::string run() const {
        // The scanner that reads one character at a time, each rule in its order.
        ReferenceTokenizer reference;
        // The reference is held against the text before anything is held against it, so that a
        // mistake of its own is reported under its name and not as one of the tokenizer.
        configure(reference, settings);
        reference.attachView(whole);
        const Scan expected = scanWithNext(reference, whole.size());
        if (std::string failure = checkScan(expected, whole, settings); !failure.empty()) return "the reference: " + failure;

        using Check = std::string (PropertyCheck::*)(const Scan&) const;
        // A check runs only if it is listed here. Those that depend on a setting return an empty
        // string when it is off, so they can stand in the table unconditionally.
        static constexpr Check kChecks[] = {&PropertyCheck::checkViewed,      &PropertyCheck::checkTaken,
                                            &PropertyCheck::checkCopiedText,  &PropertyCheck::checkFile,
                                            &PropertyCheck::checkTrickled,    &PropertyCheck::checkAttachAgain,
                                            &PropertyCheck::checkSizeLimits,  &PropertyCheck::checkScanFunction};
        for (const Check check : kChecks)
            if (std::string failure = (this->*check)(expected); !failure.empty()) return failure;
        return {};
    }

private:
    using Attach = std::function<bool(Tokenizer&)>;

    bool attachView(Tokenizer& tokenizer) const { return tokenizer.attachView(whole); }
    bool attachTrickle(Tokenizer& tokenizer) const {
        // The stream gets its own copy of the text, and the tokenizer takes over the stream.
        return tokenizer.attach(std::make_unique<karvelo::TrickleStream>(std::string(whole), whole.size()));
    }

    // The text where it lies, through next(), and through nextToken(),
    // tokenPosition() and tokenKind() alike.
    std::string checkViewed(const Scan& expected) const {
        // Attached first and configured second, while `byText` below does it the other way round:
        // both orders have to give the same scan.
        Tokenizer viewed;
        if (!attachView(viewed)) return "attachView fails: " + viewed.error();
        configure(viewed, settings);
        const Scan scan = scanWithNext(viewed, whole.size());
        if (std::string failure = checkSource(scan, expected, whole, "attachView"); !failure.empty()) return failure;

        Tokenizer byText;
        configure(byText, settings);
        if (!attachView(byText)) return "attachView fails: " + byText.error();
        // Held against the scan through next() that has just passed, so a failure here points at
        // nextToken() and the calls that go with it.
        return checkSource(scanWithNextToken(byText, whole.size()), scan, whole, "nextToken()");
    }

    // scan() of the text under the same settings gives the tokens next()
    // gives, each a view of the text at its offset, and the same counts at
    // its end.
    std::string checkScanFunction(const Scan& expected) const {
        // Never given a text: it only turns the fuzz settings into the settings object that scan()
        // takes.
        Tokenizer configured;
        configure(configured, settings);
        std::size_t index = 0;
        std::string failure;
        const karvelo::ScanSummary summary = karvelo::scan(whole, configured.settings(), [&](const Token& token) {
            const std::string given = escaped(token.text) + " " + std::string(karvelo::name(token.kind)) + " at " +
                                      describe(token.begin) + " to " + describe(token.end);
            // Guards the index below. Returning false stops the scan, so the first failure is the
            // one that is kept.
            if (index >= expected.tokens.size()) {
                failure = "scan() gives " + given + " after the last token";
                return false;
            }
            const Scanned& want = expected.tokens[index++];
            // The last comparison is of addresses: the token has to point into the text that was
            // passed in, and a copy with equal bytes fails.
            if (token.text != want.text || token.kind != want.kind || token.begin != want.begin || token.end != want.end ||
                token.complete != want.complete || token.text.data() != whole.data() + token.begin.offset) {
                failure = "scan() gives " + given + " where " + shown(want, true) + " was expected";
                return false;
            }
            return true;
        });
        // Looked at first, because a scan stopped by the callback also ends early, and the checks
        // below would hide the real reason.
        if (!failure.empty()) return failure;
        // `index` now counts the tokens that matched, so a smaller number means that scan() ended
        // too soon.
        if (index != expected.tokens.size() || summary.stopped)
            return "scan() ends after " + std::to_string(index) + " tokens, where " +
                   std::to_string(expected.tokens.size()) + " were expected";
        if (summary.lineCount != expected.lines || summary.braceDepth != expected.braces)
            return "scan() ends with lines " + std::to_string(summary.lineCount) + ", braces " +
                   std::to_string(summary.braceDepth) + " where lines " + std::to_string(expected.lines) + ", braces " +
                   std::to_string(expected.braces) + " were expected";
        return {};
    }

    std::string checkTaken(const Scan& expected) const {
        Tokenizer tokenizer;
        configure(tokenizer, settings);
        // Passes a string of its own, so this scan runs over a text other than the one `whole`
        // views.
        if (!tokenizer.attachText(std::string(whole))) return "attachText fails: " + tokenizer.error();
        return checkSource(scanWithRange(tokenizer, whole.size()), expected, whole, "attachText, as a range");
    }

    std::string checkSource(const Scan& scan, const Scan& expected, std::string_view seen, const std::string& what) const {
        // Both steps are needed: the first names the rule that a scan breaks, the second catches a
        // scan that keeps the rules but splits the text differently from the reference. `seen` is
        // what the source shows of the text, which may be less than the whole.
        if (std::string failure = checkScan(scan, seen, settings); !failure.empty()) return what + ": " + failure;
        return sameScan(expected, scan, what);
    }

    // A fresh tokenizer, configured before its source is attached: the
    // settings outlast the attach.
    std::string checkAttached(const Attach& attach, const Scan& expected, const std::string& what) const {
        Tokenizer tokenizer;
        configure(tokenizer, settings);
        if (!attach(tokenizer)) return what + " can't be attached: " + tokenizer.error();
        return checkSource(scanWithNext(tokenizer, whole.size()), expected, whole, what);
    }

    // attach(text, false) takes a C string: the text up to its first NUL.
    std::string checkCopiedText(const Scan& expected) const {
        const std::string what = "attach(text, false)";
        Tokenizer copied;
        if (!copied.attach(std::string(whole), false)) return what + " fails: " + copied.error();
        configure(copied, settings);
        // The bound is the size of the part before the NUL, since the scanner is to see no more
        // than that.
        const Scan scan = scanWithNext(copied, beforeNul.size());
        // Without a NUL the C string is the whole text, and the scan already at hand is the right
        // one to compare with.
        if (beforeNul.size() == whole.size()) return checkSource(scan, expected, whole, what);

        // The expected scan covers the bytes after the NUL too, so it doesn't fit here. The
        // reference scans again from the same kind of source, and that scan is checked against the
        // shorter text before it is used.
        ReferenceTokenizer reference;
        configure(reference, settings);
        reference.attach(std::string(whole), false);
        const Scan expectedBeforeNul = scanWithNext(reference, beforeNul.size());
        if (std::string failure = checkScan(expectedBeforeNul, beforeNul, settings); !failure.empty())
            return "the reference, up to the first NUL: " + failure;
        return checkSource(scan, expectedBeforeNul, beforeNul, what);
    }

    std::string checkFile(const Scan& expected) const {
        if (!settings.fromFile) return {};
        // Declared before the tokenizer and so destroyed after it: the file is removed once its
        // reader is gone, which matters on Windows, where an open file usually can't be removed.
        const TempFile file(whole);
        if (!file.written) return "can't write " + file.path;
        Tokenizer fromFile(file.path, true);
        configure(fromFile, settings);
        return checkSource(scanWithNext(fromFile, whole.size()), expected, whole, "a file");
    }

    std::string checkTrickled(const Scan& expected) const {
        if (!settings.trickle) return {};
        // Tokens here can be split between reads, which has to leave no trace in the result.
        return checkAttached([this](Tokenizer& t) { return attachTrickle(t); }, expected, "a stream read a few bytes at a time");
    }

    // Attaching starts afresh, after a scan or in the middle of one.
    std::string checkAttachAgain(const Scan& expected) const {
        if (!settings.attachAgain) return {};
        Tokenizer ended;
        configure(ended, settings);
        if (!attachView(ended)) return "attachView fails: " + ended.error();
        // The result is dropped; the call is there to bring the tokenizer to End before it is
        // attached again.
        scanWithNext(ended, whole.size());
        if (!attachView(ended)) return "attaching again fails: " + ended.error();
        if (std::string failure = checkSource(scanWithNext(ended, whole.size()), expected, whole, "attaching again");
            !failure.empty())
            return failure;

        Tokenizer interrupted;
        configure(interrupted, settings);
        if (!interrupted.attachText(std::string(whole))) return "attachText fails: " + interrupted.error();
        // Stops halfway, after 2 of 5 tokens for example. With one token or none nothing is read,
        // and the new source replaces one that was never scanned.
        for (std::size_t i = 0; i < expected.tokens.size() / 2; ++i) interrupted.next();
        // The source changes from a text handed over to a view, so neither the old position nor
        // the old text may show in the scan that follows.
        if (!attachView(interrupted)) return "attaching in mid-scan fails: " + interrupted.error();
        return checkSource(scanWithNext(interrupted, whole.size()), expected, whole, "attaching in mid-scan");
    }

    // Skipped comments are no tokens, so the limits hold as below with comments returned.
    std::string checkSizeLimits(const Scan& expected) const {
        if (!settings.returnComments) return {};
        if (std::string failure = checkSizeLimit([this](Tokenizer& t) { return attachView(t); }, expected, "attachView");
            !failure.empty())
            return failure;
        if (!settings.trickle) return {};
        // Run a second time on the stream, where a long token may arrive in pieces and the limit
        // has to act at the same token.
        return checkSizeLimit([this](Tokenizer& t) { return attachTrickle(t); }, expected, "a stream");
    }

    // A limit of the longest token's size leaves the scan as it is; one byte
    // less stops it at the first token of that size.
    std::string checkSizeLimit(const Attach& attach, const Scan& expected, const std::string& source) const {
        std::size_t longest = 0;
        for (const Scanned& token : expected.tokens) longest = std::max(longest, token.text.size());
        // A text without tokens has no size to set a limit by.
        if (longest == 0) return {};
        // The two limits sit on either side of the boundary: if the longest token has 7 bytes, a
        // limit of 7 must change nothing and a limit of 6 must stop the scan.
        if (std::string failure = checkLimitKeepsScan(attach, expected, source, longest); !failure.empty()) return failure;
        if (longest < 2) return {}; // a limit of 0 is none
        return checkLimitStopsScan(attach, expected, source, longest - 1);
    }

    // A scan of the source with tokens of at most `limit` bytes, or why the
    // source could not be attached.
    std::optional<Scan> scanLimited(const Attach& attach, std::size_t limit, std::string& failure) const {
        Tokenizer limited;
        configure(limited, settings);
        // Set before the source is attached, so the limit has to outlast the attach as the other
        // settings do.
        limited.setMaxTokenSize(limit);
        if (!attach(limited)) {
            // Begins with a space because the callers put the name of the source in front.
            failure = " can't be attached: " + limited.error();
            return std::nullopt;
        }
        // The tokenizer ends with this function, but the scan holds copies of the texts and can be
        // returned.
        return scanWithNext(limited, whole.size());
    }

    std::string checkLimitKeepsScan(const Attach& attach, const Scan& expected, const std::string& source,
                                    std::size_t limit) const {
        const std::string what = source + " with tokens of at most " + std::to_string(limit) + " bytes";
        std::string failure;
        const std::optional<Scan> scan = scanLimited(attach, limit, failure);
        if (!scan) return what + failure;
        // A token exactly as long as the limit is allowed, so the full check applies, including
        // that error() is empty.
        return checkSource(*scan, expected, whole, what);
    }

    // The tokens before the first one over the limit come as they are, then
    // End, with an error that names where the long token begins.
    std::string checkLimitStopsScan(const Attach& attach, const Scan& expected, const std::string& source,
                                    std::size_t limit) const {
        const std::string what = source + " with tokens of at most " + std::to_string(limit) + " bytes";
        std::string failure;
        const std::optional<Scan> limited = scanLimited(attach, limit, failure);
        if (!limited) return what + failure;
        const Scan& scan = *limited;
        // checkScan is not used here: it would object to the error and to the text left unread.
        // That End comes and stays is still required.
        if (!scan.endFailure.empty()) return what + ": " + scan.endFailure;

        // Finds a token each time, since the limit is one less than the longest size in this same
        // list; that is why it can be dereferenced below without a test.
        const auto tooLong = std::find_if(expected.tokens.begin(), expected.tokens.end(),
                                          [limit](const Scanned& token) { return token.text.size() > limit; });
        // The range leaves out the long token itself, so nothing of it may be given, not even a
        // shortened part.
        const std::vector<Scanned> kept(expected.tokens.begin(), tooLong);
        if (std::string failure = sameTokens(kept, scan.tokens, true, what); !failure.empty()) return failure;
        const std::string error = "token at " + std::to_string(tooLong->begin.line) + ":" +
                                  std::to_string(tooLong->begin.column) + " longer than " + std::to_string(limit) + " bytes";
        if (scan.error != error) return what + ": error() says " + escaped(scan.error) + " where " + escaped(error) + " was expected";
        return {};
    }

    const FuzzSettings settings;
    // Views of the caller's text, which is not copied here; tokens from scan() are compared with
    // it by address.
    const std::string_view whole;
    const std::string_view beforeNul;
};

} // namespace

std::string checkDifferentialProperties(std::string_view input) {
    FuzzSettings settings;
    // A named string, because the check keeps views of it: it lives until this function returns,
    // after run() has finished.
    const std::string text(decodeFuzzInput(input, settings));
    // An empty result means that the checks held for this input.
    return PropertyCheck(settings, text).run();
}
