// The extension module karvelo._karvelo: the tokenizer's scans for the Python
// package, which adds the API's signatures, settings checks and docstrings.
//
// The GIL: every scan that makes Python objects holds it throughout, as
// taking it back beside a busy Python thread waits up to the interpreter's
// switch interval; letting it go for each small batch made every call many
// times slower there. It is let go where a read would wait (see Scan),
// for a count long enough to pay for taking it back (see Scan), and for
// count_files' whole group of files.
#include "document_object.h"
#include "errors.h"
#include "scan_object.h"
#include "settings.h"
#include "token_object.h"
#include "tokens_object.h"
#include "untokenize.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <karvelo/command.h>
#include <karvelo/input.h>
#include <karvelo/settings.h>
#include <karvelo/tokenizer.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace karvelo::python {

namespace {

namespace command = karvelo::command;

// A column of spans(): an array.array filled a chunk at a time.
class Column {
public:
    explicit Column(const char* typecode)
        : array(py::module_::import("array").attr("array")(typecode)), extend(array.attr("frombytes")) {}

    template <class T>
    void append(const std::vector<T>& values, std::size_t count) {
        extend(py::memoryview::from_memory(values.data(), static_cast<py::ssize_t>(count * sizeof(T))));
    }

    py::object array;

private:
    py::object extend;
};

// A stretch of spans, small enough to stay in cache.
struct SpanChunk {
    static constexpr std::size_t kTokens = 16 * 1024;
    std::vector<std::uint8_t> kinds = std::vector<std::uint8_t>(kTokens);
    std::vector<std::int64_t> starts = std::vector<std::int64_t>(kTokens);
    std::vector<std::int64_t> ends = std::vector<std::int64_t>(kTokens);
    std::size_t count = 0;
    bool last = false; // the scan ended in this chunk

    void fill(Tokenizer& tokenizer) {
        for (count = 0; count < kTokens; ++count) {
            const Token token = tokenizer.next();
            if (token.kind == TokenKind::End) {
                last = true;
                return;
            }
            kinds[count] = static_cast<std::uint8_t>(token.kind);
            starts[count] = token.begin.offset;
            ends[count] = token.end.offset;
        }
    }
};

struct SpanColumns {
    Column kinds{"B"};
    Column starts{"q"};
    Column ends{"q"};

    void append(const SpanChunk& chunk) {
        kinds.append(chunk.kinds, chunk.count);
        starts.append(chunk.starts, chunk.count);
        ends.append(chunk.ends, chunk.count);
    }
    py::tuple arrays() const { return py::make_tuple(kinds.array, starts.array, ends.array); }
};

// Small texts: a chunk at a time, and the chunk into the arrays.
void scanSpansInline(Tokenizer& tokenizer, SpanColumns& columns) {
    SpanChunk chunk;
    while (!chunk.last) {
        chunk.fill(tokenizer);
        columns.append(chunk);
    }
}

// Large texts: a thread of its own scans into a ring of chunks while the
// caller moves full chunks into the arrays. Moving them costs about what the
// scan costs, as the arrays' memory is new and each of its pages faults in
// on first touch; the two then overlap on two cores.
class SpanPipeline {
public:
    explicit SpanPipeline(Tokenizer& tokenizer) : scanner([this, &tokenizer] { scan(tokenizer); }) {}
    ~SpanPipeline() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        scanner.join();
    }
    SpanPipeline(const SpanPipeline&) = delete;
    SpanPipeline& operator=(const SpanPipeline&) = delete;

    // Hands each chunk to `columns` in order. The GIL stays held while it
    // waits for the scanner, which needs none: a wait is a fraction of a
    // chunk's scan, and taking the GIL back could take far longer.
    void drainInto(SpanColumns& columns) {
        for (bool last = false; !last;) {
            SpanChunk* chunk = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return produced > consumed; });
                chunk = &ring[consumed % ring.size()];
            }
            columns.append(*chunk);
            last = chunk->last;
            {
                std::lock_guard lock(mutex);
                ++consumed;
            }
            changed.notify_all();
        }
    }

private:
    void scan(Tokenizer& tokenizer) {
        for (bool last = false; !last;) {
            SpanChunk* chunk = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return produced - consumed < ring.size() || stopped; });
                if (stopped) return;
                chunk = &ring[produced % ring.size()];
            }
            chunk->fill(tokenizer);
            last = chunk->last;
            {
                std::lock_guard lock(mutex);
                ++produced;
            }
            changed.notify_all();
        }
    }

    std::array<SpanChunk, 4> ring;
    std::size_t produced = 0;
    std::size_t consumed = 0;
    bool stopped = false; // the caller is done, or gave up on an exception
    std::mutex mutex;
    std::condition_variable changed;
    std::thread scanner; // last: it starts once the rest is ready
};

