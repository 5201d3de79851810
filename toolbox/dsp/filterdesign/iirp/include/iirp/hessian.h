// Exact Hessian of the weighted p-norm over a set of free parameters, for the
// Newton optimiser of the constrained designer.
#ifndef IIRP_HESSIAN_H
#define IIRP_HESSIAN_H

#include "iirp/lpnorm_design.h"

namespace iirp {

// H (n by n, row-major, symmetric) = d2 pNorm(x, p) / (dx_free[k] dx_free[j]),
// the signs of the errors and their largest value held fixed.  Returns the
// largest error; when it is 0 or NaN, H is all 0 (nothing to scale by).
double pNormHessian(DesignContext& design, const double* x, int p, const int* free, int n, double* H);

}  // namespace iirp

#endif
