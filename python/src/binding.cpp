/*
 * Carries failures and interrupts from C++ calls to Python. A Failure thrown by a binding becomes
 * an instance of a benchkit._errors class, while an InterruptPoll holds a Python exception until
 * its caller can raise it.
 */
#include "binding.h"

#include <Python.h>

#include <cstdio>
#include <exception>

namespace benchkit::python {

namespace {

const char* className(FailureKind kind) {
    switch (kind) {
        case FailureKind::Transport: return "TransportError";
        case FailureKind::Dut: return "DutError";
        case FailureKind::Eeprom: return "EepromError";
        case FailureKind::Design: return "DesignError";
    }
    return "Error";
}

}  // namespace

void registerFailures() {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            // Exceptions other than Failure leave this lambda again, and pybind11 offers them to
            // its other translators.
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Failure& failure) {
            const py::object type = py::module_::import("benchkit._errors").attr(className(failure.kind));
            const py::object status = failure.status ? py::object(py::int_(*failure.status)) : py::object(py::none());
            const py::object error = type(status, py::str(failure.what()));
            PyErr_SetObject(type.ptr(), error.ptr());
        }
    });
}

std::string hexWord(long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%04llX", value);
    return text;
}

std::recursive_mutex& deviceLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool InterruptPoll::raised() {
    if (kept_) return true;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return false;
    // The default constructor takes over the pending Python error and clears it, so none is left
    // set when the GIL is released.
    kept_.emplace();
    return true;
}

void InterruptPoll::keep(py::error_already_set&& error) {
    if (!kept_) kept_.emplace(std::move(error));
}

void InterruptPoll::rethrow(const std::string& note) {
    if (!kept_) return;
    // Moved out first, so the poll is empty and usable again after the throw.
    py::error_already_set error = std::move(*kept_);
    kept_.reset();
    if (!note.empty() && py::hasattr(error.value(), "add_note")) error.value().attr("add_note")(note);
    throw error;
}

}  // namespace benchkit::python
