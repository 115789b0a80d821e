// The extension module karvelo._karvelo: the tokenizer's scans for the Python
// package, which adds the API's signatures, settings checks and docstrings.
#include "fd_stream.h"
#include "token_object.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <karvelo/tokenizer.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace py = pybind11;

namespace karvelo::python {

namespace {

// Tokens made per stretch without the GIL: large enough that taking it back
// costs nothing per token, small enough that the records stay in cache.
constexpr std::size_t kBatchTokens = 4096;
// A file's tokens are copied out of the tokenizer's buffer before it scans
// again; a batch stops growing at about this many bytes of text.
constexpr std::size_t kBatchTextBytes = 1 << 20;

PyObject* tokenTooLong = PyExc_ValueError;

struct Settings {
    bool angle = false;
    std::optional<std::string> special;
    bool singleQuotes = true;
    bool comments = false;
    std::size_t maxTokenSize = 0; // 0: no limit
};

// In the command's order, so that both give the same tokens for the same options.
void configure(Tokenizer& tokenizer, const Settings& settings) {
    if (settings.special) tokenizer.setSpecialChars(*settings.special);
    else if (settings.angle) tokenizer.setMode(Tokenizer::kAngleMode);
    if (!settings.singleQuotes) tokenizer.setSingleQuotes(false);
    tokenizer.setReturnComments(settings.comments);
    tokenizer.setMaxTokenSize(settings.maxTokenSize);
}

[[noreturn]] void raiseOSError(int error, const py::object& name) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raiseTokenTooLong(const std::string& message) {
    PyErr_SetString(tokenTooLong, message.c_str());
    throw py::error_already_set();
}

// Opens `path` (the file system's bytes) for reading, without the GIL, as a
// FIFO may keep open() waiting for a writer. A folder is refused here rather
// than at its first read.
int openForReading(const std::string& path, const py::object& name) {
    if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte in file name");
    int fd = -1;
    int error = 0;
    {
        py::gil_scoped_release unlocked;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd < 0) {
            error = errno;
        } else if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            ::close(fd);
            fd = -1;
            error = EISDIR;
        }
    }
    if (fd < 0) raiseOSError(error, name);
    return fd;
}

// A token as the scan gave it, its text either in the source or at `textAt`
// in the batch's own copy.
struct Record {
    Token token;
    std::size_t textAt = 0;
};

// One scan of one source, handed to Python a batch at a time. Tokens of an
// in-memory source keep the source and point into it; tokens of a file or a
// descriptor get their own copies, since the tokenizer's buffer moves on.
class Scan {
public:
    static std::unique_ptr<Scan> overText(py::bytes source, bool textIsStr, const Settings& settings) {
        auto scan = std::unique_ptr<Scan>(new Scan(settings, textIsStr));
        scan->tokenizer.attachView(std::string_view(source));
        scan->source = std::move(source);
        return scan;
    }

    static std::unique_ptr<Scan> overFile(const std::string& path, py::object name, bool textIsStr,
                                          const Settings& settings) {
        const int fd = openForReading(path, name);
        return overFd(fd, true, std::move(name), textIsStr, settings);
    }

    static std::unique_ptr<Scan> overFd(int fd, bool owned, py::object name, bool textIsStr, const Settings& settings) {
        auto scan = std::unique_ptr<Scan>(new Scan(settings, textIsStr));
        auto stream = std::make_unique<FdStream>(fd, owned);
        scan->stream = stream.get();
        scan->tokenizer.attach(std::move(stream));
        scan->name = std::move(name);
        return scan;
    }

    // The next batch of tokens; empty at the end. A failure is raised once
    // the tokens before it are handed out.
    py::list nextBatch() {
        py::list tokens;
        if (!scanBatch(kBatchTokens)) raiseFailure();
        appendBatch(tokens);
        return tokens;
    }

    // Every token to the end, into one list.
    py::list all() {
        py::list tokens;
        while (scanBatch(kBatchTokens)) appendBatch(tokens);
        raiseFailure();
        return tokens;
    }

    // Counts to the end: tokens, lines, brace depth and tokens per kind from
    // Word to Comment.
    py::tuple count() {
        std::array<std::uint64_t, kKindCount> perKind{};
        {
            Busy busy(*this);
            py::gil_scoped_release unlocked;
            for (const Token& token : tokenizer.tokens()) ++perKind[static_cast<std::size_t>(token.kind)];
            ended = true;
        }
        raiseFailure();
        const std::uint64_t tokens = std::accumulate(perKind.begin(), perKind.end(), std::uint64_t{0});
        py::tuple kinds(kKindCount - 1);
        for (std::size_t k = 1; k < perKind.size(); ++k) kinds[k - 1] = py::int_(perKind[k]);
        return py::make_tuple(tokens, lineCount(), braceDepth(), kinds);
    }

    std::int64_t lineCount() const { return tokenizer.getLineCount(); }
    std::int64_t braceDepth() const { return tokenizer.getBraceDepth(); }

private:
    Scan(const Settings& settings, bool textIsStr) : textIsStr(textIsStr) { configure(tokenizer, settings); }

