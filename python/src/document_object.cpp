#include "document_object.h"

#include "errors.h"
#include "settings.h"
#include "tokens_object.h"

#include <pybind11/pybind11.h>

#include <karvelo/document.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace py = pybind11;

namespace karvelo::python {

namespace {

PyObject* changeType = nullptr;

// Packing this many bytes' tokens into a Tokens lets the GIL go, as a scan
// of that size does in tokenize(): taking it back beside a busy thread may
// wait a switch interval, small beside the packing.
constexpr std::size_t kPackWithoutGilBytes = 8 << 20;

class ReleasedGil {
public:
    ReleasedGil() : saved(PyEval_SaveThread()) {}
    ~ReleasedGil() { PyEval_RestoreThread(saved); }
    ReleasedGil(const ReleasedGil&) = delete;
    ReleasedGil& operator=(const ReleasedGil&) = delete;

private:
    PyThreadState* saved;
};

struct DocumentObject {
    PyObject_HEAD
    // Null until _build() has run. Only a thread that holds `mutex` touches
    // it, as its scans run without the GIL.
    Document* document;
    // The keyword arguments it was made with, and whether its text is str;
    // written and read with the GIL held.
    PyObject* settings;
    bool textIsStr;
    std::mutex mutex;
    std::atomic<unsigned long> holder; // the thread that holds `mutex`, or 0
};

DocumentObject* asDocument(PyObject* self) { return reinterpret_cast<DocumentObject*>(self); }

// An error found while the document was held, raised once it is let go:
// raising makes objects, and what that runs must not find the document held.
struct Refusal {
    PyObject* type = nullptr;
    std::string message;

    explicit operator bool() const { return type != nullptr; }
    PyObject* raise() const {
        PyErr_SetString(type, message.c_str());
        return nullptr;
    }
};

// A call's hold on the document. A thread that finds it held by another
// waits for it with the GIL let go, since the holder takes the GIL back
// before it lets go. The holding thread itself is refused (a __del__ run
// inside one of its calls), as it would wait for ever.
class Hold {
public:
    explicit Hold(PyObject* self) : object(asDocument(self)) {
        const unsigned long me = PyThread_get_thread_ident();
        if (object->holder.load(std::memory_order_relaxed) == me) {
            PyErr_SetString(PyExc_RuntimeError, "karvelo.Document: called again from inside a call on the same thread");
            return;
        }
        if (!object->mutex.try_lock()) {
            const ReleasedGil unlocked;
            object->mutex.lock();
        }
        object->holder.store(me, std::memory_order_relaxed);
        held = true;
    }
    ~Hold() {
        if (!held) return;
        object->holder.store(0, std::memory_order_relaxed);
        object->mutex.unlock();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // False with the Python error set when the call may not go on.
    explicit operator bool() const { return held; }

    // The document, or null for one whose __init__ did not run.
    Document* document() const { return object->document; }

private:
    DocumentObject* object;
    bool held = false;
};

Refusal notBuilt() { return {PyExc_RuntimeError, "karvelo.Document: no text: its __init__ did not run"}; }

// ---- Arguments --------------------------------------------------------------------

// An offset or a length as int64; false with TypeError, or the error of
// one that no int64 holds, naming it. A length past any text's end stands
// for "to the end", as in a slice.
enum class Argument { Offset, Length };

bool readInt(PyObject* value, const char* call, Argument argument, std::int64_t& out) {
    const char* what = argument == Argument::Offset ? "offset" : "length";
    if (!PyIndex_Check(value)) {
        PyErr_Format(PyExc_TypeError, "Document.%s: %s is an int, not %.100s", call, what, Py_TYPE(value)->tp_name);
        return false;
    }
    PyObject* index = PyNumber_Index(value);
    if (index == nullptr) return false;
    int overflow = 0;
    long long read = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow > 0 && argument == Argument::Length) {
        read = std::numeric_limits<long long>::max();
        overflow = 0;
    }
    if (overflow > 0) PyErr_Format(PyExc_IndexError, "Document.%s: offset %R is past the text's end", call, index);
    else if (overflow < 0 && argument == Argument::Offset)
        PyErr_Format(PyExc_IndexError, "Document.%s: offset %R is before the text's start", call, index);
    else if (overflow < 0) PyErr_Format(PyExc_ValueError, "Document.%s: length %R is negative", call, index);
    Py_DECREF(index);
    if (overflow != 0 || (read == -1 && PyErr_Occurred())) return false;
    out = read;
    return true;
}

// The bytes of a text argument, a new reference, and whether it was a str
// (encoded as a str source is); null with TypeError for anything else. A
// bytearray or memoryview is copied, as the scan reads it without the GIL.
PyObject* textBytes(PyObject* text, const char* call, bool& isStr) {
    isStr = PyUnicode_Check(text);
    if (isStr) return PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
    if (PyBytes_Check(text)) {
        Py_INCREF(text);
        return text;
    }
    if (PyByteArray_Check(text) || PyMemoryView_Check(text)) return PyBytes_FromObject(text);
    return PyErr_Format(PyExc_TypeError, "Document.%s: text is str or bytes, not %.100s", call, Py_TYPE(text)->tp_name);
}

std::string_view viewOf(PyObject* bytes) {
    return {PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes))};
}

