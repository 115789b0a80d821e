#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace karvelo::python {

// Makes the type ready and adds it to `module` as Scan: one scan of one
// source, the base of the package's Tokenizer. False with a Python error set
// when that fails.
//
// A scan serves one thread at a time. Each call into it claims it first,
// and a call from a second thread while the first holds the claim raises
// RuntimeError at once, naming the object; the claim, not the GIL, keeps
// the two apart, as the GIL is let go while a read waits.
bool addScanType(PyObject* module);

} // namespace karvelo::python
