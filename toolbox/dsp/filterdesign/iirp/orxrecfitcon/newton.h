// Bound-constrained Newton minimisation of the p-norm error for one p: exact
// Hessian over the free parameters, an active set of simple bounds with
// release marks, a step limit that keeps the iterate feasible, and the shared
// line search (curvature 0.7, smallest step 1e-12).
#ifndef IIRP_NEWTON_H
#define IIRP_NEWTON_H

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "iirp/line_search.h"
#include "iirp/lpnorm_design.h"

namespace iirp {

// Bounds and active-set state of one parameter (entry 0 is the gain).
struct BoundEntry {
    std::uint8_t hasLower, hasUpper;
    std::uint8_t fixed;  // held at a bound, not in the free vector
    std::uint8_t lowerActive, upperActive;
    double lower, upper;
    double releaseMark;  // objective when the parameter was last released
};

// Matrix functions of the host that the Newton step needs (symmetric n by n,
// row-major; the same in column-major order).
class MatrixFunctions {
public:
    virtual ~MatrixFunctions() = default;
    // Machine epsilon for the conditioning test.
    virtual double eps() = 0;
    // Reciprocal condition estimate; NaN when it cannot be had.
    virtual double rcond(const double* m, int n) = 0;
    // Smallest eigenvalue; NaN when it cannot be had.
    virtual double smallestEigenvalue(const double* m, int n) = 0;
    // Inverts m in place; false when it cannot.
    virtual bool invert(double* m, int n) = 0;
};

// Raised (as an exception the module turns into a script error) when the
// Hessian is too poorly conditioned to invert.
struct PoorlyConditionedHessian : std::runtime_error {
    PoorlyConditionedHessian();
};
inline constexpr const char* kNewtonErrorId = "dsp:newton:OrxErr";

// Initial bounds: none on the gain; numerator parameters within
// +-0.9999999; denominator real roots and radii within +-maxRadius, cosines
// of denominator pairs within +-0.999999.
void setInitialBounds(const DesignContext& design, double maxRadius, BoundEntry* bounds);

// Active-set update with v = -gradient (modified in place): parameters
// beyond a bound are moved onto it, active bounds whose gradient points
// inward are released when the last decrease fPrev - fNew exceeds
// releaseMark - fPrev.  Fills free[] with the free parameter indices and
// returns their count.
int updateActiveSet(BoundEntry* bounds, double* v, double* x, int count, double fNew, double fPrev, int* free);

// Reciprocal condition of H with rows and columns scaled by powers of two
// near 1/sqrt|H_ii|, so that parameters of very different size (a gain of
// 1e-6 beside radii near 1) do not count as ill-conditioning.
double scaledRcond(const double* H, int n, MatrixFunctions& host, WorkMemory& memory);

// Makes H (n by n, symmetric) positive definite if needed and inverts it:
// a scaled rcond below eps or NaN throws PoorlyConditionedHessian; a negative
// smallest eigenvalue lambda shifts the diagonal by -1.0111 lambda.
void invertHessian(double* H, int n, MatrixFunctions& host, WorkMemory& memory);

struct NewtonStats {
    int evaluations = 0;
    int iterations = 0;  // steps that moved the iterate
};

// Called after every step with the whole parameter vector.
using IterateObserver = std::function<void(const double* x, int count)>;

// Minimises design.pNorm(x, p) from design.params() within bounds, updating
// both in place.  A free parameter on a bound that the Newton direction
// points beyond joins the active set before a step is tried, so no step has
// length zero; the stop rule reads the decrease at the point taken.  Returns
// the final p-norm, or -1 when more than kEvaluationLimit evaluations were
// needed (the parameters reached are kept).
double newtonOptimize(DesignContext& design, int p, BoundEntry* bounds, MatrixFunctions& host,
                      NewtonStats* stats = nullptr, const IterateObserver& onStep = {});

}  // namespace iirp

#endif
