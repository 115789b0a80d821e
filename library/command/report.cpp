#include "report.h"

#include "escaping.h"
#include "formats.h"
#include "input.h"
#include "platform.h"
#include "tokenizer_setup.h"

#include <karvelo/tokenizer.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>

namespace karvelo::tokenize {

namespace {

// Output goes out in pieces of about this size.
constexpr std::size_t kPieceSize = 64 * 1024;

// The progress line hears of the bytes read this many tokens at a time.
constexpr std::uint64_t kTokensBetweenProgress = 4096;

// The tokenizer's own words when the size limit stopped it.
bool stoppedByTheSizeLimit(const Tokenizer& tokenizer) { return tokenizer.stopReason() == karvelo::StopReason::TokenTooLong; }

// Messages name an input as text output does, escaped.
std::string tooLongMessage(const std::string& rawName, const Position& at, const Options& options) {
    const std::string name = escapedText(rawName);
    return name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": token longer than " +
           options.maxTokenSizeText + "; rest of " + name + " skipped";
}

// The counts that end a --count line, after what names the line.
std::string countsFields(const Counts& counts, Format format) {
    const bool json = format == Format::Json;
    std::string kinds;
    for (std::size_t kind = 1; kind < counts.kinds.size(); ++kind) {
        const std::string kindName(name(static_cast<TokenKind>(kind)));
        const std::string count = std::to_string(counts.kinds[kind]);
        if (kind > 1) kinds += json ? "," : ", ";
        kinds += json ? "\"" + kindName + "\":" + count : kindName + " " + count;
    }
    const std::string tokens = std::to_string(counts.tokens);
    const std::string lines = std::to_string(counts.lines);
    const std::string depth = std::to_string(counts.braceDepth);
    if (json)
        return "\"tokens\":" + tokens + ",\"lines\":" + lines + ",\"brace_depth\":" + depth + ",\"kinds\":{" +
               kinds + "}}\n";
    return "tokens " + tokens + " (" + kinds + "), lines " + lines + ", brace depth " + depth + "\n";
}

std::string countsLine(Format format, const std::string& name, const Counts& counts) {
    return countsHead(format, name) + (format == Format::Json ? "," : "") + countsFields(counts, format);
}

std::string shownName(const Input& input) {
    return input.source == Input::Source::File ? input.path : displayName(input.path);
}

// A file found by a walk is skipped when its first bytes hold a NUL.
bool skipAsBinary(int fd) {
    char probe[kBinaryProbeSize];
    const long long got = platform::readAt(fd, probe, sizeof probe, 0);
    return got > 0 && looksBinary(std::string_view(probe, static_cast<std::size_t>(got)));
}

// Whether a regular file's status after it was read says that it changed
// since it was opened, as archivers check. The times catch a rewrite that
// keeps the size. The bytes read are not held against the size: a file of
// the kernel's (under /proc, /sys) has a size of 0 or of a page whatever it
// holds, and a real change moves the times or the size.
bool changedSince(const platform::FileStatus& before, const platform::FileStatus& after) {
    return after.size != before.size || after.modified != before.modified || after.changed != before.changed;
}

// Attaches the input's text. A file is opened once: what it is, the probe
// for a binary file, the tokenizing and the check that it did not change
// all use that descriptor, so they are all of the same file.
class Source {
public:
    explicit Source(Tokenizer& tokenizer) : tokenizer(tokenizer) {}
    // The tokenizer lets go of the descriptor, and of a buffer that grew for
    // a long token, before the descriptor closes.
    ~Source() {
        tokenizer.attachView("");
        if (owned >= 0) platform::closeDescriptor(owned);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Returns false with the reason in `error` when the input cannot be read,
    // and with neither when it is skipped. `beforeWait` runs before a read
    // of a pipe or a terminal that would wait.
    bool attach(const Input& input, bool binary, const std::function<void()>& beforeWait, std::string& error,
                bool& skipped) {
        switch (input.source) {
        case Input::Source::Failed: error = input.error; return false;
        case Input::Source::SpentInput: return tokenizer.attachView("");
        case Input::Source::StandardInput:
            return attachDescriptor(platform::kStandardInput, beforeWait, kStandardInputName, error);
        case Input::Source::File: break;
        }
        owned = platform::openForReading(input.path);
        if (owned < 0 || !platform::descriptorStatus(owned, statusAtOpen)) {
            error = "can't open " + escapedText(input.path) + ": " + std::strerror(errno);
            return false;
        }
        if (statusAtOpen.kind == platform::FileKind::Folder) {
            error = "can't open " + escapedText(input.path) + ": " + std::strerror(EISDIR);
            return false;
        }
        if (statusAtOpen.kind != platform::FileKind::Regular)
            return attachDescriptor(owned, beforeWait, input.path, error);
        skipped = input.found && !binary && skipAsBinary(owned);
        if (skipped) return false;
        regularFile = true;
        // A regular file's reads never wait.
        return attachDescriptor(owned, {}, input.path, error);
    }

    // Whether a regular file read to its end changed while it was read.
    bool changedWhileRead() const {
        if (!regularFile) return false;
        platform::FileStatus now;
        return !platform::descriptorStatus(owned, now) || changedSince(statusAtOpen, now);
    }

private:
    bool attachDescriptor(int fd, const std::function<void()>& beforeWait, const std::string& name,
                          std::string& error) {
        if (tokenizer.attachDescriptor(platform::tokenizerDescriptor(fd), beforeWait)) return true;
        error = "can't open " + escapedText(name) + ": " + tokenizer.error();
        return false;
    }

    Tokenizer& tokenizer;
    int owned = -1; // the descriptor of a named input, closed with the source
    platform::FileStatus statusAtOpen;
    bool regularFile = false;
};

// How far the output of an input in progress is whole, so that an input cut
// short by an exception ends cleanly: its last line whole and, for a format
// that needs it, closed.
struct WholeOutput {
    std::size_t size = 0; // of the piece, up to the end of its last whole token
    std::string closing;  // what ends the input's output (an HTML section's close)
};

InputReport tokenizeInput(Tokenizer& tokenizer, const Input& input, const Options& options, bool color,
                          std::string& piece, const Emit& emit, Progress& progress, WholeOutput& whole) {
    InputReport report;
    // A write that fails while the input waits ends the scan at the next token.
    bool writing = true;
    const auto emitWhole = [&] {
        writing = emit(piece);
        whole.size = piece.size();
        return writing;
    };
    const std::function<void()> beforeWait = [&] {
        if (!piece.empty() && writing) emitWhole();
    };
    Source source(tokenizer);
    if (!source.attach(input, options.binary, beforeWait, report.error, report.skipped)) {
        report.readable = report.skipped;
        return report;
    }
    const std::string name = shownName(input);
    const std::unique_ptr<TokenWriter> writer = makeTokenWriter(options.format, name, color);

    std::int64_t reported = 0;
    std::int64_t end = 0;
    if (!options.count) {
        writer->begin(piece);
        // What end() writes, known from the start for an input cut short.
        writer->end(whole.closing);
        whole.size = piece.size();
    }
    Token token = tokenizer.next();
    for (; token.kind != TokenKind::End; token = tokenizer.next()) {
        ++report.counts.tokens;
        ++report.counts.kinds[static_cast<std::size_t>(token.kind)];
        end = token.end.offset;
        if (report.counts.tokens % kTokensBetweenProgress == 0) {
            progress.bytesRead += static_cast<std::uint64_t>(end - reported);
            reported = end;
        }
        if (options.count) continue;
        if (!writing) break;
        writer->token(piece, token);
        whole.size = piece.size();
        if (piece.size() >= kPieceSize && !emitWhole()) break;
    }
    progress.bytesRead += static_cast<std::uint64_t>(end - reported);
    report.counts.lines = tokenizer.getLineCount();
    report.counts.braceDepth = tokenizer.getBraceDepth();
    const bool scannedToTheEnd = token.kind == TokenKind::End;
    if (scannedToTheEnd && stoppedByTheSizeLimit(tokenizer)) {
        report.error = tooLongMessage(name, token.begin, options);
    } else if (!tokenizer.error().empty()) {
        report.error = "can't read " + escapedText(name) + ": " + tokenizer.error();
    }
    report.readable = report.error.empty();
    if (report.readable && scannedToTheEnd && source.changedWhileRead())
        report.error = escapedText(name) + ": file changed while it was read";
    if (!writing) return report;

    if (!options.count) writer->end(piece);
    else if (report.readable) piece += countsLine(options.format, name, report.counts);
    emit(piece);
    return report;
}

} // namespace

Counts& Counts::operator+=(const Counts& other) {
    tokens += other.tokens;
    lines += other.lines;
    braceDepth += other.braceDepth;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) kinds[kind] += other.kinds[kind];
    return *this;
}

InputReport reportInput(Tokenizer& tokenizer, const Input& input, const Options& options, bool color,
                        std::string& piece, const Emit& emit, Progress& progress) {
    InputReport report;
    WholeOutput whole;
    try {
        report = tokenizeInput(tokenizer, input, options, color, piece, emit, progress, whole);
    } catch (const std::bad_alloc&) {
        // What this input gave before is still written, less a line cut
        // short; the tokenizer gives back a buffer that grew for a long token
        // at its next attach, so the next input has the memory again.
        try {
            // A write that failed midway may have left less than was whole.
            piece.resize(std::min(piece.size(), whole.size));
            piece += whole.closing;
            if (!piece.empty()) emit(piece);
        } catch (const std::bad_alloc&) {
        }
        piece.clear();
        report = InputReport();
        report.error = escapedText(shownName(input)) + ": out of memory";
    } catch (const std::exception& error) {
        piece.clear();
        report = InputReport();
        report.error = "can't tokenize " + escapedText(shownName(input)) + ": " + error.what();
    }
    ++progress.inputsDone;
    return report;
}

std::string totalsLine(const Counts& totals, std::size_t inputs, Format format) {
    const std::string head =
        format == Format::Json ? "{\"total\":true,\"files\":" + std::to_string(inputs) : "total: ";
    return head + (format == Format::Json ? "," : "") + countsFields(totals, format);
}

} // namespace karvelo::tokenize
