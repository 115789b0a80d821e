#include "token_object.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace karvelo::python {

namespace {

PyTypeObject* tokenType = nullptr;
PyObject* kinds[kKindCount] = {};
PyObject* kindReprs[kKindCount] = {};

// Where a token keeps its text is no part of its value.
constexpr std::uint8_t kComparedFlags = kComplete | kTextIsStr;

TokenObject* asToken(PyObject* object) { return reinterpret_cast<TokenObject*>(object); }

std::string_view textOf(const TokenObject* token) {
    const char* data = PyBytes_AS_STRING(token->bytes);
    if (token->flags & kInSource)
        return {data + token->offset, static_cast<std::size_t>(token->endOffset - token->offset)};
    return {data, static_cast<std::size_t>(PyBytes_GET_SIZE(token->bytes))};
}

std::uint8_t textFlag(bool textIsStr) { return textIsStr ? kTextIsStr : 0; }

WideEnd* wideEnd(TokenObject* token) { return reinterpret_cast<WideEnd*>(token + 1); }
const WideEnd* wideEnd(const TokenObject* token) { return reinterpret_cast<const WideEnd*>(token + 1); }

bool endFitsInObject(const Position& begin, const Position& end) {
    const std::int64_t linesAfter = end.line - begin.line;
    return linesAfter >= 0 && linesAfter <= UINT16_MAX && end.column >= 0 && end.column <= UINT32_MAX;
}

// The object's memory and header; the wide form has the WideEnd after it.
TokenObject* newObject(bool wide) {
    if (!wide) return PyObject_New(TokenObject, tokenType);
    void* memory = PyObject_Malloc(sizeof(TokenObject) + sizeof(WideEnd));
    if (memory == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    return reinterpret_cast<TokenObject*>(PyObject_Init(static_cast<PyObject*>(memory), tokenType));
}

// A token that takes over `bytes`, a new reference, with kInSource or
// kTextIsStr in `flags`. Null with a Python error set when `bytes` is null or
// the token cannot be made; `bytes` is released then.
PyObject* allocate(const Token& token, PyObject* bytes, std::uint8_t flags) {
    if (bytes == nullptr) return nullptr;
    const bool narrow = endFitsInObject(token.begin, token.end);
    TokenObject* object = newObject(!narrow);
    if (object == nullptr) {
        Py_DECREF(bytes);
        return nullptr;
    }
    object->bytes = bytes;
    object->offset = token.begin.offset;
    object->endOffset = token.end.offset;
    object->line = token.begin.line;
    object->column = token.begin.column;
    object->kind = static_cast<std::uint8_t>(token.kind);
    object->flags = static_cast<std::uint8_t>((token.complete ? kComplete : 0) | flags | (narrow ? 0 : kWideEnd));
    if (narrow) {
        object->endLinesAfter = static_cast<std::uint16_t>(token.end.line - token.begin.line);
        object->endColumn = static_cast<std::uint32_t>(token.end.column);
    } else {
        object->endLinesAfter = 0;
        object->endColumn = 0;
        *wideEnd(object) = {token.end.line, token.end.column};
    }
    return reinterpret_cast<PyObject*>(object);
}

void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(asToken(self)->bytes);
    PyObject_Free(self);
    Py_DECREF(type); // instances of a heap type hold their type
}

PyObject* makeText(const TokenObject* token) {
    const std::string_view text = textOf(token);
    if (token->flags & kTextIsStr)
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (!(token->flags & kInSource)) {
        Py_INCREF(token->bytes);
        return token->bytes;
    }
    return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Where the scanner said the token ends.
WideEnd endOf(const TokenObject* token) {
    if (token->flags & kWideEnd) return *wideEnd(token);
    return {token->line + token->endLinesAfter, token->endColumn};
}

// What a Token's positions may reach: the int64 the scanner counts in.
constexpr std::int64_t kLargestPosition = std::numeric_limits<std::int64_t>::max();

// Where a token of `text` that begins at `begin` ends, as the scanner counts:
// each newline starts the next line at column 1. For tokens that callers make.
// False with OverflowError set when the end is past kLargestPosition: a
// caller's start may be anywhere up to it, and the end must not wrap round.
bool endOfText(std::string_view text, const Position& begin, Position& end) {
    const char* at = text.data();
    const char* const last = at + text.size();
    const char* lastNewline = nullptr;
    std::int64_t newlines = 0;
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(last - at))) {
        lastNewline = static_cast<const char*>(found);
        at = lastNewline + 1;
        ++newlines;
    }
    const auto size = static_cast<std::int64_t>(text.size());
    const auto tooFar = [&](const char* what, std::int64_t from) {
        PyErr_Format(PyExc_OverflowError,
                     "Token: a text of %zd byte%s from %s %lld ends past %s %lld, the largest a token holds",
                     static_cast<Py_ssize_t>(size), size == 1 ? "" : "s", what, static_cast<long long>(from), what,
                     static_cast<long long>(kLargestPosition));
        return false;
    };
    if (begin.offset > kLargestPosition - size) return tooFar("offset", begin.offset);
    if (begin.line > kLargestPosition - newlines) return tooFar("line", begin.line);
    if (lastNewline == nullptr && begin.column > kLargestPosition - size) return tooFar("column", begin.column);
    const std::int64_t column = lastNewline == nullptr ? begin.column + size : last - lastNewline;
    end = {begin.offset + size, begin.line + newlines, column};
    return true;
}

