#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

namespace karvelo::python {

// Each sets the Python error and returns null, for a function's return.

// OSError (the subclass errno picks) with `name` as its filename.
PyObject* setOSError(int error, PyObject* name);
// karvelo.TokenTooLong with the tokenizer's message.
PyObject* setTokenTooLong(const std::string& message);

// The package's TokenTooLong, kept for the module's life.
void registerTokenTooLong(PyObject* type);

} // namespace karvelo::python
