#include "errors.h"

#include <cerrno>

namespace karvelo::python {

namespace {

PyObject* tokenTooLong = PyExc_ValueError;

} // namespace

PyObject* setOSError(int error, PyObject* name) {
    errno = error;
    return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name);
}

PyObject* setTokenTooLong(const std::string& message) {
    PyErr_SetString(tokenTooLong, message.c_str());
    return nullptr;
}

void registerTokenTooLong(PyObject* type) {
    Py_INCREF(type);
    tokenTooLong = type;
}

} // namespace karvelo::python
