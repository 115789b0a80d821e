#include "report.h"

#include "escaping.h"
#include "formats.h"
#include "platform.h"

#include <karvelo/command.h>

#include <karvelo/input.h>
#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <algorithm>
#include <array>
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

// Appends the counts that end a --count line, after what names the line:
// written in place, as one line a file of a large tree adds up.
void appendCountsFields(std::string& out, const Counts& counts, Format format) {
    const bool json = format == Format::Json;
    out += json ? "\"tokens\":" : "tokens ";
    appendNumber(out, counts.tokens);
    out += json ? ",\"lines\":" : " (";
    if (json) {
        appendNumber(out, counts.lines);
        out += ",\"brace_depth\":";
        appendNumber(out, counts.braceDepth);
        out += ",\"kinds\":{";
    }
    // The generic rules' kinds, the languages' or both, as the tokens
    // counted had them: a generic count reads as it always has.
    const auto counted = [&](TokenKind from, TokenKind to) {
        for (auto kind = static_cast<std::size_t>(from); kind <= static_cast<std::size_t>(to); ++kind)
            if (counts.kinds[kind] != 0) return true;
        return false;
    };
    const bool languageKinds = counted(TokenKind::Identifier, TokenKind::Other);
    const bool genericKinds = counted(TokenKind::Word, TokenKind::Literal) || !languageKinds;
    // Blanks show only where they were kept.
    const auto shown = [&](std::size_t kind) {
        const auto comment = static_cast<std::size_t>(TokenKind::Comment);
        if (kind == static_cast<std::size_t>(TokenKind::Blank)) return counts.kinds[kind] != 0;
        return kind < comment ? genericKinds : kind == comment || languageKinds;
    };
    bool first = true;
    for (std::size_t kind = 1; kind < counts.kinds.size(); ++kind) {
        if (!shown(kind)) continue;
        if (!first) out += json ? "," : ", ";
        first = false;
        if (json) out += '"';
        out += name(static_cast<TokenKind>(kind));
        out += json ? "\":" : " ";
        appendNumber(out, counts.kinds[kind]);
    }
    if (json) {
        out += "}}\n";
        return;
    }
    out += "), lines ";
    appendNumber(out, counts.lines);
    out += ", brace depth ";
    appendNumber(out, counts.braceDepth);
    out += '\n';
}

void appendCountsLine(std::string& out, Format format, const std::string& name, const Counts& counts) {
    out += countsHead(format, name);
    if (format == Format::Json) out += ',';
    appendCountsFields(out, counts, format);
}

std::string shownName(const Input& input) {
    return input.source == Input::Source::File ? input.path : displayName(input.path);
}