// `value` as the int64 that the token's `what` is kept in; false with a
// Python error that names it.
bool readPosition(PyObject* value, const char* what, std::int64_t& out) {
    if (!PyIndex_Check(value)) {
        PyErr_Format(PyExc_TypeError, "Token: %s is an int, not %.100s", what, Py_TYPE(value)->tp_name);
        return false;
    }
    int overflow = 0;
    const long long read = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (read == -1 && PyErr_Occurred()) return false;
    if (overflow != 0) {
        PyErr_Format(PyExc_OverflowError, "Token: %s %R is out of range: a token's positions go up to %lld", what,
                     value, static_cast<long long>(kLargestPosition));
        return false;
    }
    out = read;
    return true;
}

// A (line, column) pair of ints, as `start` or `end`; false with a Python
// error that names it.
bool readLineAndColumn(PyObject* pair, const char* what, std::int64_t& line, std::int64_t& column) {
    if (!PyTuple_Check(pair) && !PyList_Check(pair)) {
        PyErr_Format(PyExc_TypeError, "Token: %s is a (line, column) tuple, not %.100s", what, Py_TYPE(pair)->tp_name);
        return false;
    }
    if (PySequence_Fast_GET_SIZE(pair) != 2) {
        PyErr_Format(PyExc_TypeError, "Token: %s is a (line, column) tuple, not one of %zd items", what,
                     PySequence_Fast_GET_SIZE(pair));
        return false;
    }
    const std::string lineName = std::string(what) + " line";
    const std::string columnName = std::string(what) + " column";
    return readPosition(PySequence_Fast_GET_ITEM(pair, 0), lineName.c_str(), line) &&
           readPosition(PySequence_Fast_GET_ITEM(pair, 1), columnName.c_str(), column);
}

PyObject* getKind(PyObject* self, void*) {
    PyObject* member = kinds[asToken(self)->kind];
    Py_INCREF(member);
    return member;
}

PyObject* getText(PyObject* self, void*) { return makeText(asToken(self)); }

PyObject* getStart(PyObject* self, void*) {
    return Py_BuildValue("(LL)", static_cast<long long>(asToken(self)->line),
                         static_cast<long long>(asToken(self)->column));
}

PyObject* getEnd(PyObject* self, void*) {
    const WideEnd end = endOf(asToken(self));
    return Py_BuildValue("(LL)", static_cast<long long>(end.line), static_cast<long long>(end.column));
}

PyObject* getOffset(PyObject* self, void*) { return PyLong_FromLongLong(asToken(self)->offset); }
PyObject* getEndOffset(PyObject* self, void*) { return PyLong_FromLongLong(asToken(self)->endOffset); }
PyObject* getComplete(PyObject* self, void*) { return PyBool_FromLong(asToken(self)->flags & kComplete); }