// ---- Offsets in a str document ------------------------------------------------------

// The length of the UTF-8 sequence that `lead` begins, or 0 for a byte that
// begins none (a continuation, or one no valid sequence starts with).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether `bytes` is one whole character as Python's strict UTF-8 decoder
// reads it: no overlong form, no surrogate, nothing past U+10FFFF.
bool isCharacter(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto continuation = [&](std::size_t i) { return (at(i) & 0xC0) == 0x80; };
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    switch (at(0)) {
    case 0xE0: low = 0xA0; break;
    case 0xED: high = 0x9F; break;
    case 0xF0: low = 0x90; break;
    case 0xF4: high = 0x8F; break;
    default: break;
    }
    if (at(1) < low || at(1) > high) return false;
    for (std::size_t i = 2; i < bytes.size(); ++i)
        if (!continuation(i)) return false;
    return true;
}

// Whether `offset` falls inside a character of a str document's text: after
// the first byte of a sequence that its decoding makes one character. A byte
// that decodes to no character is one of its own (surrogateescape's), so
// any offset beside it is a boundary.
bool insideCharacter(const Document& document, std::size_t offset) {
    if (offset == 0 || offset >= document.size()) return false;
    const std::size_t from = offset >= 3 ? offset - 3 : 0;
    const std::string around = document.text(from, offset - from + 3);
    const std::size_t here = offset - from;
    for (std::size_t back = 1; back <= here; ++back) {
        const auto byte = static_cast<unsigned char>(around[here - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = sequenceLength(byte);
        const std::size_t first = here - back;
        return length > back && first + length <= around.size() && isCharacter({around.data() + first, length});
    }
    return false;
}

// The refusal of `offset` (and of the end of `length` bytes from it) in the
// call `call`, if any: past the text's end, before its start, or inside a
// character of a str document.
Refusal checkRange(const DocumentObject* self, const Document& document, const char* call, std::int64_t offset,
                   std::int64_t length) {
    const auto size = static_cast<std::int64_t>(document.size());
    const std::string where = std::string("Document.") + call + ": offset " + std::to_string(offset);
    if (offset < 0) return {PyExc_IndexError, where + " is before the text's start"};
    if (offset > size) return {PyExc_IndexError, where + " is past the text's end, at " + std::to_string(size)};
    if (length < 0) return {PyExc_ValueError, std::string("Document.") + call + ": length " + std::to_string(length) +
                                                  " is negative"};
    if (!self->textIsStr) return {};
    const std::int64_t end = offset + std::min(length, size - offset);
    for (const std::int64_t at : {offset, end})
        if (insideCharacter(document, static_cast<std::size_t>(at)))
            return {PyExc_ValueError, std::string("Document.") + call + ": offset " + std::to_string(at) +
                                          " falls inside a character: a str document's offsets count bytes of "
                                          "its UTF-8, as its tokens' do"};
    return {};
}

// The text's bytes as the document hands them out: str or bytes.
PyObject* textObject(const DocumentObject* self, const std::string& bytes) {
    const auto size = static_cast<Py_ssize_t>(bytes.size());
    if (self->textIsStr) return PyUnicode_DecodeUTF8(bytes.data(), size, "surrogateescape");
    return PyBytes_FromStringAndSize(bytes.data(), size);
}

// ---- The type -----------------------------------------------------------------------

PyObject* newDocument(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    DocumentObject* object = asDocument(self);
    object->document = nullptr;
    object->settings = nullptr;
    object->textIsStr = false;
    new (&object->mutex) std::mutex();
    new (&object->holder) std::atomic<unsigned long>(0);
    return self;
}

void deallocDocument(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    DocumentObject* object = asDocument(self);
    delete object->document;
    Py_XDECREF(object->settings);
    object->holder.~atomic();
    object->mutex.~mutex();
    type->tp_free(self);
    Py_DECREF(type); // instances of a heap type hold their type
}

// _build(data, text_is_str, settings, given): the document of the bytes
// `data` under the checked `settings`, which `given`, the keyword arguments,
// stands for. Its scan runs without the GIL.
PyObject* build(PyObject* self, PyObject* args) {
    return guarded([&]() -> PyObject* {
        PyObject* data = nullptr;
        int textIsStr = 0;
        PyObject* settingsObject = nullptr;
        PyObject* given = nullptr;
        if (!PyArg_ParseTuple(args, "SpOO!:_build", &data, &textIsStr, &settingsObject, &PyDict_Type, &given))
            return nullptr;
        const Settings rules = py::handle(settingsObject).cast<const ScanSettings&>().rules;
        PyObject* copied = PyDict_Copy(given);
        if (copied == nullptr) return nullptr;
        Document* replaced = nullptr;
        Refusal refusal;
        {
            const Hold hold(self);
            if (!hold) {
                Py_DECREF(copied);
                return nullptr;
            }
            std::unique_ptr<Document> made;
            try {
                const ReleasedGil unlocked;
                made = std::make_unique<Document>(std::string(viewOf(data)), rules);
            } catch (const std::invalid_argument& error) {
                refusal = {PyExc_ValueError, error.what()};
            }
            if (!refusal) {
                DocumentObject* object = asDocument(self);
                replaced = object->document;
                object->document = made.release();
                object->textIsStr = textIsStr != 0;
                std::swap(object->settings, copied);
            }
        }
        delete replaced;
        Py_XDECREF(copied);
        if (refusal) return refusal.raise();
        Py_RETURN_NONE;
    });
}

// replace(offset, length, text) -> Change(first, removed, inserted)
PyObject* replace(PyObject* self, PyObject* const* args, Py_ssize_t count) {
    return guarded([&]() -> PyObject* {
        if (count != 3)
            return PyErr_Format(PyExc_TypeError, "Document.replace takes offset, length and text, not %zd arguments",
                                count);
        std::int64_t offset = 0;
        std::int64_t length = 0;
        if (!readInt(args[0], "replace", Argument::Offset, offset) ||
            !readInt(args[1], "replace", Argument::Length, length))
            return nullptr;
        bool isStr = false;
        const py::object text = py::reinterpret_steal<py::object>(textBytes(args[2], "replace", isStr));
        if (!text) return nullptr;
        Document::Change change;
        Refusal refusal;
        {
            const Hold hold(self);
            if (!hold) return nullptr;
            Document* document = hold.document();
            const DocumentObject* object = asDocument(self);
            if (document == nullptr) refusal = notBuilt();
            else if (isStr != object->textIsStr)
                refusal = {PyExc_TypeError, std::string("Document.replace: the document's text is ") +
                                                (object->textIsStr ? "str" : "bytes") + ", so the new text is too, not " +
                                                (isStr ? "str" : "bytes")};
            else refusal = checkRange(object, *document, "replace", offset, length);
            if (!refusal) {
                const ReleasedGil unlocked;
                change = document->replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(length),
                                           viewOf(text.ptr()));
            }
        }
        if (refusal) return refusal.raise();
        return PyObject_CallFunction(changeType, "nnn", static_cast<Py_ssize_t>(change.first),
                                     static_cast<Py_ssize_t>(change.removed), static_cast<Py_ssize_t>(change.inserted));
    });
}

// text_at(offset, length): `length` bytes of the text from `offset`, fewer
// where it ends first.
PyObject* textAt(PyObject* self, PyObject* const* args, Py_ssize_t count) {
    return guarded([&]() -> PyObject* {
        if (count != 2)
            return PyErr_Format(PyExc_TypeError, "Document.text_at takes offset and length, not %zd arguments", count);
        std::int64_t offset = 0;
        std::int64_t length = 0;
        if (!readInt(args[0], "text_at", Argument::Offset, offset) ||
            !readInt(args[1], "text_at", Argument::Length, length))
            return nullptr;
        std::string bytes;
        Refusal refusal;
        {
            const Hold hold(self);
            if (!hold) return nullptr;
            const Document* document = hold.document();
            if (document == nullptr) refusal = notBuilt();
            else refusal = checkRange(asDocument(self), *document, "text_at", offset, length);
            if (!refusal) bytes = document->text(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
        if (refusal) return refusal.raise();
        return textObject(asDocument(self), bytes);
    });
}

// A slice bound of tokens(), as a slice takes it: None, or an int that
// counts from the end when negative, clamped to [0, count].
bool readBound(PyObject* bound, const char* what, std::optional<Py_ssize_t>& out) {
    if (bound == nullptr || bound == Py_None) return true;
    if (!PyIndex_Check(bound)) {
        PyErr_Format(PyExc_TypeError, "Document.tokens: %s is an int or None, not %.100s", what, Py_TYPE(bound)->tp_name);
        return false;
    }
    const Py_ssize_t value = PyNumber_AsSsize_t(bound, nullptr); // clamped, as a slice's are
    if (value == -1 && PyErr_Occurred()) return false;
    out = value;
    return true;
}

Py_ssize_t clampedBound(std::optional<Py_ssize_t> bound, Py_ssize_t otherwise, Py_ssize_t count) {
    if (!bound) return otherwise;
    const Py_ssize_t value = *bound < 0 ? *bound + count : *bound;
    return std::clamp<Py_ssize_t>(value, 0, count);
}

// tokens(start=None, stop=None): a Tokens of the tokens that tokens()[start:stop]
// would hold, over a copy of the bytes they cover.
PyObject* tokens(PyObject* self, PyObject* args, PyObject* keywords) {
    return guarded([&]() -> PyObject* {
        static const char* names[] = {"start", "stop", nullptr};
        PyObject* startObject = nullptr;
        PyObject* stopObject = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "|OO:tokens", const_cast<char**>(names), &startObject,
                                         &stopObject))
            return nullptr;
        std::optional<Py_ssize_t> startBound;
        std::optional<Py_ssize_t> stopBound;
        if (!readBound(startObject, "start", startBound) || !readBound(stopObject, "stop", stopBound)) return nullptr;

        TokensPacker packer;
        std::int64_t base = 0;
        py::object source;
        Refusal refusal;
        {
            const Hold hold(self);
            if (!hold) return nullptr;
            const Document* document = hold.document();
            if (document == nullptr) {
                refusal = notBuilt();
            } else {
                const auto total = static_cast<Py_ssize_t>(document->tokenCount());
                const Py_ssize_t start = clampedBound(startBound, 0, total);
                const Py_ssize_t stop = std::max(start, clampedBound(stopBound, total, total));
                // A part from the first token keeps the bytes from the text's start, so that its
                // tokens' texts are slices of them as tokenize()'s are, with no copy of their own.
                const auto pack = [&] {
                    std::int64_t end = 0;
                    Py_ssize_t i = start;
                    for (const Token& value : document->tokens(static_cast<std::size_t>(start))) {
                        if (i == stop) break;
                        if (i++ == start && start > 0) base = value.begin.offset;
                        end = value.end.offset;
                        packer.add(value);
                    }
                    return document->text(static_cast<std::size_t>(base), static_cast<std::size_t>(end - base));
                };
                std::string bytes;
                if (document->size() >= kPackWithoutGilBytes && stop - start == total) {
                    const ReleasedGil unlocked;
                    bytes = pack();
                } else {
                    bytes = pack();
                }
                source = py::reinterpret_steal<py::object>(
                    PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
                if (!source) return nullptr;
            }
        }
        if (refusal) return refusal.raise();
        return packer.finish(source.ptr(), asDocument(self)->textIsStr, base);
    });
}

// ---- Getters ------------------------------------------------------------------------

// Runs `read` on the held document, for a getter's value; null with an error
// set when it cannot be held or was never built.
template <class Read>
PyObject* withDocument(PyObject* self, Read read) {
    return guarded([&]() -> PyObject* {
        std::optional<decltype(read(std::declval<const Document&>()))> value;
        {
            const Hold hold(self);
            if (!hold) return nullptr;
            if (hold.document() != nullptr) value = read(*hold.document());
        }
        if (!value) return notBuilt().raise();
        if constexpr (std::is_same_v<decltype(*value), std::string&>) return textObject(asDocument(self), *value);
        else return PyLong_FromLongLong(static_cast<long long>(*value));
    });
}

PyObject* getText(PyObject* self, void*) {
    return withDocument(self, [](const Document& document) { return document.text(); });
}

PyObject* getLineCount(PyObject* self, void*) {
    return withDocument(self, [](const Document& document) { return document.lineCount(); });
}

PyObject* getTokenCount(PyObject* self, void*) {
    return withDocument(self, [](const Document& document) { return document.tokenCount(); });
}

PyObject* getSettings(PyObject* self, void*) {
    PyObject* settings = asDocument(self)->settings;
    if (settings == nullptr) return notBuilt().raise();
    return PyDict_Copy(settings);
}

Py_ssize_t length(PyObject* self) {
    PyObject* size = withDocument(self, [](const Document& document) { return document.size(); });
    if (size == nullptr) return -1;
    const Py_ssize_t value = PyLong_AsSsize_t(size);
    Py_DECREF(size);
    return value;
}

// "<karvelo.Document of 12 bytes, 1 line, 5 tokens>", after the object's own class.
PyObject* repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        std::optional<std::string> counts;
        {
            const Hold hold(self);
            if (!hold) return nullptr;
            if (const Document* document = hold.document()) {
                const auto plural = [](auto n, const char* what) {
                    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
                };
                counts = plural(document->size(), "byte") + ", " + plural(document->lineCount(), "line") + ", " +
                         plural(document->tokenCount(), "token");
            }
        }
        const py::handle type(reinterpret_cast<PyObject*>(Py_TYPE(self)));
        const std::string className = py::str(type.attr("__module__")).cast<std::string>() + "." +
                                      py::str(type.attr("__qualname__")).cast<std::string>();
        const std::string shown = counts ? "<" + className + " of " + *counts + ">" : "<" + className + " without a text>";
        return PyUnicode_FromString(shown.c_str());
    });
}

