/*
 * Turns one fuzz input into scanner settings and a text, then scans that text in several ways and
 * compares the results. checkTokenizerProperties drives it: decode reads the settings, configure
 * applies them to a scanner, and scanAll records the tokens with the counts after each. checkScan
 * tests such a record against the text alone, while sameScan compares two records token by token.
 * The in-memory scan is made for every input and is the measure for the optional ones, so its own
 * checks come first. The first failure found is returned and ends the checks.
 */
#include "tokenizer_properties.h"

#include "char_class.h"
#include "escaping.h"
#include "reference_tokenizer.h"
#include "tokenizer.h"
#include "trickle_stream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

struct Settings {
    int modeChoice = 0;
    std::string callerSet;
    bool setQuotes = false;
    bool quotesOn = true;
    bool returnComments = false;
    bool fromFile = false;
    bool scanTwice = false;
    bool trickle = false;
};

struct Scanned {
    std::string text;
    Position position;
    TokenKind kind;
    // What kindOf() says from the text alone. Only Tokenizer is asked; for the other scanner this
    // repeats the scan's kind.
    TokenKind kindFromText;
    std::int32_t lines; // the counts right after the token
    std::int32_t braces;
};

struct Scan {
    std::vector<Scanned> tokens;
    Position end;
    int lines = 0;
    int braces = 0;
    // Turns false when the scan gives more tokens than the text has bytes, or when asking again
    // after the end gives a token or another position.
    bool ended = true;
};

// Fills the settings from the header bytes and returns the rest, a view into the same bytes. A
// first byte of 20 (bits 2 and 4) gives mode 0, setSingleQuotes(false) and comments returned. An
// empty input keeps the defaults.
std::string_view decode(std::string_view input, Settings& settings) {
    if (input.empty()) return input;
    const auto flags = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    settings.modeChoice = flags & 3;
    settings.setQuotes = (flags & 4) != 0;
    settings.quotesOn = (flags & 8) != 0;
    settings.returnComments = (flags & 16) != 0;
    settings.fromFile = (flags & 32) != 0;
    settings.scanTwice = (flags & 64) != 0;
    settings.trickle = (flags & 128) != 0;
    if (settings.modeChoice == 2 && !input.empty()) {
        // The length byte itself is not part of the set, hence size() - 1, which cannot wrap since
        // the input is not empty. A length byte of 5 followed by just ( and ) gives min(5, 2) = 2:
        // the set is () and the text is empty.
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[0]) & 15, input.size() - 1);
        settings.callerSet = std::string(input.substr(1, length));
        input.remove_prefix(1 + length);
    }
    return input;
}

template <class Scanner>
void configure(Scanner& tokenizer, const Settings& settings) {
    if (settings.modeChoice == 1) tokenizer.setMode(Tokenizer::kAngleMode);
    if (settings.modeChoice == 2) tokenizer.setSpecialChars(settings.callerSet);
    if (settings.modeChoice == 3) tokenizer.setMode(Tokenizer::kCallerSetMode);
    if (settings.setQuotes) tokenizer.setSingleQuotes(settings.quotesOn);
    tokenizer.setReturnComments(settings.returnComments);
}

// Every token is non-empty and comes from a distinct stretch of the text, so a
// scan that returns more tokens than the text has bytes does not end.
template <class Scanner>
Scan scanAll(Scanner& tokenizer, std::size_t textSize) {
    Scan scan;
    for (std::string tok = tokenizer.nextToken(); !tok.empty(); tok = tokenizer.nextToken()) {
        TokenKind fromText = tokenizer.tokenKind();
        // Asked while tok still holds its text, which the push_back below moves away. The other
        // scanner need not have kindOf().
        if constexpr (std::is_same_v<Scanner, Tokenizer>) fromText = tokenizer.kindOf(tok);
        scan.tokens.push_back({std::move(tok), tokenizer.tokenPosition(), tokenizer.tokenKind(), fromText,
                               tokenizer.getLineCount(), tokenizer.getBraceDepth()});
        if (scan.tokens.size() > textSize) {
            scan.ended = false;
            break;
        }
    }
    scan.end = tokenizer.tokenPosition();
    if (scan.ended && (!tokenizer.nextToken().empty() || tokenizer.tokenPosition() != scan.end)) scan.ended = false;
    scan.lines = tokenizer.getLineCount();
    scan.braces = tokenizer.getBraceDepth();
    return scan;
}

