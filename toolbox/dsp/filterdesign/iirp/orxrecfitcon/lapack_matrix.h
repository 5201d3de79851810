// The Newton step's matrix functions straight from LAPACK, for callers of
// the optimiser that have no script host (the Python package).  They answer
// as the host's "rcond", "eig" and "inv" do on the symmetric Hessian.
#ifndef IIRP_LAPACK_MATRIX_H
#define IIRP_LAPACK_MATRIX_H

#include "newton.h"

namespace iirp {

class LapackMatrixFunctions final : public MatrixFunctions {
public:
    double eps() override;
    // 1-norm estimate from the LU factors (dgetrf, dgecon); 0 for an exactly
    // singular matrix, NaN when m holds a value that is not finite.
    double rcond(const double* m, int n) override;
    // dsyev on m, which must be symmetric; NaN when LAPACK fails.
    double smallestEigenvalue(const double* m, int n) override;
    // dgetrf and dgetri; false for an exactly singular matrix.
    bool invert(double* m, int n) override;
};

}  // namespace iirp

#endif
