// What every part of the extension module shares: failures that reach
// Python as benchkit's exceptions, calls into the libraries with the GIL
// released, and the safe points at which Ctrl-C reaches a long call.
#ifndef BENCHKIT_PYTHON_BINDING_H
#define BENCHKIT_PYTHON_BINDING_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace benchkit::python {

namespace py = pybind11;

// The exception classes of benchkit._errors that a Failure becomes.
enum class FailureKind { Transport, Dut, Eeprom, Design };

// A library call that failed: raised in Python as the kind's class with
// .status (none when the failure has no code) and .text.
struct Failure : std::runtime_error {
    Failure(FailureKind failureKind, std::optional<int> failureStatus, const std::string& failureText)
        : std::runtime_error(failureText), kind(failureKind), status(failureStatus) {}
    FailureKind kind;
    std::optional<int> status;
};

// Words from benchkit, which converts and range-checks them into a
// contiguous uint16 array first: none is copied here.
using Words = py::array_t<std::uint16_t, py::array::c_style | py::array::forcecast>;

// A word address or value as messages show it: "0x0100".
std::string hexWord(long long value);

// Turns Failure into benchkit's exceptions (module initialisation).
void registerFailures();

// The libraries keep one process-wide state and take one call at a time.
// Every call into them runs under this lock with the GIL released, so other
// Python threads go on meanwhile.  Recursive: a progress callback that calls
// the toolkit again runs on the thread that holds it.
std::recursive_mutex& deviceLock();

template <typename Work>
auto deviceCall(Work&& work) {
    py::gil_scoped_release released;
    std::lock_guard<std::recursive_mutex> lock(deviceLock());
    return std::forward<Work>(work)();
}

// The question a safe point asks Python, without the GIL held: has a signal
// handler raised (Ctrl-C: KeyboardInterrupt), or has a callback raised?
// The first exception is kept and raised by rethrow() once the caller holds
// the GIL again; later asks answer true without asking Python.
class InterruptPoll {
public:
    // Takes the GIL for the moment and runs the signal handlers.
    bool raised();
    // Keeps the exception being handled (GIL held), unless one is kept.
    void keep(py::error_already_set&& error);
    bool holds() const { return kept_.has_value(); }
    // GIL held: raises the kept exception, if any, with `note` added to it
    // when not empty (what the interrupted work left).
    void rethrow(const std::string& note = {});

private:
    std::optional<py::error_already_set> kept_;
};

// Thrown through a design core from a safe point that found an exception
// kept in its poll; the binding catches it and rethrows the kept one.
struct Interrupted : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

// Parts of the module (one file each).
void bindTransport(py::module_& m);
void bindDut(py::module_& m);
void bindMib(py::module_& m);
void bindEeprom(py::module_& m);
void bindFir(py::module_& m);
void bindIir(py::module_& m);

}  // namespace benchkit::python

#endif
