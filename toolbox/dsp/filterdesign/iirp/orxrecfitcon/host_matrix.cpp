/*
 * Supplies the Newton step's conditioning, eigenvalue and inversion results by calling back into
 * the script host. The matrix methods go through callOn, which copies the caller's array into a
 * host matrix, makes the call and returns the result under an owning pointer. Trouble is reported
 * by value, NaN from the scalar queries and false from invert, so the caller decides what to
 * raise.
 */
#include "host_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "orvana/ova.h"

namespace iirp {

namespace {
constexpr double kFallbackEps = 3e-16;

struct ArrayDeleter {
    void operator()(ovaArray* a) const { ovaDestroyArray(a); }
};
using Array = std::unique_ptr<ovaArray, ArrayDeleter>;

// Runs host function name on an n by n copy of m; null when the call fails
// or returns nothing.  Every array is destroyed when its owner goes.
Array callOn(const char* name, const double* m, int n) {
    const std::size_t un = static_cast<std::size_t>(n);
    Array input(ovaCreateDoubleMatrix(un, un, ovaREAL));
    // An empty matrix skips the copy, so its data pointer is not used.
    if (un > 0) std::copy(m, m + un * un, ovaGetPr(input.get()));
    ovaArray* prhs[1] = {input.get()};
    ovaArray* plhs[1] = {nullptr};
    if (orxCallOrvana(1, plhs, 1, prhs, name) != 0) {
        // A failed call may still have filled the output slot, which no owner holds yet, so it is
        // destroyed by hand.
        if (plhs[0] != nullptr) ovaDestroyArray(plhs[0]);
        return nullptr;
    }
    return Array(plhs[0]);
}
}  // namespace

HostMatrixFunctions::HostMatrixFunctions() : eps_(kFallbackEps) {
    ovaArray* plhs[1] = {nullptr};
    if (orxCallOrvana(1, plhs, 0, nullptr, "eps") == 0 && plhs[0] != nullptr) {
        const Array result(plhs[0]);
        if (ovaGetNumberOfElements(result.get()) >= 1) eps_ = ovaGetPr(result.get())[0];
    } else if (plhs[0] != nullptr) {
        ovaDestroyArray(plhs[0]);
    }
}

double HostMatrixFunctions::rcond(const double* m, int n) {
    const Array result = callOn("rcond", m, n);
    if (result == nullptr || ovaGetNumberOfElements(result.get()) < 1) return std::numeric_limits<double>::quiet_NaN();
    return ovaGetPr(result.get())[0];
}

double HostMatrixFunctions::smallestEigenvalue(const double* m, int n) {
    const Array result = callOn("eig", m, n);
    const std::size_t count = result == nullptr ? 0 : ovaGetNumberOfElements(result.get());
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    const double* values = ovaGetPr(result.get());
    // The minimum is searched for, so the order in which the host lists the eigenvalues does not
    // matter.
    return *std::min_element(values, values + count);
}

bool HostMatrixFunctions::invert(double* m, int n) {
    const std::size_t un = static_cast<std::size_t>(n);
    const Array result = callOn("inv", m, n);
    // The element count is checked before copying, so m keeps its old contents when false is
    // returned.
    if (result == nullptr || ovaGetNumberOfElements(result.get()) != un * un) return false;
    std::copy(ovaGetPr(result.get()), ovaGetPr(result.get()) + un * un, m);
    return true;
}

}  // namespace iirp
