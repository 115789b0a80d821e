#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <karvelo/tokenizer.h>

#include <cstddef>
#include <cstdint>

namespace karvelo::python {

constexpr std::size_t kKindCount = 7; // TokenKind values, End included

// What a token holds of itself. Millions of them come out of one call, so the
// object is small (64 bytes with CPython's allocator) and makes its text and
// its end position only when asked: a token of an in-memory source keeps a
// reference to the whole source and its offsets, a token of a file keeps its
// own bytes. Neither can be part of a cycle, so the type stays out of the
// garbage collector, which would otherwise walk every token of a long list.
struct TokenObject {
    PyObject_HEAD
    PyObject* bytes; // the whole source (kInSource), or the token's own bytes
    std::int64_t offset;
    std::int64_t endOffset;
    std::int64_t line;
    std::int64_t column;
    std::uint8_t kind; // a karvelo::TokenKind other than End
    std::uint8_t flags;
};

enum TokenFlag : std::uint8_t {
    kComplete = 1,
    kInSource = 2,  // `bytes` is the whole source; the text is its slice at the offsets
    kTextIsStr = 4, // the text is handed out as str, decoded with surrogateescape
};

// Makes the type ready and adds it to `module` as Token; false with a Python
// error set when that fails.
bool addTokenType(PyObject* module);

// Hands the type the Kind members, one for each TokenKind from Word to
// Comment in order, which its `kind` returns.
void setTokenKinds(PyObject* members);

// A token whose text is source[token.begin.offset:token.end.offset]; `source`
// is a bytes object. Null with a Python error set when memory runs out.
PyObject* newTokenInSource(PyObject* source, const Token& token, bool textIsStr);

// A token that keeps its own copy of `text`.
PyObject* newTokenWithText(const Token& token, const char* text, Py_ssize_t size, bool textIsStr);

} // namespace karvelo::python
