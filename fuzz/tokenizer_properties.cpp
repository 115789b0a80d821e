#include "tokenizer_properties.h"

#include "char_class.h"
#include "tokenizer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
};

struct Scan {
    std::vector<std::string> tokens;
    int lines = 0;
    int braces = 0;
    bool ended = true;
};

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
    if (settings.modeChoice == 2 && !input.empty()) {
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[0]) & 15, input.size() - 1);
        settings.callerSet = std::string(input.substr(1, length));
        input.remove_prefix(1 + length);
    }
    return input;
}

void configure(Tokenizer& tokenizer, const Settings& settings) {
    if (settings.modeChoice == 1) tokenizer.setMode(Tokenizer::kAngleMode);
    if (settings.modeChoice == 2) tokenizer.setSpecialChars(settings.callerSet);
    if (settings.modeChoice == 3) tokenizer.setMode(Tokenizer::kCallerSetMode);
    if (settings.setQuotes) tokenizer.setSingleQuotes(settings.quotesOn);
    tokenizer.setReturnComments(settings.returnComments);
}

// Every token is non-empty and comes from a distinct stretch of the text, so a
// scan that returns more tokens than the text has bytes does not end.
Scan scanAll(Tokenizer& tokenizer, std::size_t textSize) {
    Scan scan;
    for (std::string tok = tokenizer.nextToken(); !tok.empty(); tok = tokenizer.nextToken()) {
        scan.tokens.push_back(std::move(tok));
        if (scan.tokens.size() > textSize) {
            scan.ended = false;
            break;
        }
    }
    if (scan.ended && !tokenizer.nextToken().empty()) scan.ended = false;
    scan.lines = tokenizer.getLineCount();
    scan.braces = tokenizer.getBraceDepth();
    return scan;
}

std::string tempFileFor(std::string_view text) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("karvelo-fuzz-" + std::to_string(getpid()) + ".txt")).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

std::string escaped(std::string_view bytes) {
    std::ostringstream out;
    out << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') out << c;
        else out << "\\x" << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
    }
    return out.str() + '"';
}

// `text` is what the scanner sees: up to the source's end or its first 0xFF.
std::string checkScan(const Scan& scan, std::string_view text, const Settings& settings) {
    if (!scan.ended) return "the scan does not end";

    std::size_t position = 0;
    for (const std::string& tok : scan.tokens) {
        if (tok.find('\xFF') != std::string::npos) return "token " + escaped(tok) + " holds the end-of-input byte";
        // With comments returned only blanks are dropped; otherwise comments too.
        std::size_t found = text.find(tok, position);
        if (settings.returnComments) {
            while (position < text.size() && text.compare(position, tok.size(), tok) != 0 &&
                   karvelo::char_class::isWhitespace(text[position]))
                ++position;
            found = text.compare(position, tok.size(), tok) == 0 ? position : std::string::npos;
        }
        if (found == std::string::npos)
            return "token " + escaped(tok) + " is not the next stretch of the text after byte " + std::to_string(position);
        position = found + tok.size();
    }
    if (settings.returnComments &&
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(position), text.end(), karvelo::char_class::isWhitespace))
        return "text after the last token is lost from byte " + std::to_string(position);

    const auto newlines = std::count(text.begin(), text.end(), '\n');
    if (scan.lines != newlines)
        return "line count " + std::to_string(scan.lines) + ", text has " + std::to_string(newlines) + " newlines";

    // With the built-in sets braces are tokens of their own, except inside
    // literals and comments, which the brace depth leaves out too.
    if (settings.modeChoice != 2) {
        const auto opened = std::count(scan.tokens.begin(), scan.tokens.end(), "{");
        const auto closed = std::count(scan.tokens.begin(), scan.tokens.end(), "}");
        if (scan.braces != opened - closed)
            return "brace depth " + std::to_string(scan.braces) + ", brace tokens give " + std::to_string(opened - closed);
    }
    return {};
}

std::string sameScan(const Scan& a, const Scan& b, const char* what) {
    if (a.tokens != b.tokens) return std::string(what) + " gives other tokens";
    if (a.lines != b.lines || a.braces != b.braces) return std::string(what) + " gives other counts";
    return {};
}

} // namespace

std::string checkTokenizerProperties(std::string_view input) {
    Settings settings;
    const std::string_view raw = decode(input, settings);
    const std::string text(raw);

    const std::string memoryText = text.substr(0, text.find('\0'));
    const std::string_view seen = std::string_view(memoryText).substr(0, memoryText.find('\xFF'));

    Tokenizer tokenizer("", true);
    tokenizer.attach(text, false);
    configure(tokenizer, settings);
    const Scan scan = scanAll(tokenizer, seen.size());
    if (std::string failure = checkScan(scan, seen, settings); !failure.empty()) return "in memory: " + failure;

    if (settings.scanTwice) {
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
        if (memoryText.size() == text.size())
            if (std::string failure = sameScan(scan, fileScan, "the file"); !failure.empty()) return failure;
    }
    return {};
}