PyGetSetDef getters[] = {
    {"kind", getKind, nullptr, PyDoc_STR("The token's Kind."), nullptr},
    {"text", getText, nullptr,
     PyDoc_STR("The token's bytes: bytes, or str for a str source (decoded with surrogateescape)."), nullptr},
    {"start", getStart, nullptr, PyDoc_STR("(line, column) of the first byte; both from 1, the column in bytes."),
     nullptr},
    {"end", getEnd, nullptr, PyDoc_STR("(line, column) just past the last byte; after a newline, (next line, 1)."),
     nullptr},
    {"offset", getOffset, nullptr, PyDoc_STR("Byte offset of the first byte, from 0."), nullptr},
    {"end_offset", getEndOffset, nullptr, PyDoc_STR("Byte offset just past the last byte."), nullptr},
    {"complete", getComplete, nullptr,
     PyDoc_STR("False for a literal or block comment that the end of the text cut short."), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Token(kind, text, start, offset, complete=True, end=None): what pickling
// needs, and a way for callers to build the tokens they compare with. Without
// an end, the token ends where the scanner would end that text.
PyObject* newToken(PyTypeObject*, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"kind", "text", "start", "offset", "complete", "end", nullptr};
    PyObject* kind = nullptr;
    PyObject* text = nullptr;
    PyObject* start = nullptr;
    PyObject* offsetObject = nullptr;
    int complete = 1;
    PyObject* end = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "OOOO|pO:Token", const_cast<char**>(names), &kind, &text, &start,
                                     &offsetObject, &complete, &end))
        return nullptr;
    Token token;
    for (std::size_t k = 1; k < kKindCount && token.kind == TokenKind::End; ++k) {
        const int equal = PyObject_RichCompareBool(kind, kinds[k], Py_EQ);
        if (equal < 0) return nullptr;
        if (equal) token.kind = static_cast<TokenKind>(k);
    }
    if (token.kind == TokenKind::End) return PyErr_Format(PyExc_ValueError, "not a token kind: %R", kind);
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t offset = 0;
    if (!readLineAndColumn(start, "start", line, column) || !readPosition(offsetObject, "offset", offset))
        return nullptr;
    if (line < 1 || column < 1 || offset < 0)
        return PyErr_Format(PyExc_ValueError, "a token starts at a line and column from 1 and an offset from 0");
    std::int64_t endLine = 0;
    std::int64_t endColumn = 0;
    if (end != Py_None) {
        if (!readLineAndColumn(end, "end", endLine, endColumn)) return nullptr;
        if (endLine < line || endColumn < 1)
            return PyErr_Format(PyExc_ValueError, "a token ends at a column from 1, on its first line or after");
    }

    PyObject* bytes = nullptr;
    const bool isStr = PyUnicode_Check(text);
    if (isStr) bytes = PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
    else if (PyBytes_Check(text)) bytes = PyBytes_FromObject(text);
    else return PyErr_Format(PyExc_TypeError, "a token's text is bytes or str, not %.100s", Py_TYPE(text)->tp_name);
    if (bytes == nullptr) return nullptr;

    token.begin = {offset, line, column};
    const std::string_view bytesText(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    // A given end needs only the end offset to fit; the rest of the text's
    // end is what the scanner would say, and must fit only when it is used.
    Position textEnd;
    const bool fits = end != Py_None ? endOfText(bytesText, {offset, 1, 1}, textEnd)
                                     : endOfText(bytesText, token.begin, textEnd);
    if (!fits) {
        Py_DECREF(bytes);
        return nullptr;
    }
    token.end = end != Py_None ? Position{textEnd.offset, endLine, endColumn} : textEnd;
    token.complete = complete != 0;
    return allocate(token, bytes, textFlag(isStr));
}

PyObject* reduce(PyObject* self, PyObject*) {
    const TokenObject* token = asToken(self);
    PyObject* text = makeText(token);
    if (text == nullptr) return nullptr;
    const WideEnd end = endOf(token);
    return Py_BuildValue("O(ON(LL)LO(LL))", reinterpret_cast<PyObject*>(Py_TYPE(self)), kinds[token->kind], text,
                         static_cast<long long>(token->line), static_cast<long long>(token->column),
                         static_cast<long long>(token->offset), (token->flags & kComplete) ? Py_True : Py_False,
                         static_cast<long long>(end.line), static_cast<long long>(end.column));
}

