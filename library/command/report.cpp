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

// Attaches the input's text. A regular file is read by the tokenizer itself;
// anything else that has a name (a pipe, a terminal) and standard input go
// through the command's stream, which flushes when the input makes it wait.
class Source {
public:
    // Returns false with the reason in `error` when the input cannot be read,
    // and with neither when it is skipped.
    bool attach(Tokenizer& tokenizer, const Input& input, bool binary, std::string& error, bool& skipped) {
        switch (input.source) {
        case Input::Source::Failed: error = input.error; return false;
        case Input::Source::SpentInput: return tokenizer.attachView("");
        case Input::Source::StandardInput: return attachStream(tokenizer, platform::kStandardInput, false);
        case Input::Source::File: break;
        }
        const int fd = platform::openForReading(input.path);
        platform::FileStatus status;
        if (fd < 0 || !platform::descriptorStatus(fd, status)) {
            const int failure = errno;
            if (fd >= 0) platform::closeDescriptor(fd);
            error = "can't open " + escapedText(input.path) + ": " + std::strerror(failure);
            return false;
        }
        if (status.kind == platform::FileKind::Folder) {
            platform::closeDescriptor(fd);
            error = "can't open " + escapedText(input.path) + ": " + std::strerror(EISDIR);
            return false;
        }
        if (status.kind != platform::FileKind::Regular) return attachStream(tokenizer, fd, true);
        skipped = input.found && !binary && skipAsBinary(fd);
        platform::closeDescriptor(fd);
        if (skipped) return false;
        sizeAtOpen = status.size;
        if (tokenizer.attach(input.path, true)) return true;
        error = "can't open " + escapedText(input.path) + ": " + tokenizer.error();
        return false;
    }

    void onIdle(std::function<void()> action) {
        if (stream != nullptr) stream->onIdle(std::move(action));
    }

    // Whether a regular file read to its end now has another size than when
    // it was opened, or than what was read of it, as archivers check. Text
    // mode reads fewer bytes than the size where lines end in CR LF, so there
    // only the size is compared.
    bool changedWhileRead(const Input& input, std::int64_t bytesRead) const {
        if (!sizeAtOpen) return false;
        platform::FileStatus status;
        std::string ignored;
        if (!platform::fileStatus(input.path, false, status, ignored)) return true;
        const bool readAll = platform::kTextModeReads || bytesRead == *sizeAtOpen;
        return status.size != *sizeAtOpen || !readAll;
    }

    // The reason reading stopped early, or "".
    std::string readError(const Tokenizer& tokenizer) const {
        if (stream != nullptr && stream->readError() != 0) return std::strerror(stream->readError());
        return tokenizer.error();
    }

private:
    bool attachStream(Tokenizer& tokenizer, int fd, bool owned) {
        auto owner = std::make_unique<FdInputStream>(fd, owned);
        stream = owner.get();
        return tokenizer.attach(std::move(owner));
    }

    FdInputStream* stream = nullptr; // owned by the tokenizer
    std::optional<std::int64_t> sizeAtOpen; // of a regular file the tokenizer reads
};

// How far the output of an input in progress is whole, so that an input cut
// short by an exception ends cleanly: its last line whole and, for a format
// that needs it, closed.
struct WholeOutput {
    std::size_t size = 0; // of the piece, up to the end of its last whole token
    std::string closing;  // what ends the input's output (an HTML section's close)
};

InputReport tokenizeInput(const Input& input, const Options& options, bool color, std::string& piece,
                          const Emit& emit, Progress& progress, WholeOutput& whole) {
    InputReport report;
    Tokenizer tokenizer;
    configureTokenizer(tokenizer, options);
    Source source;
    if (!source.attach(tokenizer, input, options.binary, report.error, report.skipped)) {
        report.readable = report.skipped;
        return report;
    }
    const std::string name = shownName(input);
    const std::unique_ptr<TokenWriter> writer = makeTokenWriter(options.format, name, color);
    // A write that fails while the input waits ends the scan at the next token.
    bool writing = true;
    const auto emitWhole = [&] {
        writing = emit(piece);
        whole.size = piece.size();
        return writing;
    };
    source.onIdle([&] {
        if (!piece.empty() && writing) emitWhole();
    });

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
    } else if (const std::string readError = source.readError(tokenizer); !readError.empty()) {
        report.error = "can't read " + escapedText(name) + ": " + readError;
    }
    report.readable = report.error.empty();
    // The End token stands one past the last byte read.
    if (report.readable && scannedToTheEnd && source.changedWhileRead(input, token.end.offset))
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

InputReport reportInput(const Input& input, const Options& options, bool color, std::string& piece,
                        const Emit& emit, Progress& progress) {
    InputReport report;
    WholeOutput whole;
    try {
        report = tokenizeInput(input, options, color, piece, emit, progress, whole);
    } catch (const std::bad_alloc&) {
        // The tokenizer and its buffer are gone by now: what this input gave
        // before is still written, less a line cut short, and the next input
        // has the memory again.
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
