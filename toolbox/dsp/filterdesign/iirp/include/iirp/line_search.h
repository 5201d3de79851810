// The line search of both IIR optimisers: safeguarded quadratic interpolation
// while the decrease is insufficient (factor 0.1), extrapolation while the
// slope is still steep (the curvature factor), counted against an evaluation
// limit.  The optimisers differ only in the rule's numbers and in which
// parameters move: a search direction d is given for the free parameters
// (free[k] is the parameter index of component k), the others stay put.
#ifndef IIRP_LINE_SEARCH_H
#define IIRP_LINE_SEARCH_H

#include "iirp/lpnorm_design.h"

namespace iirp {

inline constexpr int kEvaluationLimit = 1000;

struct LineSearchRule {
    double curvature;      // accept once slope_t >= curvature * slope_lo
    double smallestAlpha;  // an interpolated step below this ends the search (0: never)
};

struct LineSearchResult {
    double ft;           // objective at the last trial point
    double triedAlpha;   // step length of the last trial point
    double alpha;        // final step length (differs from triedAlpha when the search ended after an interpolation)
};

// Searches along d from x (paramCount() values) with objective f and slope
// g.d at alpha 0, starting at alpha.  trial receives the last trial point;
// gradient (paramCount() values) is scratch.  evaluations counts objective
// and gradient evaluations and is checked against kEvaluationLimit.
LineSearchResult searchLine(DesignContext& design, int p, const LineSearchRule& rule, const double* x,
                            const int* free, int n, const double* d, double alpha, double f, double slope,
                            int& evaluations, double* trial, double* gradient);

// Sum of a[k] * b[k], k = 0..n-1, in order.
double dot(const double* a, const double* b, int n);

}  // namespace iirp

#endif