// Said when an input ran out of memory. Its words fit in a string's own
// room, so that they need none when even the name cannot be had.
std::string outOfMemoryMessage(const Input& input) {
    try {
        return escapedText(shownName(input)) + ": out of memory";
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
}

// A regular file up to this size is read whole, in one read, and scanned
// in memory; a larger one is read a block at a time, so that memory stays
// within the longest token.
constexpr std::int64_t kWholeFileLimit = 1024 * 1024;

bool holdsNul(std::string_view start) { return looksBinary(start.substr(0, kBinaryProbeSize)); }

// A file found by a walk is skipped when its first bytes hold a NUL.
bool skipAsBinary(Descriptor descriptor) {
    char probe[kBinaryProbeSize];
    const input::ReadResult got = input::readAt(descriptor, probe, sizeof probe, 0);
    return !got.error && holdsNul(std::string_view(probe, got.bytes));
}

// Whether a regular file's status after it was read says that it changed
// since it was opened, as archivers check. The times catch a rewrite that
// keeps the size. The bytes read are not held against the size: a file of
// the kernel's (under /proc, /sys) has a size of 0 or of a page whatever it
// holds, and a real change moves the times or the size.
bool changedSince(const input::FileStatus& before, const input::FileStatus& after) {
    return after.size != before.size || after.modified != before.modified || after.changed != before.changed;
}

// Where an input's text is: in the worker's memory (a small regular file, read
// whole) or behind the tokenizer's reader (the rest).
enum class Held { InMemory, ByTheTokenizer };

// Opens the input's text. A file is opened once: what it is, the probe for
// a binary file, the reading and the check that it did not change all use
// that descriptor, so they are all of the same file.
class Source {
public:
    explicit Source(Worker& worker) : worker(worker) {}
    // The tokenizer lets go of the descriptor, and of a buffer that grew for
    // a long token, before the descriptor closes.
    ~Source() {
        worker.tokenizer.attachView("");
        if (opened) input::closeDescriptor(owned);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Where the text is; nothing, with the reason in `error`, when the input
    // cannot be read, and with neither when it is skipped. `beforeWait` runs
    // before a read of a pipe or a terminal that would wait.
    std::optional<Held> open(const Input& input, bool binary, const std::function<void()>& beforeWait,
                             std::string& error, bool& skipped) {
        switch (input.source) {
        case Input::Source::Failed: error = input.error; return std::nullopt;
        case Input::Source::SpentInput: return Held::InMemory; // its text is empty
        case Input::Source::StandardInput: {
            const Descriptor standardInput = platform::descriptorOf(platform::kStandardInput);
            if (isTheOutput(standardInput, kStandardInputName, error)) return std::nullopt;
            return attachDescriptor(standardInput, beforeWait, kStandardInputName, error);
        }
        case Input::Source::File: break;
        }
        // A folder is refused here: it cannot be the output, which is a regular file.
        input::OpenedFile file = input::openForReading(input.path);
        if (!file) {
            error = command::describeStop(stopOf(StopReason::CouldNotOpen, file.error), input.path, "");
            return std::nullopt;
        }
        opened = true;
        owned = file.descriptor;
        statusAtOpen = file.status;
        if (isTheOutput(statusAtOpen, input.path, error)) return std::nullopt;
        if (statusAtOpen.kind != input::FileKind::Regular)
            return attachDescriptor(owned, beforeWait, input.path, error);
        regularFile = true;
        const bool probe = input.found && !binary;
        if (statusAtOpen.size > 0 && statusAtOpen.size <= kWholeFileLimit) {
            if (!readWhole(input.path, error)) return std::nullopt;
            skipped = probe && holdsNul(inMemoryText);
            if (skipped) return std::nullopt;
            return Held::InMemory;
        }
        skipped = probe && skipAsBinary(owned);
        if (skipped) return std::nullopt;
        // A regular file's reads never wait.
        return attachDescriptor(owned, {}, input.path, error);
    }

    // The text of an input held in memory.
    std::string_view text() const { return inMemoryText; }

    // Whether a regular file read to its end changed while it was read.
    bool changedWhileRead() const {
        if (!regularFile) return false;
        input::FileStatus now;
        return input::descriptorStatus(owned, now) || changedSince(statusAtOpen, now);
    }

private:
    bool isTheOutput(const input::FileStatus& status, const std::string& name, std::string& error) const {
        if (status.kind != input::FileKind::Regular || status.id != worker.outputFile) return false;
        error = escapedText(name) + ": input file is also the output";
        return true;
    }

    bool isTheOutput(Descriptor descriptor, const std::string& name, std::string& error) const {
        input::FileStatus status;
        return worker.outputFile && !input::descriptorStatus(descriptor, status) && isTheOutput(status, name, error);
    }

    std::optional<Held> attachDescriptor(Descriptor descriptor, const std::function<void()>& beforeWait,
                                         const std::string& name, std::string& error) {
        if (worker.tokenizer.attachDescriptor(descriptor, beforeWait)) return Held::ByTheTokenizer;
        error = command::describeStop(worker.tokenizer.stop(), name, "");
        return std::nullopt;
    }

    // The file's bytes into the worker's room, as the tokenizer would read
    // them. One read of a byte more than the size meets the end: a regular
    // file gives less than was asked only there. Should the file have grown
    // since, the status after the scan shows it.
    bool readWhole(const std::string& name, std::string& error) {
        const auto size = static_cast<std::size_t>(statusAtOpen.size);
        char* const into = worker.fileRoom(size + 1);
        const input::ReadResult got = input::readFull(owned, into, size + 1, size);
        if (got.error) {
            error = command::describeStop(stopOf(StopReason::ReadFailed, got.error), name, "");
            return false;
        }
        inMemoryText = std::string_view(into, got.bytes);
        return true;
    }

    Worker& worker;
    Descriptor owned{}; // the descriptor of a named input, closed with the source
    bool opened = false;
    input::FileStatus statusAtOpen;
    bool regularFile = false;
    std::string_view inMemoryText;
};

// How far the output of an input in progress is whole, so that an input cut
// short by an exception ends cleanly: its last line whole and, for a format
// that needs it, closed.
struct WholeOutput {
    std::size_t size = 0; // of the piece, up to the end of its last whole token
    std::string closing;  // what ends the input's output (an HTML section's close)
};

// Scans the input's text, giving each token to `onToken` until it answers
// false; returns the End token, or the last token given when stopped. Text
// in memory goes through scan(), inline; a token longer than the size limit
// can only be in text longer than that, which the tokenizer scans instead.
template <typename OnToken>
Token scanInput(Worker& worker, Held held, const Source& source, OnToken&& onToken, std::int64_t& lines,
                std::int64_t& braceDepth) {
    Tokenizer& tokenizer = worker.tokenizer;
    const std::size_t limit = worker.maxTokenSize;
    if (held == Held::InMemory && (limit == 0 || source.text().size() <= limit)) {
        Token last;
        const ScanSummary summary = scan(source.text(), tokenizer.settings(), [&](const Token& token) {
            if (onToken(token)) [[likely]]
                return true;
            last = token;
            return false;
        });
        lines = summary.lineCount;
        braceDepth = summary.braceDepth;
        return summary.stopped ? last : Token{};
    }
    if (held == Held::InMemory) tokenizer.attachView(source.text());
    // Each token is made where it is declared: assigned to one token kept
    // across the loop, it is made in a temporary and copied over in loads
    // that wait for the temporary's stores, and counting the largest file of
    // /usr/include (2.5 MB) took two and a half times as long.
    for (;;) {
        const Token token = tokenizer.next();
        if (token.kind == TokenKind::End || !onToken(token)) {
            lines = tokenizer.getLineCount();
            braceDepth = tokenizer.getBraceDepth();
            return token;
        }
    }
}

// The scan of a text in memory for --count, in a function of its own:
// inlined into the input's report, among all that the report keeps, the run
// over /usr/include took 5 to 7 % longer, although with fewer instructions.
// The callback is forced inline: GCC left it a call in some of the scan's
// branches, 4 % of the run's instructions.
[[gnu::noinline]] ScanSummary countKinds(std::string_view text, const Settings& settings,
                                         std::array<std::uint64_t, kTokenKindCount>& counted) {
    std::array<std::uint64_t, kTokenKindCount> kinds{};
    const ScanSummary summary = scan(text, settings, [&](const Token& token) KARVELO_INLINE_LAMBDA {
        ++kinds[static_cast<std::size_t>(token.kind)];
    });
    counted = kinds;
    return summary;
}

InputReport tokenizeInput(Worker& worker, const Input& input, const Options& options, bool color, const Emit& emit,
                          Progress& progress, WholeOutput& whole) {
    InputReport report;
    std::string& piece = worker.piece;
    // A write that fails while the input waits ends the scan at the next token.
    bool writing = true;
    const auto emitWhole = [&](bool now) {
        writing = emit(piece, now);
        whole.size = piece.size();
        return writing;
    };
    const std::function<void()> beforeWait = [&] {
        if (writing) emitWhole(true);
    };
    Source source(worker);
    const std::optional<Held> held = source.open(input, options.binary, beforeWait, report.error, report.skipped);
    if (!held) {
        report.readable = report.skipped;
        return report;
    }
    const std::string name = shownName(input);
    if (options.autoLanguage) {
        Settings settings = options.settings;
        settings.language = languageOf(input.path);
        if (!(worker.tokenizer.settings() == settings)) worker.tokenizer.setSettings(settings);
    }
    const std::unique_ptr<TokenWriter> writer = options.count ? nullptr : makeTokenWriter(options, name, color);

    std::int64_t reported = 0;
    std::int64_t end = 0;
    if (!options.count) {
        writer->begin(piece);
        // What end() writes, known from the start for an input cut short.
        writer->end(whole.closing);
        whole.size = piece.size();
    }
    // The counts are the callback's own locals until the scan ends: in the
    // report, which is the caller's memory, each token would load and store
    // them again.
    std::uint64_t tokens = 0;
    std::array<std::uint64_t, karvelo::kTokenKindCount> kinds{};
    const auto counted = [&](const Token& token) {
        ++tokens;
        ++kinds[static_cast<std::size_t>(token.kind)];
        end = token.end.offset;
        if (tokens % kTokensBetweenProgress == 0) [[unlikely]] {
            progress.bytesRead += static_cast<std::uint64_t>(end - reported);
            reported = end;
        }
    };
    Token last;
    const bool scannedWhole =
        *held == Held::InMemory && (worker.maxTokenSize == 0 || source.text().size() <= worker.maxTokenSize);
    if (options.count && scannedWhole) {
        // Text in memory is scanned whole and never stops early: each token
        // only adds to its kind, the scan counts the tokens, and the progress
        // line hears of the text once, when it is done. A callback that kept
        // more each token (its end, the progress line's share) kept it in
        // memory, and the run over /usr/include took a third more
        // instructions.
        const ScanSummary summary = countKinds(source.text(), worker.tokenizer.settings(), kinds);
        tokens = summary.tokens;
        report.counts.lines = summary.lineCount;
        report.counts.braceDepth = summary.braceDepth;
        end = static_cast<std::int64_t>(source.text().size());
    } else if (options.count) {
        last = scanInput(
            worker, *held, source,
            [&](const Token& token) {
                counted(token);
                return true;
            },
            report.counts.lines, report.counts.braceDepth);
    } else {
        last = scanInput(
            worker, *held, source,
            [&](const Token& token) {
                counted(token);
                if (!writing) return false;
                writer->token(piece, token);
                whole.size = piece.size();
                return piece.size() < kPieceSize || emitWhole(false);
            },
            report.counts.lines, report.counts.braceDepth);
    }
    report.counts.tokens = tokens;
    report.counts.kinds = kinds;
    progress.bytesRead += static_cast<std::uint64_t>(end - reported);
    const bool scannedToTheEnd = last.kind == TokenKind::End;
    const Tokenizer& tokenizer = worker.tokenizer;
    if (const Stop stop = tokenizer.stop()) report.error = command::describeStop(stop, name, options.maxTokenSizeText);
    report.readable = report.error.empty();
    if (report.readable && scannedToTheEnd && source.changedWhileRead())
        report.error = escapedText(name) + ": file changed while it was read";
    if (!writing) return report;

    if (!options.count) writer->end(piece);
    else if (report.readable) appendCountsLine(piece, options.format, name, report.counts);
    emit(piece, false);
    return report;
}

} // namespace

} // namespace karvelo::tokenize

