#include "scan_object.h"

#include "errors.h"
#include "settings.h"
#include "token_object.h"

#include <pybind11/pybind11.h>

#include <karvelo/input.h>
#include <karvelo/tokenizer.h>

#include <array>
#include <functional>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string>

namespace py = pybind11;

namespace karvelo::python {

namespace {

// Taking the GIL back beside a busy Python thread waits up to the
// interpreter's switch interval (5 ms by default). A count lets it go for its
// whole scan only when that scan is long enough for the wait to be small
// beside it: 8 MiB take about 20 ms.
constexpr std::int64_t kCountWithoutGilBytes = 8 << 20;

// Tokens that _next_batch() hands out at most.
constexpr std::size_t kBatchTokens = 4096;

class ReleasedGil {
public:
    ReleasedGil() : saved(PyEval_SaveThread()) {}
    ~ReleasedGil() { PyEval_RestoreThread(saved); }
    ReleasedGil(const ReleasedGil&) = delete;
    ReleasedGil& operator=(const ReleasedGil&) = delete;

private:
    PyThreadState* saved;
};

// One scan of one source. Tokens of an in-memory source keep the source and
// point into it; tokens of a file get their own copies, since the
// tokenizer's buffer moves on. Every call comes with the GIL held and the
// scan claimed (see ScanObject). The GIL is let go only while a read of the
// file would wait (for a disk, a writer or a terminal), which the input
// layer's hook around such reads tells: a block that is ready is read with
// the GIL held.
class Scan {
public:
    Scan(const ScanSettings& settings, bool textIsStr) : textIsStr(textIsStr) { configure(tokenizer, settings); }
    // The tokenizer lets go of the descriptor before it closes.
    ~Scan() {
        tokenizer.attachView("");
        if (file) input::closeDescriptor(file->descriptor);
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    void attachText(PyObject* bytes) {
        source = py::reinterpret_borrow<py::object>(bytes);
        sourceBytes = bytes;
        tokenizer.attachView({PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes))});
    }

    // Takes `opened`, which the scan closes; false with the Python error set
    // when the tokenizer cannot read it.
    bool attachFile(const input::OpenedFile& opened, PyObject* fileName) {
        file = opened;
        name = py::reinterpret_borrow<py::object>(fileName);
        if (tokenizer.attachDescriptor(opened.descriptor)) return true;
        raiseStop(tokenizer.stop(), name.ptr());
        return false;
    }

    // The next token, a new reference. Null at the end, with the error that
    // stopped the scan early set the first time the end is met.
    PyObject* next() {
        if (ended) {
            raiseFailure();
            return nullptr;
        }
        Token token;
        {
            const input::WaitHook waits(withoutGilWhileWaiting);
            token = tokenizer.next();
        }
        keepCounts();
        if (token.kind == TokenKind::End) {
            ended = true;
            raiseFailure();
            return nullptr;
        }
        return sourceBytes != nullptr ? newTokenInSource(sourceBytes, token, textIsStr)
                                      : newTokenWithText(token, textIsStr);
    }

    // Appends up to `most` more tokens to `list`; false with a Python error set.
    bool appendTo(PyObject* list, std::size_t most) {
        for (std::size_t n = 0; n < most; ++n) {
            PyObject* token = next();
            if (token == nullptr) return PyErr_Occurred() == nullptr;
            const int failed = PyList_Append(list, token);
            Py_DECREF(token);
            if (failed != 0) return false;
        }
        return true;
    }

    // (tokens, lines, brace depth, tokens per kind from Word to Comment) of
    // the rest of the text; null with the error that stopped the scan early.
    // A count long enough runs without the GIL throughout.
    PyObject* count() {
        std::array<std::uint64_t, kKindCount> perKind{};
        if (!ended) {
            if (bytesToScan() >= kCountWithoutGilBytes) {
                const ReleasedGil unlocked;
                countRest(perKind);
            } else {
                const input::WaitHook waits(withoutGilWhileWaiting);
                countRest(perKind);
            }
            ended = true;
            keepCounts();
        }
        if (raiseFailure()) return nullptr;
        const std::uint64_t tokens = std::accumulate(perKind.begin(), perKind.end(), std::uint64_t{0});
        py::tuple kinds(kKindCount - 1);
        for (std::size_t k = 1; k < perKind.size(); ++k) kinds[k - 1] = py::int_(perKind[k]);
        return py::make_tuple(tokens, lines, braces, kinds).release().ptr();
    }

    // The counts after the token last handed out, or at the end.
    std::int64_t lineCount() const { return lines; }
    std::int64_t braceDepth() const { return braces; }

