// Reading the numeric arguments of the design functions: sequences of
// numbers as arrays, whole numbers, and ValueError texts that name the
// function, the argument and the accepted range.
#ifndef BENCHKIT_PYTHON_ARGUMENTS_H
#define BENCHKIT_PYTHON_ARGUMENTS_H

#include <string>
#include <vector>

#include "binding.h"

namespace benchkit::python {

class Arguments {
public:
    explicit Arguments(std::string function) : function_(std::move(function)) {}

    [[noreturn]] void fail(const std::string& text) const { throw py::value_error(function_ + ": " + text); }

    // A whole number (an int or a numpy integer) from lo to hi.
    long long whole(const char* name, const py::handle& value, long long lo, long long hi) const;
    // A finite number.
    double finite(const char* name, const py::handle& value) const;
    // A one-dimensional sequence of numbers; none of them NaN, and finite
    // unless `infinite` allows that sign (+1, -1; 0 allows neither).
    std::vector<double> numbers(const char* name, const py::handle& value, int infinite = 0) const;

    // The argument "bands": edges [lo, hi, lo, hi, ...] from 0 to nyquist,
    // at least one band, ascending, with a gap between bands; a band of
    // zero width (lo = hi) only where zeroWidth allows it.
    std::vector<double> bandEdges(const py::handle& value, double nyquist, bool zeroWidth) const;

private:
    std::string function_;
};

// A number as messages show it (%.10g).
std::string number(double value);

}  // namespace benchkit::python

#endif
