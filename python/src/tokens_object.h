#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <karvelo/token.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace karvelo::python {

// Makes the Tokens type and its iterator ready and adds them to `module`,
// with the functions that make a Tokens:
//   tokens(source, text_is_str, settings): the tokens of `source`, a bytes
//     object, scanned with `settings`
//   tokens_from_state(source, text_is_str, state): what Tokens.__reduce__ gave
// False with a Python error set when that fails.
//
// A Tokens is what tokenize() returns: an immutable sequence of Token over one
// source, which keeps each token's numbers packed in a few bytes and makes the
// Token object only when it is looked at.
bool addTokensType(PyObject* module);

// Packs tokens, added in the order of their offsets, into a Tokens: for
// tokens that come from elsewhere than a scan of a bytes object, such as a
// document's. Each add() takes only the token's kind and numbers.
class TokensPacker {
public:
    TokensPacker();
    ~TokensPacker();
    TokensPacker(const TokensPacker&) = delete;
    TokensPacker& operator=(const TokensPacker&) = delete;

    void add(const Token& token);
    // The Tokens of the tokens added, over `source`, a bytes object that
    // holds their text's bytes from offset `base` on and every token's
    // bytes; null with a Python error set. Once only.
    PyObject* finish(PyObject* source, bool textIsStr, std::int64_t base);

private:
    struct Packing;
    std::unique_ptr<Packing> packing;
};

// Whether `object` is a Tokens (the type is final); for one, whether its
// texts are str, how many tokens it has, and token i with its text, which
// views the Tokens' source.
bool isTokens(PyObject* object);
bool tokensTextIsStr(PyObject* tokens);
std::size_t tokensSize(PyObject* tokens);
Token tokensItem(PyObject* tokens, std::size_t i);

} // namespace karvelo::python
