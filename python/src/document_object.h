#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace karvelo::python {

// Makes the type ready and adds it to `module` as Document: a text held for
// editing with its tokens kept up to date, the base of the package's
// Document. False with a Python error set when that fails.
//
// Threads may share a document: one call at a time is inside it, and a
// call that finds another thread there waits for it without the GIL, which
// the first one needs back to finish. Its scans (the first one and each
// replace()'s) run without the GIL.
bool addDocumentType(PyObject* module);

// Hands the type the package's Change, the named tuple that replace() returns.
void setChangeType(PyObject* type);

} // namespace karvelo::python