namespace karvelo::command {

Counts& Counts::operator+=(const Counts& other) {
    tokens += other.tokens;
    lines += other.lines;
    braceDepth += other.braceDepth;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) kinds[kind] += other.kinds[kind];
    return *this;
}

std::vector<FileCounts> countFiles(const std::vector<std::string>& paths, const Settings& settings,
                                   std::uint64_t maxTokenSize) {
    tokenize::Options options;
    options.settings = settings;
    options.count = true;
    options.maxTokenSize = maxTokenSize;
    options.maxTokenSizeText = std::to_string(maxTokenSize);
    std::optional<tokenize::Worker> worker;
    tokenize::Progress progress;
    const tokenize::Emit dropLine = [](std::string& line, bool) {
        line.clear();
        return true;
    };
    std::vector<FileCounts> counted(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        tokenize::Input input;
        input.path = paths[i];
        // The system would take a name up to its first NUL for the whole name.
        if (const std::size_t nul = paths[i].find('\0'); nul != std::string::npos) {
            input.source = tokenize::Input::Source::Failed;
            input.error = describeStop({StopReason::CouldNotOpen, {}, {}, "embedded null byte in file name"},
                                       std::string_view(paths[i]).substr(0, nul), "");
        }
        tokenize::InputReport report = tokenize::reportInput(worker, input, options, false, dropLine, progress);
        counted[i].failure = std::move(report.error);
        if (counted[i].failure.empty()) counted[i].counts = report.counts;
    }
    return counted;
}

