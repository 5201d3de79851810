/*
 * Gives the Newton step its conditioning estimate, smallest eigenvalue and inverse through LAPACK,
 * reporting failure by return value; invertHessian turns a NaN or tiny rcond, or a false from
 * invert, into an exception. The matrices are symmetric, so row-major data passes to the
 * column-major routines untransposed. LAPACK overwrites its input, so the two queries work on
 * copies, while invert replaces the caller's matrix.
 */
#include "lapack_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

extern "C" {
// LAPACK, Fortran calling convention.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm, double* rcond,
             double* work, int* iwork, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info);
}

namespace iirp {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double LapackMatrixFunctions::eps() {
    return std::numeric_limits<double>::epsilon();
}

double LapackMatrixFunctions::rcond(const double* m, int n) {
    // With no free parameters, infinity passes the conditioning test, the NaN eigenvalue causes no
    // shift and invert succeeds, so invertHessian does not throw.
    if (n <= 0) return std::numeric_limits<double>::infinity();
    const std::size_t un = static_cast<std::size_t>(n);
    std::vector<double> lu(m, m + un * un);
    if (!std::all_of(lu.begin(), lu.end(), [](double v) { return std::isfinite(v); })) return kNaN;
    // The largest column sum, before the factors replace the matrix.
    double norm = 0;
    for (std::size_t j = 0; j < un; ++j) {
        double sum = 0;
        for (std::size_t i = 0; i < un; ++i)
            sum += std::fabs(lu[j * un + i]);
        norm = std::max(norm, sum);
    }
    std::vector<int> pivots(un), iwork(un);
    std::vector<double> work(4 * un);
    int info = 0;
    dgetrf_(&n, &n, lu.data(), &n, pivots.data(), &info);
    // An exactly zero pivot: dgecon is skipped, and 0 falls below eps. For diag(1, 4) the norm is
    // 4, the inverse's norm 1 and the result 0.25.
    if (info > 0) return 0.0;
    double result = 0;
    dgecon_("1", &n, lu.data(), &n, &norm, &result, work.data(), iwork.data(), &info);
    return info == 0 ? result : kNaN;
}

double LapackMatrixFunctions::smallestEigenvalue(const double* m, int n) {
    if (n <= 0) return kNaN;
    const std::size_t un = static_cast<std::size_t>(n);
    std::vector<double> a(m, m + un * un), values(un);
    int info = 0, lwork = -1;
    double room = 0;
    // With lwork = -1 dsyev only reports its preferred workspace size in room; the matrix stays
    // intact for the real call.
    dsyev_("N", "U", &n, a.data(), &n, values.data(), &room, &lwork, &info);
    lwork = std::max(1, static_cast<int>(room));
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsyev_("N", "U", &n, a.data(), &n, values.data(), work.data(), &lwork, &info);
    return info == 0 ? values[0] : kNaN;  // ascending
}

bool LapackMatrixFunctions::invert(double* m, int n) {
    if (n <= 0) return true;
    std::vector<int> pivots(static_cast<std::size_t>(n));
    int info = 0;
    dgetrf_(&n, &n, m, &n, pivots.data(), &info);
    // On failure m already holds partial LU factors, so the caller must not reuse it.
    if (info != 0) return false;
    int lwork = 64 * n;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgetri_(&n, m, &n, pivots.data(), work.data(), &lwork, &info);
    return info == 0;
}

}  // namespace iirp
