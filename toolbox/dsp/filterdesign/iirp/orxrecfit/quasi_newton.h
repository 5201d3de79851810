// Quasi-Newton minimisation of the p-norm error for one p: inverse-Hessian
// BFGS update with a safeguarded line search (sufficient decrease 0.1,
// curvature 0.6), at most kEvaluationLimit evaluations.
#ifndef IIRP_QUASI_NEWTON_H
#define IIRP_QUASI_NEWTON_H

#include <functional>

#include "iirp/line_search.h"
#include "iirp/lpnorm_design.h"

namespace iirp {

struct QuasiNewtonStats {
    int evaluations = 0;
    int iterations = 0;
    int hessianResets = 0;  // steps with s.y <= 0 that restarted H from the identity
};

// Called with every step s taken (n = paramCount() values).
using StepObserver = std::function<void(const double* step, int n)>;

// Minimises design.pNorm(x, p) from design.params(), updating them in place.
// Returns the final p-norm, or -1 when the evaluation limit was exceeded (the
// parameters reached are kept).
double quasiNewtonOptimize(DesignContext& design, int p, QuasiNewtonStats* stats = nullptr,
                           const StepObserver& onStep = {});

// Inverse-Hessian BFGS update of the n-by-n row-major H for step s and
// gradient change y, every term formed from H before the update:
// H + (q rho + 1) rho s s' - rho s (y' H) - rho (H y) s', rho = 1/(s.y),
// q = y' H y.  When s.y <= 0 H restarts from the identity and the result is
// false.  Hy and yH are scratch vectors of n values.
bool bfgsInverseUpdate(double* H, const double* s, const double* y, double* Hy, double* yH, int n);

}  // namespace iirp

#endif