std::string tempFileFor(std::string_view text) {
    // The process id keeps fuzzers that run side by side off each other's file; within a process
    // the one path is written anew for each input.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("karvelo-fuzz-" + std::to_string(getpid()) + ".txt")).string();
    // Binary mode writes the bytes unchanged, so offsets in the file match those in the text. The
    // stream closes on return, before the scanner opens the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

std::string escaped(std::string_view bytes) {
    std::string text = "\"";
    karvelo::tokenize::appendEscapedText(text, bytes);
    return text + '"';
}

// Line and column of each offset, walked forward through the text.
class LineTracker {
public:
    explicit LineTracker(std::string_view text) : text(text) {}
    Position at(std::int64_t offset) {
        for (; walked < offset; ++walked) {
            if (text[static_cast<std::size_t>(walked)] == '\n') {
                ++line;
                lineBegin = walked + 1;
            }
        }
        return {offset, line, static_cast<std::int32_t>(offset - lineBegin + 1)};
    }

private:
    std::string_view text;
    std::int64_t walked = 0;
    std::int64_t lineBegin = 0;
    std::int32_t line = 1;
};

std::string describe(const Position& p) {
    return std::to_string(p.line) + ":" + std::to_string(p.column) + " (offset " + std::to_string(p.offset) + ")";
}

// The token's text fits the kind the scan gave it.
bool fitsKind(const Scanned& tok, const Settings& settings) {
    const std::string& t = tok.text;
    const auto all = [&t](auto predicate) { return std::all_of(t.begin(), t.end(), predicate); };
    switch (tok.kind) {
    case TokenKind::Word: return all(karvelo::char_class::isWordChar);
    case TokenKind::Operator:
        return all([](char c) { return !karvelo::char_class::isWordChar(c) && !karvelo::char_class::isWhitespace(c); });
    case TokenKind::Special: return t.size() == 1 && t != "\n";
    case TokenKind::Newline: return t == "\n";
    // t[0] exists because scanAll stops at an empty token. A single quote may open a literal
    // unless the input switched that off.
    case TokenKind::Literal: return t[0] == '"' || (t[0] == '\'' && !(settings.setQuotes && !settings.quotesOn));
    case TokenKind::Comment: return t.starts_with("/*") || t.starts_with("//");
    case TokenKind::End: return false;
    }
    return false;
}

// `text` is what the scanner sees: up to the source's end or its first 0xFF.
std::string checkScan(const Scan& scan, std::string_view text, const Settings& settings) {
    if (!scan.ended) return "the scan does not end, or its end moves";

    LineTracker lines(text);
    std::int64_t previousEnd = 0;
    for (const Scanned& tok : scan.tokens) {
        const std::string where = "token " + escaped(tok.text) + " at " + describe(tok.position);
        if (tok.text.find('\xFF') != std::string::npos) return where + " holds the end-of-input byte";
        const auto offset = static_cast<std::size_t>(tok.position.offset);
        // Checking the order first refuses overlaps and negative offsets before the text is
        // indexed, and lets the LineTracker below walk forward only.
        if (tok.position.offset < previousEnd || text.compare(offset, tok.text.size(), tok.text) != 0)
            return where + " is not the text there, after byte " + std::to_string(previousEnd);
        // With comments returned only blanks are dropped; otherwise comments too.
        if (settings.returnComments &&
            !std::all_of(text.begin() + previousEnd, text.begin() + tok.position.offset, karvelo::char_class::isWhitespace))
            return where + " follows dropped text that is not blank";
        if (lines.at(tok.position.offset) != tok.position)
            return where + " is really at " + describe(lines.at(tok.position.offset));
        if (!fitsKind(tok, settings)) return where + " does not fit its kind " + std::to_string(static_cast<int>(tok.kind));
        // Once setSingleQuotes has been called, a lone ' may be special or a literal, so its text
        // alone need not tell the kind. The same goes for tokens under a set of the input's own.
        const bool loneSpecialQuote = tok.text == "'" && settings.setQuotes;
        if (settings.modeChoice != 2 && !loneSpecialQuote && tok.kindFromText != tok.kind)
            return where + ": kindOf disagrees with the scan";
        previousEnd = tok.position.offset + static_cast<std::int64_t>(tok.text.size());
    }
    if (settings.returnComments &&
        !std::all_of(text.begin() + previousEnd, text.end(), karvelo::char_class::isWhitespace))
        return "text after the last token is lost from byte " + std::to_string(previousEnd);
    if (scan.end != lines.at(static_cast<std::int64_t>(text.size())))
        return "the end is reported at " + describe(scan.end) + ", the text has " + std::to_string(text.size()) + " bytes";

    const auto newlines = std::count(text.begin(), text.end(), '\n');
    if (scan.lines != newlines)
        return "line count " + std::to_string(scan.lines) + ", text has " + std::to_string(newlines) + " newlines";

    // With the built-in sets braces are tokens of their own, except inside
    // literals and comments, which the brace depth leaves out too.
    if (settings.modeChoice != 2) {
        const auto braces = [&scan](const char* brace) {
            return std::count_if(scan.tokens.begin(), scan.tokens.end(), [brace](const Scanned& t) { return t.text == brace; });
        };
        // Both counts are signed, so closing braces may outnumber opening ones: the text }}{ gives
        // 1 - 2 = -1.
        if (scan.braces != braces("{") - braces("}"))
            return "brace depth " + std::to_string(scan.braces) + ", brace tokens give " + std::to_string(braces("{") - braces("}"));
    }
    return {};
}

// `a` is what is expected and `b` what is under test, named by `what`; the order matters only for
// the message.
std::string sameScan(const Scan& a, const Scan& b, const char* what) {
    const auto sameToken = [](const Scanned& x, const Scanned& y) {
        return x.text == y.text && x.position == y.position && x.kind == y.kind && x.lines == y.lines &&
               x.braces == y.braces;
    };
    // Given both ends, mismatch stops at the end of the shorter scan, so a missing or extra token
    // shows up as "no token" on one side.
    const auto [mismatch, other] = std::mismatch(a.tokens.begin(), a.tokens.end(), b.tokens.begin(), b.tokens.end(), sameToken);
    if (mismatch != a.tokens.end() || other != b.tokens.end()) {
        const auto shown = [](auto it, auto end) {
            return it == end ? std::string("no token")
                             : escaped(it->text) + " at " + describe(it->position) + " (kind " +
                                   std::to_string(static_cast<int>(it->kind)) + ", lines " + std::to_string(it->lines) +
                                   ", braces " + std::to_string(it->braces) + ")";
        };
        return std::string(what) + " gives " + shown(other, b.tokens.end()) + " where " + shown(mismatch, a.tokens.end()) +
               " was expected";
    }
    if (a.lines != b.lines || a.braces != b.braces || a.end != b.end) return std::string(what) + " gives other counts";
    return {};
}

} // namespace

