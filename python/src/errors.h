#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <pybind11/pybind11.h>

#include <karvelo/tokenizer.h>

#include <exception>
#include <new>
#include <string>

namespace karvelo::python {

// Each sets the Python error and returns null, for a function's return.

// OSError (the subclass errno picks) with `name` as its filename.
PyObject* setOSError(int error, PyObject* name);
// The error that stands for why a scan stopped: OSError with errno and the
// file's `name` (None for text) for a source that would not open or read,
// karvelo.TokenTooLong with the tokenizer's message and where the token
// begins, RuntimeError for a read that failed with no error of the system's.
PyObject* raiseStop(const Stop& stop, PyObject* name);

// The package's TokenTooLong, kept for the module's life.
void registerTokenTooLong(PyObject* type);

// Runs `work`, a function of the C API that returns a new reference or null,
// turning a C++ exception into the Python error it stands for.
template <class Work>
PyObject* guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (pybind11::error_already_set& error) {
        error.restore();
    } catch (const pybind11::cast_error& error) {
        PyErr_SetString(PyExc_TypeError, error.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return nullptr;
}

} // namespace karvelo::python