    // "'NAME'" for a file, "N bytes of text" for a text.
    std::string sourceDescription() const {
        if (sourceBytes != nullptr) return std::to_string(PyBytes_GET_SIZE(sourceBytes)) + " bytes of text";
        return py::repr(name).cast<std::string>();
    }

private:
    void countRest(std::array<std::uint64_t, kKindCount>& perKind) {
        for (const Token& token : tokenizer.tokens()) ++perKind[static_cast<std::size_t>(token.kind)];
    }

    // A file's bytes from its start, as it was opened; 0 for anything but a regular file.
    std::int64_t bytesToScan() const {
        if (sourceBytes != nullptr) return PyBytes_GET_SIZE(sourceBytes);
        return file && file->status.kind == input::FileKind::Regular ? file->status.size : 0;
    }

    void keepCounts() {
        lines = tokenizer.getLineCount();
        braces = tokenizer.getBraceDepth();
    }

    // Raises what stopped the scan early, once; whether it did.
    bool raiseFailure() {
        if (reported) return false;
        reported = true;
        const Stop stop = tokenizer.stop();
        if (!stop) return false;
        raiseStop(stop, name.ptr());
        return true;
    }

    // The reads that would wait run with the GIL let go, which the calls of
    // next() and count() hold.
    const input::AroundWait withoutGilWhileWaiting = [](const std::function<void()>& read) {
        const ReleasedGil unlocked;
        read();
    };

    Tokenizer tokenizer;
    py::object source;               // the bytes an in-memory scan views
    PyObject* sourceBytes = nullptr; // the same, or null for a file
    py::object name = py::none();    // the file's name, for OSError
    std::optional<input::OpenedFile> file; // the file read, closed with the scan
    bool textIsStr;
    bool ended = false;
    bool reported = false;
    std::int64_t lines = 0;
    std::int64_t braces = 0;
};

struct ScanObject {
    PyObject_HEAD
    Scan* scan; // null until a source is attached
    // Held by the thread inside a call; see addScanType.
    std::atomic<bool> claimed;
};

ScanObject* asScan(PyObject* self) { return reinterpret_cast<ScanObject*>(self); }

// "<karvelo.Tokenizer over 'a.c'>", after the object's own class.
PyObject* repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const py::handle type(reinterpret_cast<PyObject*>(Py_TYPE(self)));
        const std::string className = py::str(type.attr("__module__")).cast<std::string>() + "." +
                                      py::str(type.attr("__qualname__")).cast<std::string>();
        const Scan* scan = asScan(self)->scan;
        const std::string what = scan != nullptr ? "over " + scan->sourceDescription() : "without a source";
        return PyUnicode_FromString(("<" + className + " " + what + ">").c_str());
    });
}

// The claim on a scan for one call. A thread that finds it held gets
// RuntimeError at once: waiting for it could mean waiting for ever, on a
// pipe that the waiting thread itself was meant to fill.
class Claim {
public:
    explicit Claim(PyObject* self) : object(asScan(self)) {
        held = !object->claimed.exchange(true, std::memory_order_acquire);
        if (!held) refuse(self);
    }
    ~Claim() {
        if (held) object->claimed.store(false, std::memory_order_release);
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    explicit operator bool() const { return held; }

private:
    static void refuse(PyObject* self) {
        PyObject* shown = repr(self);
        if (shown == nullptr) return;
        PyErr_Format(PyExc_RuntimeError,
                     "%U is in use by another thread: a tokenizer serves one thread at a time, so give each "
                     "thread one of its own",
                     shown);
        Py_DECREF(shown);
    }

    ScanObject* object;
    bool held = false;
};

// The scan of a claimed object, or null with an error set when it has no source.
Scan* attachedScan(PyObject* self) {
    Scan* scan = asScan(self)->scan;
    if (scan == nullptr) PyErr_SetString(PyExc_RuntimeError, "this tokenizer has no source: its __init__ did not run");
    return scan;
}

void replaceScan(PyObject* self, std::unique_ptr<Scan> scan) {
    delete asScan(self)->scan;
    asScan(self)->scan = scan.release();
}

PyObject* newScan(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    asScan(self)->scan = nullptr;
    new (&asScan(self)->claimed) std::atomic<bool>(false);
    return self;
}

void deallocScan(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    delete asScan(self)->scan;
    asScan(self)->claimed.~atomic();
    type->tp_free(self);
    Py_DECREF(type); // instances of a heap type hold their type
}

PyObject* iterSelf(PyObject* self) {
    Py_INCREF(self);
    return self;
}

PyObject* iterNext(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const Claim claim(self);
        if (!claim) return nullptr;
        Scan* scan = attachedScan(self);
        return scan != nullptr ? scan->next() : nullptr;
    });
}

