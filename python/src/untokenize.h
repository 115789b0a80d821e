#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace karvelo::python {

// Adds untokenize(tokens) to `module`: the text that an iterable of Token
// (or a Tokens) comes from, as bytes or str as their texts are; false with a
// Python error set when that fails.
bool addUntokenize(PyObject* module);

} // namespace karvelo::python