// Kinds, start offsets and end offsets of every token.
py::tuple spans(py::bytes source, const ScanSettings& settings) {
    constexpr std::size_t kPipelinedBytes = 1 << 20;
    const std::string_view text(source);
    Tokenizer tokenizer;
    configure(tokenizer, settings);
    tokenizer.attachView(text);
    SpanColumns columns;
    if (text.size() < kPipelinedBytes) {
        scanSpansInline(tokenizer, columns);
    } else {
        SpanPipeline pipeline(tokenizer);
        pipeline.drainInto(columns);
    }
    if (const Stop stop = tokenizer.stop()) {
        raiseStop(stop, Py_None);
        throw py::error_already_set();
    }
    return columns.arrays();
}

// Numbers a file has in count_files' rows: tokens, lines, brace depth, then
// tokens per kind from Word to Comment.
constexpr std::size_t kCountRow = 3 + kKindCount - 1;

// The counts of a group of files, and which of them could not be counted:
// (rows, [(index, message)]), the message in the command's words. The rows
// are one bytes object of nine int64 a file, in order: tokens, lines, brace
// depth, then tokens per kind from Word to Comment; a file that failed has a
// row of zeros. One object of numbers, rather than a tuple a file, because
// Dask sends a list of tuples between processes item by item, tens of times
// slower.
//
// Meant for a group of files of several MB, which it reads and scans as
// karvelo-tokenize --count does, with the GIL let go once for the whole group.
py::tuple countFiles(const std::vector<std::string>& paths, const ScanSettings& settings) {
    std::vector<std::int64_t> rows(paths.size() * kCountRow, 0);
    std::vector<std::pair<std::size_t, std::string>> failed;
    {
        py::gil_scoped_release unlocked;
        const std::vector<command::FileCounts> counted = command::countFiles(paths, settings.rules, settings.maxTokenSize);
        for (std::size_t i = 0; i < counted.size(); ++i) {
            if (!counted[i].failure.empty()) {
                failed.emplace_back(i, counted[i].failure);
                continue;
            }
            const command::Counts& counts = counted[i].counts;
            std::int64_t* row = &rows[i * kCountRow];
            row[0] = static_cast<std::int64_t>(counts.tokens);
            row[1] = counts.lines;
            row[2] = counts.braceDepth;
            for (std::size_t k = 1; k < kKindCount; ++k) row[2 + k] = static_cast<std::int64_t>(counts.kinds[k]);
        }
    }
    py::list failures;
    for (const auto& [index, message] : failed) failures.append(py::make_tuple(index, message));
    const py::bytes packed(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(std::int64_t));
    return py::make_tuple(packed, failures);
}

// The size in bytes of each file, or -1 for one that cannot be looked up;
// int64 each, in one bytes object. Looking up a file's status is a system
// call of a few microseconds, which thousands of files make worth sharing
// among a few threads, without the GIL.
py::bytes fileSizes(const std::vector<std::string>& paths) {
    constexpr std::size_t kPathsPerThread = 1024;
    std::vector<std::int64_t> sizes(paths.size(), -1);
    const auto lookUp = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            karvelo::input::FileStatus status;
            if (paths[i].find('\0') == std::string::npos && !karvelo::input::pathStatus(paths[i], status))
                sizes[i] = status.size;
        }
    };
    {
        py::gil_scoped_release unlocked;
        const std::size_t threads = std::clamp<std::size_t>(paths.size() / kPathsPerThread, 1,
                                                            std::max(1u, std::thread::hardware_concurrency()));
        const std::size_t share = (paths.size() + threads - 1) / threads;
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(lookUp, std::min(paths.size(), t * share), std::min(paths.size(), (t + 1) * share));
        lookUp(0, std::min(paths.size(), share));
        for (std::thread& helper : helpers) helper.join();
    }
    return {reinterpret_cast<const char*>(sizes.data()), sizes.size() * sizeof(std::int64_t)};
}

// One run of the command at a time, as the command is one process: a run
// sets the signal handlers and writes to the process's standard streams.
std::mutex& commandRun() {
    static std::mutex oneRun;
    return oneRun;
}

// The files a walk of the command's would take for `arguments` (names, and
// options such as --glob and --hidden), in its order, and the messages of
// what it could not walk: the command's own listing, so that a tree gives
// the same files here as to karvelo-tokenize. Names are bytes, as the
// system has them.
py::tuple listFiles(const std::vector<std::string>& arguments) {
    command::Listing listing;
    try {
        py::gil_scoped_release unlocked;
        listing = command::listFiles(arguments);
    } catch (const command::UsageError& error) {
        throw py::value_error(error.what());
    }
    py::list paths;
    for (const std::string& file : listing.files) paths.append(py::bytes(file));
    return py::make_tuple(paths, py::cast(listing.failures));
}

