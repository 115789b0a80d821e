#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <karvelo/tokenizer.h>

#include <cstddef>
#include <cstdint>

namespace karvelo::python {

constexpr std::size_t kKindCount = karvelo::kTokenKindCount; // TokenKind values, End included

// What a token holds of itself. Millions of them come out of one call, so the
// object is small (64 bytes with CPython's allocator) and makes its text only
// when asked: a token of an in-memory source keeps a reference to the whole
// source and its offsets, a token of a file keeps its own bytes. Neither can
// be part of a cycle, so the type stays out of the garbage collector, which
// would otherwise walk every token of a long list.
//
// The end is the scanner's, kept in the last word: its line as a count of
// lines after the first, and its column. A token that spans more lines or
// ends further right than those fields hold has kWideEnd set and a WideEnd
// right after the object, which is allocated that much larger.
struct TokenObject {
    PyObject_HEAD
    PyObject* bytes; // the whole source (kInSource), or the token's own bytes
    std::int64_t offset;
    std::int64_t endOffset;
    std::int64_t line;
    std::int64_t column;
    std::uint32_t endColumn;
    std::uint16_t endLinesAfter;
    std::uint8_t kind; // a karvelo::TokenKind other than End
    std::uint8_t flags;
};

struct WideEnd {
    std::int64_t line;
    std::int64_t column;
};

enum TokenFlag : std::uint8_t {
    kComplete = 1,
    kInSource = 2,  // `bytes` is the whole source; the text is its slice at the offsets
    kTextIsStr = 4, // the text is handed out as str, decoded with surrogateescape
    kWideEnd = 8,   // the end is in the WideEnd after the object
};

// Makes the type ready and adds it to `module` as Token; false with a Python
// error set when that fails.
bool addTokenType(PyObject* module);

// Whether `object` is a Token (the type is final).
bool isToken(PyObject* object);

// The token a Token object stands for, its text viewing the object's bytes
// (valid while the object lives), and whether that text is handed out as str.
Token tokenValue(PyObject* token);
bool tokenTextIsStr(PyObject* token);

// Hands the type the Kind members, one for each TokenKind from Word to
// Comment in order, which its `kind` returns.
void setTokenKinds(PyObject* members);

// A token whose text is source[token.begin.offset:token.end.offset]; `source`
// is a bytes object. Null with a Python error set when memory runs out.
PyObject* newTokenInSource(PyObject* source, const Token& token, bool textIsStr);

// A token that keeps its own copy of token.text.
PyObject* newTokenWithText(const Token& token, bool textIsStr);

} // namespace karvelo::python
