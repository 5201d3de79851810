// Host functions a module may run through orxCallOrvana: eps, rcond, eig
// and inv, computed with LAPACK.
#include "orvana/ova.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

extern "C" {
// LAPACK (Fortran calling convention: every argument by address).
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// Besides the matrix, dgecon_ needs the 1-norm of the matrix as it was before factoring, so
// callers must take anorm before factorLU overwrites the values.
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm, double* rcond,
             double* work, int* iwork, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr, double* wi,
            double* vl, const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork, int* info);
}

namespace {

// A square real matrix copied out of an argument, ready for LAPACK (which
// overwrites its input).
struct SquareMatrix {
    // An int because LAPACK takes its sizes as int; readSquare checks the range before narrowing.
    int n = 0;
    // Column-major, n * n values: row i of column j sits at j * n + i.
    std::vector<double> values;
};

// Accepts exactly one square double argument and copies it, so LAPACK can overwrite the copy while
// the caller's array stays as it was. On false, out is left untouched. A 0-by-0 matrix passes, so
// the functions below handle n == 0 themselves.
bool readSquare(int nrhs, ovaArray* prhs[], SquareMatrix& out)
{
    // The size limit keeps 64 * n, the workspace length in inverseOf, within an int: the largest n
    // allowed is 33554431, and 64 times that is 2147483584, just below 2147483647.
    if (nrhs != 1 || prhs == nullptr || !ovaIsDouble(prhs[0]) || ovaGetM(prhs[0]) != ovaGetN(prhs[0]) ||
        ovaGetN(prhs[0]) > static_cast<size_t>(std::numeric_limits<int>::max() / 64)) {
        return false;
    }
    out.n = static_cast<int>(ovaGetN(prhs[0]));
    const double* pr = ovaGetPr(prhs[0]);
    out.values.assign(pr, pr + ovaGetNumberOfElements(prhs[0]));
    return true;
}

bool allFinite(const SquareMatrix& a)
{
    for (double v : a.values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// Largest column sum of absolute values. For the rows [1 2] and [3 4], stored as 1, 3, 2, 4, the
// sums are 4 and 6, so the result is 6.
double oneNorm(const SquareMatrix& a)
{
    double best = 0.0;
    for (int j = 0; j < a.n; ++j) {
        double sum = 0.0;
        for (int i = 0; i < a.n; ++i) {
            // Widening j first makes the index arithmetic size_t; j * n as int could overflow for
            // large matrices.
            sum += std::fabs(a.values[static_cast<size_t>(j) * a.n + i]);
        }
        best = std::max(best, sum);
    }
    return best;
}

// LU factorisation in place; info > 0 means an exactly zero pivot.
int factorLU(SquareMatrix& a, std::vector<int>& pivots)
{
    // LAPACK requires a leading dimension of at least 1 even for an empty matrix, hence the lower
    // bound here and on lda.
    pivots.assign(static_cast<size_t>(std::max(a.n, 1)), 0);
    int info = 0;
    int lda = std::max(a.n, 1);
    dgetrf_(&a.n, &a.n, a.values.data(), &lda, pivots.data(), &info);
    return info;
}

// Reciprocal condition estimate in the 1-norm of an LU-factored matrix.
double conditionOfLU(const SquareMatrix& lu, double anorm)
{
    int lda = std::max(lu.n, 1);
    // dgecon_ requires 4 * n doubles and n ints of scratch space.
    std::vector<double> work(static_cast<size_t>(4 * std::max(lu.n, 1)));
    std::vector<int> iwork(static_cast<size_t>(std::max(lu.n, 1)));
    double rcond = 0.0;
    int info = 0;
    // The norm "1" must match the norm that oneNorm computed for anorm, or the ratio is
    // meaningless.
    dgecon_("1", &lu.n, lu.values.data(), &lda, &anorm, &rcond, work.data(), iwork.data(), &info);
    return info == 0 ? rcond : ovaGetNaN();
}

// Takes its matrix by value because factoring destroys it. Results run from 0 for a singular
// matrix up to 1 for a perfectly conditioned one, with Inf for an empty matrix and NaN for
// non-finite input.
ovaArray* rcondOf(SquareMatrix a)
{
    if (a.n == 0) {
        return ovaCreateDoubleScalar(ovaGetInf());
    }
    if (!allFinite(a)) {
        return ovaCreateDoubleScalar(ovaGetNaN());
    }
    double anorm = oneNorm(a);
    std::vector<int> pivots;
    // An exactly zero pivot means singular, so the answer is 0 without asking dgecon_ for an
    // estimate.
    if (factorLU(a, pivots) > 0) {
        return ovaCreateDoubleScalar(0.0);
    }
    return ovaCreateDoubleScalar(conditionOfLU(a, anorm));
}

// A singular matrix still yields a result, filled with Inf, plus a warning; a nearly singular one
// yields the computed inverse plus a warning. Neither case counts as a failure of the call.
ovaArray* inverseOf(SquareMatrix a)
{
    ovaArray* result = ovaCreateDoubleMatrix(static_cast<size_t>(a.n), static_cast<size_t>(a.n), ovaREAL);
    // Returning here also keeps n at 1 or more below, where &a.n doubles as the leading dimension.
    if (a.n == 0) {
        return result;
    }
    double* out = ovaGetPr(result);
    double anorm = oneNorm(a);
    std::vector<int> pivots;
    int info = factorLU(a, pivots);
    if (info > 0) {
        for (size_t i = 0; i < a.values.size(); ++i) {
            out[i] = ovaGetInf();
        }
        orxWarnMsgTxt("Matrix is singular to working precision.");
        return result;
    }
    // a already holds the LU factors here, so the test looks at those. With non-finite values the
    // estimate is skipped, and 1.0 keeps the warning below from firing.
    double rcond = allFinite(a) ? conditionOfLU(a, anorm) : 1.0;
    int lwork = 64 * a.n;
    std::vector<double> work(static_cast<size_t>(lwork));
    // Replaces the factors with the inverse in place, using the pivots from factorLU. The estimate
    // above needs the factors, so it has to come first.
    dgetri_(&a.n, a.values.data(), &a.n, pivots.data(), work.data(), &lwork, &info);
    std::memcpy(out, a.values.data(), a.values.size() * sizeof(double));
    // For a diagonal matrix of 1 and 1e-17 the estimate is about 1e-17, below eps at about
    // 2.2e-16, so the warning is given.
    if (rcond < ovaGetEps()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Matrix is close to singular or badly scaled. Results may be inaccurate. RCOND = %e.", rcond);
        orxWarnMsgTxt(text);
    }
    return result;
}

// Compares each pair across the diagonal once and exactly, with no tolerance: a difference in the
// last bit sends eigenvaluesOf down the general path.
bool isSymmetric(const SquareMatrix& a)
{
    for (int j = 0; j < a.n; ++j) {
        for (int i = j + 1; i < a.n; ++i) {
            if (a.values[static_cast<size_t>(j) * a.n + i] != a.values[static_cast<size_t>(i) * a.n + j]) {
                return false;
            }
        }
    }
    return true;
}

// Eigenvalues as a column: ascending for a symmetric matrix, otherwise the
// real parts in LAPACK's order.  nullptr when LAPACK fails to converge.
ovaArray* eigenvaluesOf(SquareMatrix a)
{
    if (a.n == 0) {
        return ovaCreateDoubleMatrix(0, 1, ovaREAL);
    }
    if (!allFinite(a)) {
        return nullptr;
    }
    std::vector<double> values(static_cast<size_t>(a.n));
    int info = 0;
    // A length of -1 asks LAPACK only for the best workspace size, which it returns in query; the
    // second call then does the work.
    int lwork = -1;
    double query = 0.0;
    if (isSymmetric(a)) {
        // "N" asks for eigenvalues without vectors, and "U" reads only the upper triangle, which
        // is enough because symmetry was checked exactly.
        dsyev_("N", "U", &a.n, a.values.data(), &a.n, values.data(), &query, &lwork, &info);
        lwork = static_cast<int>(query);
        std::vector<double> work(static_cast<size_t>(std::max(lwork, 1)));
        dsyev_("N", "U", &a.n, a.values.data(), &a.n, values.data(), work.data(), &lwork, &info);
    } else {
        // dgeev_ has to have somewhere to put the imaginary parts, but they are not returned. A
        // rotation with rows [0 -1] and [1 0] has eigenvalues i and -i, so the result is two
        // zeros.
        std::vector<double> imaginary(static_cast<size_t>(a.n));
        // Even when no vectors are wanted, LAPACK requires their leading dimensions to be at least
        // 1.
        int one = 1;
        double unused = 0.0;
        dgeev_("N", "N", &a.n, a.values.data(), &a.n, values.data(), imaginary.data(), &unused, &one, &unused, &one,
               &query, &lwork, &info);
        lwork = static_cast<int>(query);
        std::vector<double> work(static_cast<size_t>(std::max(lwork, 1)));
        dgeev_("N", "N", &a.n, a.values.data(), &a.n, values.data(), imaginary.data(), &unused, &one, &unused, &one,
               work.data(), &lwork, &info);
    }
    if (info != 0) {
        return nullptr;
    }
    ovaArray* result = ovaCreateDoubleMatrix(static_cast<size_t>(a.n), 1, ovaREAL);
    std::memcpy(ovaGetPr(result), values.data(), values.size() * sizeof(double));
    return result;
}

// Without an argument this is the spacing at 1.0. An argument that is not a double scalar gives
// nullptr, which orxCallOrvana turns into a failure status.
ovaArray* epsOf(int nrhs, ovaArray* prhs[])
{
    if (nrhs == 0) {
        return ovaCreateDoubleScalar(ovaGetEps());
    }
    if (nrhs != 1 || !ovaIsDouble(prhs[0]) || ovaGetNumberOfElements(prhs[0]) != 1) {
        return nullptr;
    }
    // Spacing from |x| to the next larger double.
    double x = std::fabs(ovaGetScalar(prhs[0]));
    if (!std::isfinite(x)) {
        return ovaCreateDoubleScalar(ovaGetNaN());
    }
    // For x = 4 the next double is 4 + 2^-50, so the result is 2^-50, four times the spacing at 1.
    // For x = 0 it is the smallest subnormal.
    return ovaCreateDoubleScalar(std::nextafter(x, ovaGetInf()) - x);
}

} // namespace

// Reports failure by a non-zero status and writes plhs[0] only on success. Even with nlhs == 0 the
// result is stored, so plhs must have room for one entry.
extern "C" int orxCallOrvana(int nlhs, ovaArray* plhs[], int nrhs, ovaArray* prhs[], const char* name)
{
    if (name == nullptr || plhs == nullptr || nlhs > 1 || nrhs < 0) {
        return 1;
    }
    std::string function = name;
    ovaArray* result = nullptr;
    SquareMatrix matrix;
    if (function == "eps") {
        result = epsOf(nrhs, prhs);
    } else if (function == "rcond" || function == "inv" || function == "eig") {
        if (!readSquare(nrhs, prhs, matrix)) {
            return 1;
        }
        result = function == "rcond" ? rcondOf(std::move(matrix))
                 : function == "inv" ? inverseOf(std::move(matrix))
                                     : eigenvaluesOf(std::move(matrix));
    }
    // Reached with nullptr for an unknown name, for arguments epsOf rejects, and for eigenvalues
    // that could not be computed.
    if (result == nullptr) {
        return 1;
    }
    plhs[0] = result;
    return 0;
}
