#include "untokenize.h"

#include "errors.h"
#include "token_object.h"
#include "tokens_object.h"

#include <karvelo/token.h>

#include <cstdint>
#include <string>

namespace karvelo::python {

namespace {

// The text rebuilt from tokens so far, and where it ends in their terms.
// Between two tokens that do not touch, what a scan dropped there becomes
// spaces and the newlines it held: spaces at the end of the line before the
// newlines, then the next token's column's worth, so that each token is
// back at its own line, column and offset. Where its offset disagrees with
// its line and column (tokens made by hand), the line and column win.
class Rebuilt {
public:
    // False with ValueError set for a token that begins before the end of
    // the one before it; `item` is its index, for the message.
    bool add(const Token& token, Py_ssize_t item) {
        const Position& begin = token.begin;
        if (begin.line < line || (begin.line == line && begin.column < column)) {
            PyErr_Format(PyExc_ValueError,
                         "untokenize: token %zd starts at (%lld, %lld), before the end (%lld, %lld) of the one before it",
                         item, static_cast<long long>(begin.line), static_cast<long long>(begin.column),
                         static_cast<long long>(line), static_cast<long long>(column));
            return false;
        }
        const std::int64_t newlines = begin.line - line;
        const std::int64_t spaces = newlines > 0 ? begin.column - 1 : begin.column - column;
        // Only a line's end can take spaces without moving the token's column.
        const std::int64_t room = newlines > 0 ? begin.offset - offset - newlines - spaces : 0;
        if (room > 0) text.append(static_cast<std::size_t>(room), ' ');
        text.append(static_cast<std::size_t>(newlines), '\n');
        text.append(static_cast<std::size_t>(spaces), ' ');
        text.append(token.text);
        line = token.end.line;
        column = token.end.column;
        offset = token.end.offset;
        return true;
    }

    // The text, bytes or str (decoded as a str source is encoded).
    PyObject* result(bool asStr) const {
        const auto size = static_cast<Py_ssize_t>(text.size());
        if (asStr) return PyUnicode_DecodeUTF8(text.data(), size, "surrogateescape");
        return PyBytes_FromStringAndSize(text.data(), size);
    }

    void reserve(std::size_t bytes) { text.reserve(bytes); }

private:
    std::string text;
    std::int64_t line = 1;
    std::int64_t column = 1;
    std::int64_t offset = 0;
};

const char* typeName(bool isStr) { return isStr ? "str" : "bytes"; }

// A Tokens knows its kind of text even with no token in it, and gives its
// tokens without a Token object each.
PyObject* untokenizeTokens(PyObject* tokens) {
    Rebuilt rebuilt;
    const std::size_t count = tokensSize(tokens);
    if (count > 0) {
        const Token last = tokensItem(tokens, count - 1);
        rebuilt.reserve(static_cast<std::size_t>(last.end.offset));
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!rebuilt.add(tokensItem(tokens, i), static_cast<Py_ssize_t>(i))) return nullptr;
    return rebuilt.result(tokensTextIsStr(tokens));
}

PyObject* untokenizeIterable(PyObject* tokens) {
    if (PyUnicode_Check(tokens) || PyBytes_Check(tokens) || PyByteArray_Check(tokens))
        return PyErr_Format(PyExc_TypeError, "untokenize takes an iterable of Token, not %.100s",
                            Py_TYPE(tokens)->tp_name);
    PyObject* iterator = PyObject_GetIter(tokens);
    if (iterator == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) return nullptr;
        PyErr_Clear();
        return PyErr_Format(PyExc_TypeError, "untokenize takes an iterable of Token, not %.100s",
                            Py_TYPE(tokens)->tp_name);
    }
    Rebuilt rebuilt;
    // With no token at all there is no text to say which; bytes are what
    // the tokenizer reads.
    bool asStr = false;
    Py_ssize_t item = 0;
    bool failed = false;
    while (PyObject* token = PyIter_Next(iterator)) {
        if (!isToken(token)) {
            PyErr_Format(PyExc_TypeError, "untokenize takes Token objects, not %.100s (item %zd)",
                         Py_TYPE(token)->tp_name, item);
        } else if (item > 0 && tokenTextIsStr(token) != asStr) {
            PyErr_Format(PyExc_TypeError,
                         "untokenize takes the tokens of one source: item %zd's text is %s, the ones before it %s",
                         item, typeName(!asStr), typeName(asStr));
        } else {
            asStr = tokenTextIsStr(token);
            failed = !rebuilt.add(tokenValue(token), item);
        }
        Py_DECREF(token);
        if (failed || PyErr_Occurred()) {
            Py_DECREF(iterator);
            return nullptr;
        }
        ++item;
    }
    Py_DECREF(iterator);
    if (PyErr_Occurred()) return nullptr;
    return rebuilt.result(asStr);
}

PyObject* untokenize(PyObject*, PyObject* tokens) {
    return guarded([&]() -> PyObject* {
        return isTokens(tokens) ? untokenizeTokens(tokens) : untokenizeIterable(tokens);
    });
}

PyMethodDef functions[] = {
    {"untokenize", untokenize, METH_O,
     PyDoc_STR("untokenize(tokens): the text of the tokens, each at its own place; see karvelo.untokenize.")},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

bool addUntokenize(PyObject* module) { return PyModule_AddFunctions(module, functions) == 0; }

} // namespace karvelo::python