// What the command says of a stop of `reason` ("could_not_open",
// "read_failed" or "token_too_long") for the input `name`: the one wording,
// for what the package scans without the command, as a URL's text.
std::string stopMessage(const std::string& reason, const std::string& name, const std::string& message,
                        std::int64_t line, std::int64_t column, const std::string& limit) {
    Stop stop;
    if (reason == "could_not_open") stop.reason = StopReason::CouldNotOpen;
    else if (reason == "read_failed") stop.reason = StopReason::ReadFailed;
    else if (reason == "token_too_long") stop.reason = StopReason::TokenTooLong;
    else throw py::value_error("no stop is called '" + reason + "'");
    stop.message = message;
    stop.at.line = line;
    stop.at.column = column;
    return command::describeStop(stop, name, limit);
}

void registerPythonTypes(py::tuple kinds, py::object tooLong, py::object change) {
    if (kinds.size() != kKindCount - 1)
        throw py::value_error("Kind has " + std::to_string(kinds.size()) + " members, not the tokenizer's " +
                              std::to_string(kKindCount - 1) + " kinds");
    setTokenKinds(kinds.ptr());
    if (PyErr_Occurred()) throw py::error_already_set();
    registerTokenTooLong(tooLong.ptr());
    setChangeType(change.ptr());
}

// python -m karvelo: the command's own run, with the module's name in its
// messages. It writes to the process's standard output and error itself, and
// runs without the GIL; one run at a time, as the command is one process.
int runCommand(const std::vector<std::string>& arguments) {
    py::gil_scoped_release released;
    const std::lock_guard lock(commandRun());
    return command::run(arguments, {"karvelo", "python -m karvelo"});
}

} // namespace

} // namespace karvelo::python

PYBIND11_MODULE(_karvelo, module) {
    using namespace karvelo::python;
    module.doc() = "The C++ tokenizer behind the karvelo package; use the package's functions.";
    module.attr("__version__") = KARVELO_VERSION;
    if (!addTokenType(module.ptr()) || !addTokensType(module.ptr()) || !addUntokenize(module.ptr()) ||
        !addDocumentType(module.ptr()))
        throw py::error_already_set();

    // The one place where the package's keyword arguments, checked by its
    // _settings(), become the library's settings.
    py::class_<ScanSettings>(module, "Settings")
        .def(py::init([](const std::string& mode, std::optional<py::bytes> special, bool singleQuotes, bool comments,
                         std::size_t maxTokenSize, const std::string& language, bool blanks) {
                 ScanSettings settings;
                 karvelo::Settings& rules = settings.rules;
                 if (special) {
                     rules.mode = karvelo::Settings::Mode::CallerSet;
                     rules.specialChars = std::string(*special);
                 } else if (mode == "angle") {
                     rules.mode = karvelo::Settings::Mode::Angle;
                 } else if (mode != "default") {
                     throw py::value_error("mode is 'default' or 'angle', not '" + mode + "'");
                 }
                 rules.singleQuotes = singleQuotes;
                 rules.returnComments = comments;
                 rules.blanks = blanks;
                 if (language == "c") rules.language = karvelo::Settings::Language::C;
                 else if (language == "c++") rules.language = karvelo::Settings::Language::Cpp;
                 else if (language != "generic")
                     throw py::value_error("language is 'generic', 'c' or 'c++', not '" + language + "'");
                 if (const std::string why = karvelo::unusableSettings(rules); !why.empty()) throw py::value_error(why);
                 settings.maxTokenSize = maxTokenSize;
                 return settings;
             }),
             py::arg("mode"), py::arg("special"), py::arg("single_quotes"), py::arg("comments"),
             py::arg("max_token_size"), py::arg("language"), py::arg("blanks"));

    module.attr("LARGEST_TOKEN_SIZE") = std::numeric_limits<std::size_t>::max();
    // The kinds' names from Word on, in their order: the package's Kind.
    py::tuple kindNames(kKindCount - 1);
    for (std::size_t k = 1; k < kKindCount; ++k) kindNames[k - 1] = std::string(karvelo::name(static_cast<karvelo::TokenKind>(k)));
    module.attr("KIND_NAMES") = kindNames;
    if (!addScanType(module.ptr())) throw py::error_already_set();

    module.def("spans", &spans, py::arg("source"), py::arg("settings"));
    module.def("count_files", &countFiles, py::arg("paths"), py::arg("settings"));
    module.attr("COUNT_ROW") = kCountRow;
    module.def("file_sizes", &fileSizes, py::arg("paths"));
    module.def("run_command", &runCommand, py::arg("arguments"));
    module.def("list_files", &listFiles, py::arg("arguments"));
    module.def("stop_message", &stopMessage, py::arg("reason"), py::arg("name"), py::arg("message"), py::arg("line"),
               py::arg("column"), py::arg("limit"));
    module.def("register_python_types", &registerPythonTypes, py::arg("kinds"), py::arg("too_long"), py::arg("change"));
}