PyDoc_STRVAR(replaceDoc,
             "replace($self, offset, length, text, /)\n"
             "--\n\n"
             "Put text in place of length bytes from offset (fewer where the text ends\n"
             "first) and return the Change in the tokens: Change(first, removed, inserted).\n\n"
             "text is str for a str document, bytes for a bytes one (TypeError otherwise).\n"
             "Raises IndexError, changing nothing, for an offset before the text's start or\n"
             "past its end, ValueError for a negative length or, in a str document, an\n"
             "offset or end inside a character. The re-scan runs without the GIL.");

PyDoc_STRVAR(textAtDoc,
             "text_at($self, offset, length, /)\n"
             "--\n\n"
             "length bytes of the text from offset, fewer where it ends first: str or bytes\n"
             "as text is. Raises as replace() does.");

PyDoc_STRVAR(tokensDoc,
             "tokens($self, start=None, stop=None)\n"
             "--\n\n"
             "The tokens as a karvelo.Tokens, or those of tokens()[start:stop]. The Tokens\n"
             "is a copy, which later edits leave as it is; it keeps only the bytes its\n"
             "tokens cover, so a few of them cost what they hold.");

PyMethodDef methods[] = {
    {"_build", build, METH_VARARGS, PyDoc_STR("Takes the text's bytes and scans them.")},
    {"replace", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(replace)), METH_FASTCALL, replaceDoc},
    {"text_at", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(textAt)), METH_FASTCALL, textAtDoc},
    {"tokens", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(tokens)), METH_VARARGS | METH_KEYWORDS,
     tokensDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"text", getText, nullptr, PyDoc_STR("The whole text, str or bytes as it was given."), nullptr},
    {"line_count", getLineCount, nullptr, PyDoc_STR("Newlines in the text."), nullptr},
    {"token_count", getTokenCount, nullptr, PyDoc_STR("len(tokens()), without making them."), nullptr},
    {"settings", getSettings, nullptr, PyDoc_STR("The keyword arguments the document was made with, a new dict."),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(newDocument)},
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocDocument)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_methods, methods},
    {Py_tp_getset, getters},
    {Py_sq_length, reinterpret_cast<void*>(length)},
    {Py_tp_doc, const_cast<char*>("A text held for editing; karvelo.Document is the public face of it.")},
    {0, nullptr},
};

PyType_Spec documentTypeDefinition = {"karvelo._karvelo.Document", sizeof(DocumentObject), 0,
                                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};

} // namespace

bool addDocumentType(PyObject* module) {
    PyObject* type = PyType_FromSpec(&documentTypeDefinition);
    if (type == nullptr) return false;
    if (PyModule_AddObject(module, "Document", type) != 0) {
        Py_DECREF(type);
        return false;
    }
    return true;
}

void setChangeType(PyObject* type) {
    Py_XINCREF(type);
    Py_XSETREF(changeType, type);
}

} // namespace karvelo::python