std::string describeStop(const Stop& stop, std::string_view name, std::string_view limit) {
    const std::string shown = tokenize::escapedText(name);
    switch (stop.reason) {
    case StopReason::None: break;
    case StopReason::CouldNotOpen: return "can't open " + shown + ": " + stop.message;
    case StopReason::ReadFailed: return "can't read " + shown + ": " + stop.message;
    case StopReason::TokenTooLong:
        return shown + ":" + std::to_string(stop.at.line) + ":" + std::to_string(stop.at.column) + ": token longer than " +
               std::string(limit) + "; rest of " + shown + " skipped";
    }
    return "";
}

} // namespace karvelo::command

namespace karvelo::tokenize {

// Under the size the C library serves from its own heap rather than by a
// mapping of its own, so that freeing it leaves the room to this thread's
// next allocations.
constexpr std::size_t kReserveSize = 64 * 1024;

// The room a small input needs is taken with the worker, before any input
// starts: a small file's tokens need no new memory then, even while another
// input takes all there is.
Worker::Worker(const Options& options) : maxTokenSize(static_cast<std::size_t>(options.maxTokenSize)) {
    tokenizer.setSettings(options.settings);
    tokenizer.setMaxTokenSize(static_cast<std::size_t>(options.maxTokenSize));
    piece.reserve(2 * kPieceSize);
    fileRoom(kPieceSize);
    renewReserve();
    if (input::FileStatus output; !input::descriptorStatus(platform::descriptorOf(platform::kStandardOutput), output) &&
                                  output.kind == input::FileKind::Regular)
        outputFile = output.id;
}

void Worker::renewReserve() {
    if (reserve) return;
    try {
        reserve = std::make_unique_for_overwrite<char[]>(kReserveSize);
    } catch (const std::bad_alloc&) {
    }
}

constexpr std::align_val_t kPageAlignment{4096};

void Worker::PageDelete::operator()(char* room) const { ::operator delete[](room, kPageAlignment); }

char* Worker::fileRoom(std::size_t bytes) {
    if (bytes > fileBytesSize) {
        fileBytes.reset(static_cast<char*>(::operator new[](bytes, kPageAlignment)));
        fileBytesSize = bytes;
    }
    return fileBytes.get();
}

InputReport reportInput(std::optional<Worker>& worker, const Input& input, const Options& options, bool color,
                        const Emit& emit, Progress& progress) {
    InputReport report;
    WholeOutput whole;
    try {
        if (!worker) worker.emplace(options);
        worker->renewReserve();
        report = tokenizeInput(*worker, input, options, color, emit, progress, whole);
    } catch (const std::bad_alloc&) {
        // What this input gave before is still written, less a line cut
        // short. The tokenizer gives back a buffer that grew for a long token
        // when it is attached again: here, so that the message and the next
        // input have the memory again.
        if (worker) {
            worker->releaseReserve();
            worker->tokenizer.attachView(std::string_view());
            std::string& piece = worker->piece;
            try {
                // A write that failed midway may have left less than was whole.
                piece.resize(std::min(piece.size(), whole.size));
                piece += whole.closing;
                if (!piece.empty()) emit(piece, false);
            } catch (const std::bad_alloc&) {
            }
            piece.clear();
        }
        report = InputReport();
        report.error = outOfMemoryMessage(input);
    } catch (const std::exception& error) {
        if (worker) worker->piece.clear();
        report = InputReport();
        try {
            report.error = "can't tokenize " + escapedText(shownName(input)) + ": " + error.what();
        } catch (const std::bad_alloc&) {
            report.error = outOfMemoryMessage(input);
        }
    }
    ++progress.inputsDone;
    return report;
}

std::string totalsLine(const Counts& totals, std::size_t inputs, Format format) {
    const std::string head =
        format == Format::Json ? "{\"total\":true,\"files\":" + std::to_string(inputs) : "total: ";
    std::string line = head + (format == Format::Json ? "," : "");
    appendCountsFields(line, totals, format);
    return line;
}

} // namespace karvelo::tokenize
