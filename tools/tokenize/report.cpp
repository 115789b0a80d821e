/*
 * Tokenizes one input and passes its output on through the caller's Emit callback. reportInput
 * sets up a tokenizer from the options, formats each token as a text or JSON line into a buffer,
 * and emits that buffer whenever it is large enough and once more at the end. With --count it only
 * counts and writes a single line. Failures to open or read come back in the InputReport, not as
 * output.
 */
#include "report.h"

#include "escaping.h"
#include "input.h"

#include <karvelo/tokenizer.h>

#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace karvelo::tokenize {

namespace {

// Output goes out in pieces of about this size.
constexpr std::size_t kPieceSize = 64 * 1024;

void configure(Tokenizer& tokenizer, const Options& options) {
    // Special characters win over angle mode, and the mode is not set at all when both are
    // present.
    if (options.specialChars) tokenizer.setSpecialChars(*options.specialChars);
    else if (options.angleMode) tokenizer.setMode(Tokenizer::kAngleMode);
    if (!options.singleQuotes) tokenizer.setSingleQuotes(false);
    tokenizer.setReturnComments(options.comments);
}

void appendNumber(std::string& out, std::int64_t number) {
    // The longest 64-bit value has 19 digits and a sign, so 24 characters always suffice. to_chars
    // writes no terminator, hence the append up to `end`.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end);
}

// The name comes escaped once per input, not once per token.
void appendTextToken(std::string& out, std::string_view escapedName, const Position& at, TokenKind kind,
                     std::string_view token) {
    out += escapedName;
    out += ':';
    appendNumber(out, at.line);
    out += ':';
    appendNumber(out, at.column);
    out += ": ";
    out += name(kind);
    out += ' ';
    appendEscapedText(out, token);
    out += '\n';
}

// Expects `escapedName` to be escaped for JSON already, as it is copied between the quotes
// unchanged.
void appendJsonToken(std::string& out, std::string_view escapedName, const Position& at, TokenKind kind,
                     std::string_view token) {
    out += "{\"file\":\"";
    out += escapedName;
    out += "\",\"line\":";
    appendNumber(out, at.line);
    out += ",\"column\":";
    appendNumber(out, at.column);
    out += ",\"offset\":";
    appendNumber(out, at.offset);
    out += ",\"kind\":\"";
    out += name(kind);
    out += "\",\"text\":\"";
    appendJsonString(out, token);
    out += '"';
    // A token that is not valid UTF-8 also gets its bytes in hex, so that they can be recovered
    // exactly; other tokens have no "bytes" field.
    if (!isValidUtf8(token)) {
        out += ",\"bytes\":\"";
        appendHex(out, token);
        out += '"';
    }
    out += "}\n";
}

// The counts that end a --count line, after what names the line.
std::string countsFields(const Counts& counts, Format format) {
    const std::string tokens = std::to_string(counts.tokens);
    const std::string lines = std::to_string(counts.lines);
    const std::string depth = std::to_string(counts.braceDepth);
    // Closes an object it did not open: the caller must have written the brace and the first
    // fields, ending in a comma.
    if (format == Format::Json)
        return "\"tokens\":" + tokens + ",\"lines\":" + lines + ",\"brace_depth\":" + depth + "}\n";
    return "tokens " + tokens + ", lines " + lines + ", brace depth " + depth + "\n";
}

} // namespace

// Standard input goes through the command's own stream, which keeps the
// reason a read failed; the tokenizer opens and reads files itself.
InputReport reportInput(const std::string& input, const Options& options, const Emit& emit) {
    InputReport report;
    Tokenizer tokenizer;
    configure(tokenizer, options);
    const FdInputStream* standardInput = nullptr;
    if (input == "-") {
        auto stream = std::make_unique<FdInputStream>(STDIN_FILENO, false);
        // Taken before ownership passes to the tokenizer, to ask the stream for its read error
        // after the loop. It stays null for named files.
        standardInput = stream.get();
        tokenizer.attach(std::move(stream));
    } else if (!tokenizer.attach(input, true)) {
        report.error = "can't open " + input + ": " + tokenizer.error();
        return report;
    }

    const std::string name = displayName(input);
    std::string escapedName;
    if (options.format == Format::Json) appendJsonString(escapedName, name);
    else appendEscapedText(escapedName, name);
    std::string piece;
    for (const Token& token : tokenizer.tokens()) {
        ++report.counts.tokens;
        // Counting skips all formatting, so `piece` is still empty when the counts line is added
        // below.
        if (options.count) continue;
        if (options.format == Format::Json) appendJsonToken(piece, escapedName, token.begin, token.kind, token.text);
        else appendTextToken(piece, escapedName, token.begin, token.kind, token.text);
        // Checked after a whole token is added, so a piece can exceed the size by one token's line
        // but never splits one. When emit answers false, the loop stops and the counts cover only
        // the tokens taken so far.
        if (piece.size() >= kPieceSize) {
            if (!emit(piece)) break;
            piece.clear();
        }
    }
    report.counts.lines = tokenizer.getLineCount();
    report.counts.braceDepth = tokenizer.getBraceDepth();
    std::string readError = tokenizer.error();
    // For standard input the stream's own errno text replaces whatever the tokenizer reported.
    if (standardInput != nullptr && standardInput->readError() != 0) readError = std::strerror(standardInput->readError());
    report.readable = readError.empty();
    if (!report.readable) report.error = "can't read " + name + ": " + readError;

    // An input that failed part way gets no counts line, only its error.
    if (options.count && report.readable) {
        piece += options.format == Format::Json ? "{\"file\":\"" + escapedName + "\"," : escapedName + ": ";
        piece += countsFields(report.counts, options.format);
    }
    // Sends what is left below the piece size, including tokens formatted before a read error.
    emit(piece);
    return report;
}

std::string totalsLine(const Counts& totals, std::size_t inputs, Format format) {
    const std::string head =
        format == Format::Json ? "{\"total\":true,\"files\":" + std::to_string(inputs) + "," : "total: ";
    return head + countsFields(totals, format);
}

} // namespace karvelo::tokenize
