/*
 * Reads the numeric arguments that Python passes to the design functions and turns them into
 * checked C++ values, or raises a ValueError through fail(). Single values go through whole() or
 * finite(), sequences through numbers(). bandEdges() builds on numbers(), so its own comparisons
 * already work on finite values and only have to judge count, range and order.
 */
#include "arguments.h"

#include <cmath>
#include <cstdio>

namespace benchkit::python {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

long long Arguments::whole(const char* name, const py::handle& value, long long lo, long long hi) const {
    const std::string range = " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    // Python's bool is a subclass of int and passes the index check, so without the second test
    // True would be read as 1.
    if (!PyIndex_Check(value.ptr()) || PyBool_Check(value.ptr()))
        fail(std::string(name) + range + ", not " + std::string(py::repr(value)));
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    const long long v = PyLong_AsLongLong(number.ptr());
    // -1 is both a possible value and the error return, so the pending error tells them apart. An
    // integer such as 2**70 overflows long long and ends here; its error is cleared before the
    // ValueError is raised.
    if ((v == -1 && PyErr_Occurred()) || v < lo || v > hi) {
        PyErr_Clear();
        fail(std::string(name) + range + ", not " + std::string(py::repr(number)));
    }
    return v;
}

double Arguments::finite(const char* name, const py::handle& value) const {
    double v = 0;
    try {
        v = value.cast<double>();
    } catch (const py::cast_error&) {
        fail(std::string(name) + " must be a number, not " + std::string(py::repr(value)));
    }
    if (!std::isfinite(v)) fail(std::string(name) + " must be finite, not " + number(v));
    return v;
}

std::vector<double> Arguments::numbers(const char* name, const py::handle& value, int infinite) const {
    // ensure() converts what numpy can convert and clears the error of what it cannot.
    const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    if (!array || array.ndim() != 1) {
        fail(std::string(name) + " must be a one-dimensional sequence of numbers, not " + std::string(py::repr(value)));
    }
    std::vector<double> v(array.data(), array.data() + array.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // With infinite = 1, inf passes and -inf fails. NaN is not infinite, so no setting lets it
        // through.
        const bool allowed = std::isinf(v[i]) && infinite != 0 && (v[i] > 0) == (infinite > 0);
        if (!std::isfinite(v[i]) && !allowed)
            fail(std::string(name) + " holds " + number(v[i]) + " at index " + std::to_string(i) + "; " +
                 (infinite > 0   ? "a value is finite or inf"
                  : infinite < 0 ? "a value is finite or -inf"
                                 : "every value must be finite"));
    }
    return v;
}

std::vector<double> Arguments::bandEdges(const py::handle& value, double nyquist, bool zeroWidth) const {
    const std::vector<double> edges = numbers("bands", value);
    if (edges.size() < 2 || edges.size() % 2 != 0)
        fail("bands needs edge pairs [lo, hi, lo, hi, ...], at least one band; it holds " +
             std::to_string(edges.size()) + " values");
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i] < 0 || edges[i] > nyquist)
            fail("bands holds " + number(edges[i]) + " at index " + std::to_string(i) +
                 "; band edges run from 0 to fs/2 = " + number(nyquist));
        // Only an edge equal to or below the one before it gets past this line. In [0, 100, 100,
        // 200] index 2 is even and equals index 1, so bands 0 and 1 touch; in [50, 50] index 1 is
        // odd, so band 0 has zero width.
        if (i == 0 || edges[i] > edges[i - 1]) continue;
        if (edges[i] < edges[i - 1])
            fail("bands must be ascending; " + number(edges[i]) + " at index " + std::to_string(i) + " follows " +
                 number(edges[i - 1]));
        if (i % 2 == 0)
            fail("bands " + std::to_string(i / 2 - 1) + " and " + std::to_string(i / 2) + " touch at " +
                 number(edges[i]) + "; leave a gap between bands");
        if (!zeroWidth)
            fail("band " + std::to_string(i / 2) + " has zero width at " + number(edges[i]) +
                 "; its low edge must be below its high edge");
    }
    return edges;
}

}  // namespace benchkit::python
