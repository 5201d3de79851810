// The Newton step's matrix functions from the script host ("eps", "rcond",
// "eig", "inv" through orxCallOrvana; LAPACK underneath).
#ifndef IIRP_HOST_MATRIX_H
#define IIRP_HOST_MATRIX_H

#include "newton.h"

namespace iirp {

class HostMatrixFunctions final : public MatrixFunctions {
public:
    // Fetches eps from the host once; 3e-16 when the host call fails.
    HostMatrixFunctions();
    double eps() override { return eps_; }
    double rcond(const double* m, int n) override;
    double smallestEigenvalue(const double* m, int n) override;
    bool invert(double* m, int n) override;

private:
    double eps_;
};

}  // namespace iirp

#endif