PyMethodDef methods[] = {
    {"__reduce__", reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* repr(PyObject* self) {
    const TokenObject* token = asToken(self);
    PyObject* text = makeText(token);
    if (text == nullptr) return nullptr;
    const WideEnd end = endOf(token);
    PyObject* out = PyUnicode_FromFormat("Token(kind=%U, text=%R, start=(%lld, %lld), end=(%lld, %lld), offset=%lld%s)",
                                         kindReprs[token->kind], text, static_cast<long long>(token->line),
                                         static_cast<long long>(token->column), static_cast<long long>(end.line),
                                         static_cast<long long>(end.column),
                                         static_cast<long long>(token->offset),
                                         (token->flags & kComplete) ? "" : ", complete=False");
    Py_DECREF(text);
    return out;
}

bool sameToken(const TokenObject* a, const TokenObject* b) {
    const WideEnd endA = endOf(a);
    const WideEnd endB = endOf(b);
    return a->kind == b->kind && a->offset == b->offset && a->endOffset == b->endOffset && a->line == b->line &&
           a->column == b->column && endA.line == endB.line && endA.column == endB.column &&
           (a->flags & kComparedFlags) == (b->flags & kComparedFlags) && textOf(a) == textOf(b);
}

PyObject* richCompare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(other) != tokenType) Py_RETURN_NOTIMPLEMENTED;
    const bool equal = sameToken(asToken(self), asToken(other));
    return PyBool_FromLong(equal == (op == Py_EQ));
}

Py_hash_t hash(PyObject* self) {
    const TokenObject* token = asToken(self);
    const std::string_view text = textOf(token);
    PyObject* key = Py_BuildValue("(iy#LLLi)", token->kind, text.data(), static_cast<Py_ssize_t>(text.size()),
                                  static_cast<long long>(token->offset), static_cast<long long>(token->line),
                                  static_cast<long long>(token->column), token->flags & kComparedFlags);
    if (key == nullptr) return -1;
    const Py_hash_t value = PyObject_Hash(key);
    Py_DECREF(key);
    return value;
}

PyDoc_STRVAR(tokenDoc,
             "Token(kind, text, start, offset, complete=True, end=None)\n"
             "--\n\n"
             "One token of a scan, immutable: its kind, its text, where it starts and ends\n"
             "as (line, column) and as byte offsets, and whether it is complete. A token\n"
             "made without an end ends where the scanner would end its text.");

PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_hash, reinterpret_cast<void*>(hash)},
    {Py_tp_richcompare, reinterpret_cast<void*>(richCompare)},
    {Py_tp_getset, getters},
    {Py_tp_methods, methods},
    {Py_tp_new, reinterpret_cast<void*>(newToken)},
    {Py_tp_doc, const_cast<char*>(tokenDoc)},
    {0, nullptr},
};

#ifndef Py_TPFLAGS_IMMUTABLETYPE
#define Py_TPFLAGS_IMMUTABLETYPE 0
#endif

PyType_Spec tokenTypeDefinition = {"karvelo.Token", sizeof(TokenObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};

} // namespace

bool addTokenType(PyObject* module) {
    tokenType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&tokenTypeDefinition));
    if (tokenType == nullptr) return false;
    Py_INCREF(tokenType); // one reference for this file, one for the module
    return PyModule_AddObject(module, "Token", reinterpret_cast<PyObject*>(tokenType)) == 0;
}

bool isToken(PyObject* object) { return Py_TYPE(object) == tokenType; }

void setTokenKinds(PyObject* members) {
    for (std::size_t k = 1; k < kKindCount; ++k) {
        PyObject* member = PySequence_GetItem(members, static_cast<Py_ssize_t>(k - 1));
        PyObject* name = member != nullptr ? PyObject_GetAttrString(member, "name") : nullptr;
        Py_XSETREF(kinds[k], member);
        Py_XSETREF(kindReprs[k], name != nullptr ? PyUnicode_FromFormat("Kind.%U", name) : nullptr);
        Py_XDECREF(name);
    }
}

Token tokenValue(PyObject* object) {
    const TokenObject* token = asToken(object);
    const WideEnd end = endOf(token);
    Token value;
    value.kind = static_cast<TokenKind>(token->kind);
    value.text = textOf(token);
    value.begin = {token->offset, token->line, token->column};
    value.end = {token->endOffset, end.line, end.column};
    value.complete = (token->flags & kComplete) != 0;
    return value;
}

bool tokenTextIsStr(PyObject* token) { return (asToken(token)->flags & kTextIsStr) != 0; }

PyObject* newTokenInSource(PyObject* source, const Token& token, bool textIsStr) {
    Py_INCREF(source);
    return allocate(token, source, kInSource | textFlag(textIsStr));
}

PyObject* newTokenWithText(const Token& token, bool textIsStr) {
    return allocate(token, PyBytes_FromStringAndSize(token.text.data(), static_cast<Py_ssize_t>(token.text.size())),
                    textFlag(textIsStr));
}

} // namespace karvelo::python
