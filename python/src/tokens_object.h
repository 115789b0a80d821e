#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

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

} // namespace karvelo::python
