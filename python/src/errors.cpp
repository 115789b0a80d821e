#include "errors.h"

#include <cerrno>

namespace karvelo::python {

namespace {

PyObject* tokenTooLong = PyExc_ValueError;

// TokenTooLong(message, line, column, offset): where the token begins is data.
PyObject* setTokenTooLong(const Stop& stop) {
    PyObject* error = PyObject_CallFunction(tokenTooLong, "sLLL", stop.message.c_str(), static_cast<long long>(stop.at.line),
                                            static_cast<long long>(stop.at.column),
                                            static_cast<long long>(stop.at.offset));
    if (error == nullptr) return nullptr;
    PyErr_SetObject(tokenTooLong, error);
    Py_DECREF(error);
    return nullptr;
}

} // namespace

PyObject* setOSError(int error, PyObject* name) {
    errno = error;
    return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name);
}

PyObject* raiseStop(const Stop& stop, PyObject* name) {
    switch (stop.reason) {
    case StopReason::TokenTooLong: return setTokenTooLong(stop);
    case StopReason::CouldNotOpen:
    case StopReason::ReadFailed:
        if (stop.code.category() == std::generic_category() && stop.code.value() != 0)
            return setOSError(stop.code.value(), name);
        PyErr_SetString(PyExc_RuntimeError, stop.message.c_str());
        return nullptr;
    case StopReason::None: break;
    }
    PyErr_SetString(PyExc_SystemError, "a scan that did not stop has no error to raise");
    return nullptr;
}

void registerTokenTooLong(PyObject* type) {
    Py_INCREF(type);
    tokenTooLong = type;
}

} // namespace karvelo::python