std::string checkTokenizerProperties(std::string_view input) {
    Settings settings;
    const std::string_view raw = decode(input, settings);
    const std::string text(raw);

    // attach(text, false) stops at the first NUL, and the scan at the first 0xFF. From the bytes
    // a, NUL, b, 0xFF, c, both memoryText and seen are just a, while the scan of the file sees a,
    // NUL, b.
    const std::string memoryText = text.substr(0, text.find('\0'));
    const std::string_view seen = std::string_view(memoryText).substr(0, memoryText.find('\xFF'));

    Tokenizer tokenizer("", true);
    tokenizer.attach(text, false);
    configure(tokenizer, settings);
    const Scan scan = scanAll(tokenizer, seen.size());
    if (std::string failure = checkScan(scan, seen, settings); !failure.empty()) return "in memory: " + failure;

    // The scanner that reads one character at a time, each rule in its order.
    ReferenceTokenizer reference("", true);
    reference.attach(text, false);
    configure(reference, settings);
    if (std::string failure = sameScan(scanAll(reference, seen.size()), scan, "the fast scanner"); !failure.empty())
        return failure;

    if (settings.trickle) {
        Tokenizer trickled("", true);
        // Streams memoryText rather than text, so that the source ends where the attached text
        // does and the two scans can be compared whole.
        trickled.attach(std::make_unique<karvelo::TrickleStream>(memoryText, raw.size()));
        configure(trickled, settings);
        if (std::string failure = sameScan(scan, scanAll(trickled, seen.size()), "a source read a few bytes at a time");
            !failure.empty())
            return failure;
    }

    if (settings.scanTwice) {
        // The settings are not applied again: they must survive attach(), while position, line
        // count and brace depth must start afresh.
        tokenizer.attach(text, false);
        if (std::string failure = sameScan(scan, scanAll(tokenizer, seen.size()), "attaching again"); !failure.empty())
            return failure;
    }

    if (settings.fromFile) {
        const std::string_view fileSeen = std::string_view(text).substr(0, text.find('\xFF'));
        Tokenizer fromFile(tempFileFor(text), true);
        configure(fromFile, settings);
        const Scan fileScan = scanAll(fromFile, fileSeen.size());
        if (std::string failure = checkScan(fileScan, fileSeen, settings); !failure.empty()) return "from a file: " + failure;
        // Only without a NUL do the file and the memory scan cover the same text; with one,
        // checkScan alone judges the file.
        if (memoryText.size() == text.size())
            if (std::string failure = sameScan(scan, fileScan, "the file"); !failure.empty()) return failure;
    }
    return {};
}