// _attach_text(data, text_is_str, settings)
PyObject* attachText(PyObject* self, PyObject* args) {
    return guarded([&]() -> PyObject* {
        PyObject* data = nullptr;
        int textIsStr = 0;
        PyObject* settings = nullptr;
        if (!PyArg_ParseTuple(args, "SpO:_attach_text", &data, &textIsStr, &settings)) return nullptr;
        const Claim claim(self);
        if (!claim) return nullptr;
        auto scan = std::make_unique<Scan>(py::handle(settings).cast<const ScanSettings&>(), textIsStr != 0);
        scan->attachText(data);
        replaceScan(self, std::move(scan));
        Py_RETURN_NONE;
    });
}

// _attach_file(path, name, settings): `path` the file system's bytes, `name`
// what OSError names. Opening a FIFO waits for a writer: the GIL is let go.
PyObject* attachFile(PyObject* self, PyObject* args) {
    return guarded([&]() -> PyObject* {
        const char* path = nullptr;
        PyObject* name = nullptr;
        PyObject* settings = nullptr;
        if (!PyArg_ParseTuple(args, "yOO:_attach_file", &path, &name, &settings)) return nullptr;
        const ScanSettings& checked = py::handle(settings).cast<const ScanSettings&>();
        const Claim claim(self);
        if (!claim) return nullptr;
        input::OpenedFile opened;
        {
            const ReleasedGil unlocked;
            opened = input::openForReading(path);
        }
        if (!opened) return raiseStop({StopReason::CouldNotOpen, {}, opened.error, input::errorText(opened.error)}, name);
        auto scan = std::make_unique<Scan>(checked, false);
        if (!scan->attachFile(opened, name)) return nullptr;
        replaceScan(self, std::move(scan));
        Py_RETURN_NONE;
    });
}

// A list of the next `most` tokens or fewer; raises what stopped the scan
// once the tokens before it are handed out.
PyObject* tokenList(PyObject* self, std::size_t most) {
    return guarded([&]() -> PyObject* {
        const Claim claim(self);
        if (!claim) return nullptr;
        Scan* scan = attachedScan(self);
        if (scan == nullptr) return nullptr;
        py::list tokens;
        if (!scan->appendTo(tokens.ptr(), most)) return nullptr;
        return tokens.release().ptr();
    });
}

PyObject* nextBatch(PyObject* self, PyObject*) { return tokenList(self, kBatchTokens); }
PyObject* allTokens(PyObject* self, PyObject*) { return tokenList(self, std::numeric_limits<std::size_t>::max()); }

PyObject* countTokens(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* {
        const Claim claim(self);
        if (!claim) return nullptr;
        Scan* scan = attachedScan(self);
        return scan != nullptr ? scan->count() : nullptr;
    });
}

// The counts are kept with the GIL held, so reading them needs no claim:
// line_count answers while another thread waits in a read.
PyObject* getLineCount(PyObject* self, void*) {
    const Scan* scan = asScan(self)->scan;
    return PyLong_FromLongLong(scan != nullptr ? scan->lineCount() : 0);
}

PyObject* getBraceDepth(PyObject* self, void*) {
    const Scan* scan = asScan(self)->scan;
    return PyLong_FromLongLong(scan != nullptr ? scan->braceDepth() : 0);
}

PyMethodDef methods[] = {
    {"_attach_text", attachText, METH_VARARGS, PyDoc_STR("Scans the bytes given, in place.")},
    {"_attach_file", attachFile, METH_VARARGS, PyDoc_STR("Opens the file and scans it as it reads.")},
    {"_next_batch", nextBatch, METH_NOARGS, PyDoc_STR("A list of the next tokens; empty at the end.")},
    {"_all", allTokens, METH_NOARGS, PyDoc_STR("A list of every token still to come.")},
    {"_count", countTokens, METH_NOARGS,
     PyDoc_STR("(tokens, lines, brace depth, tokens per kind) of the rest of the text.")},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"line_count", getLineCount, nullptr,
     PyDoc_STR("Newlines up to the end of the token last returned, those in comments and literals too; at the end, "
               "all of the text's."),
     nullptr},
    {"brace_depth", getBraceDepth, nullptr,
     PyDoc_STR("'{' minus '}' up to the end of the token last returned, outside comments and literals; may be "
               "negative."),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(newScan)},
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocScan)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_iter, reinterpret_cast<void*>(iterSelf)},
    {Py_tp_iternext, reinterpret_cast<void*>(iterNext)},
    {Py_tp_methods, methods},
    {Py_tp_getset, getters},
    {Py_tp_doc, const_cast<char*>("One scan of one source; karvelo.Tokenizer is the public face of it.")},
    {0, nullptr},
};

PyType_Spec scanTypeDefinition = {"karvelo._karvelo.Scan", sizeof(ScanObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};

} // namespace

bool addScanType(PyObject* module) {
    PyObject* type = PyType_FromSpec(&scanTypeDefinition);
    if (type == nullptr) return false;
    if (PyModule_AddObject(module, "Scan", type) != 0) {
        Py_DECREF(type);
        return false;
    }
    return true;
}

} // namespace karvelo::python