    // A scan runs without the GIL; a second thread must not enter it meanwhile.
    class Busy {
    public:
        explicit Busy(Scan& scan) : scan(scan) {
            if (scan.busy) throw std::runtime_error("this tokenizer is already scanning in another thread");
            scan.busy = true;
        }
        ~Busy() { scan.busy = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        Scan& scan;
    };

    // Fills the records with up to `most` tokens; false when there were none.
    bool scanBatch(std::size_t most) {
        records.clear();
        text.clear();
        if (ended) return false;
        Busy busy(*this);
        py::gil_scoped_release unlocked;
        const bool copies = source.is_none();
        while (records.size() < most && text.size() < kBatchTextBytes) {
            const Token token = tokenizer.next();
            if (token.kind == TokenKind::End) {
                ended = true;
                break;
            }
            records.push_back({token, text.size()});
            if (copies) text.append(token.text);
        }
        return !records.empty();
    }

    void appendBatch(py::list& tokens) {
        const bool copies = source.is_none();
        for (const Record& record : records) {
            const Token& token = record.token;
            PyObject* object =
                copies ? newTokenWithText(token, text.data() + record.textAt,
                                          static_cast<Py_ssize_t>(token.end.offset - token.begin.offset), textIsStr)
                       : newTokenInSource(source.ptr(), token, textIsStr);
            if (object == nullptr || PyList_Append(tokens.ptr(), object) != 0) {
                Py_XDECREF(object);
                throw py::error_already_set();
            }
            Py_DECREF(object);
        }
    }

    // Raises what stopped the scan early, once.
    void raiseFailure() {
        if (!ended || reported) return;
        reported = true;
        if (stream != nullptr && stream->readError() != 0) raiseOSError(stream->readError(), name);
        if (!tokenizer.error().empty()) raiseTokenTooLong(tokenizer.error());
    }

    Tokenizer tokenizer;
    py::object source = py::none(); // the bytes an in-memory scan views
    py::object name = py::none();   // the file's name, for OSError
    const FdStream* stream = nullptr;
    bool textIsStr;
    bool ended = false;
    bool reported = false;
    bool busy = false;
    std::vector<Record> records;
    std::string text;
};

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

// Small texts: the scan without the GIL, a chunk at a time, and the chunk
// into the arrays.
void scanSpansInline(Tokenizer& tokenizer, SpanColumns& columns) {
    SpanChunk chunk;
    while (!chunk.last) {
        {
            py::gil_scoped_release unlocked;
            chunk.fill(tokenizer);
        }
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

    // Hands each chunk to `columns` in order, the GIL held; waits without it.
    void drainInto(SpanColumns& columns) {
        for (bool last = false; !last;) {
            SpanChunk* chunk = nullptr;
            {
                py::gil_scoped_release unlocked;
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

// Kinds, start offsets and end offsets of every token, scanned without the GIL.
py::tuple spans(py::bytes source, const Settings& settings) {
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
    if (!tokenizer.error().empty()) raiseTokenTooLong(tokenizer.error());
    return columns.arrays();
}

void registerPythonTypes(py::tuple kinds, py::object tooLong) {
    if (kinds.size() != kKindCount - 1) throw py::value_error("six token kinds, Word to Comment");
    setTokenKinds(kinds.ptr());
    if (PyErr_Occurred()) throw py::error_already_set();
    tokenTooLong = tooLong.release().ptr(); // kept for the module's life
}

} // namespace

} // namespace karvelo::python

PYBIND11_MODULE(_karvelo, module) {
    using namespace karvelo::python;
    module.doc() = "The C++ tokenizer behind the karvelo package; use the package's functions.";
    module.attr("__version__") = KARVELO_VERSION;
    if (!addTokenType(module.ptr())) throw py::error_already_set();

    py::class_<Settings>(module, "Settings")
        .def(py::init([](bool angle, std::optional<py::bytes> special, bool singleQuotes, bool comments,
                         std::size_t maxTokenSize) {
                 Settings settings{angle, std::nullopt, singleQuotes, comments, maxTokenSize};
                 if (special) settings.special = std::string(*special);
                 return settings;
             }),
             py::arg("angle"), py::arg("special"), py::arg("single_quotes"), py::arg("comments"),
             py::arg("max_token_size"));

    py::class_<Scan>(module, "Scan")
        .def_static("over_text", &Scan::overText, py::arg("source"), py::arg("text_is_str"), py::arg("settings"))
        .def_static("over_file", &Scan::overFile, py::arg("path"), py::arg("name"), py::arg("text_is_str"),
                    py::arg("settings"))
        .def_static(
            "over_fd",
            [](int fd, py::object name, const Settings& settings) {
                return Scan::overFd(fd, false, std::move(name), false, settings);
            },
            py::arg("fd"), py::arg("name"), py::arg("settings"))
        .def("next_batch", &Scan::nextBatch)
        .def("all", &Scan::all)
        .def("count", &Scan::count)
        .def_property_readonly("line_count", &Scan::lineCount)
        .def_property_readonly("brace_depth", &Scan::braceDepth);

    module.def("spans", &spans, py::arg("source"), py::arg("settings"));
    module.def("register_python_types", &registerPythonTypes, py::arg("kinds"), py::arg("too_long"));
}
