/*
 * Searches along d for a step that lowers the p-norm enough and flattens its slope. A step that is
 * too long is shortened by a quadratic fit, one that is still steep is lengthened by a secant
 * step, and alphaLo and alphaMax bracket the result. The gradient is computed just for steps that
 * pass the decrease test.
 */
#include "iirp/line_search.h"

#include <algorithm>
#include <cmath>

namespace iirp {

double dot(const double* a, const double* b, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

LineSearchResult searchLine(DesignContext& design, int p, const LineSearchRule& rule, const double* x,
                            const int* free, int n, const double* d, double alpha, double f, double slope,
                            int& evaluations, double* trial, double* gradient) {
    std::copy(x, x + design.paramCount(), trial);
    double alphaLo = 0.0, alphaMax = 1e99, fLo = f, slopeLo = slope;
    LineSearchResult result{f, alpha, alpha};
    // The limit is tested between passes and a pass can add two evaluations, so the count may end
    // up to two above it.
    while (evaluations <= kEvaluationLimit) {
        for (int k = 0; k < n; ++k) trial[free[k]] = x[free[k]] + alpha * d[k];
        result.triedAlpha = alpha;
        result.ft = design.pNorm(trial, p);
        ++evaluations;
        if (result.ft > fLo + 0.1 * (alpha - alphaLo) * slopeLo && std::fabs(fLo - result.ft) > 1e-10) {
            alphaMax = std::min(alphaMax, alpha);
            const double span = alpha - alphaLo;
            // Minimum of the parabola through fLo, slopeLo and ft: 1, -1 and 1.5 over a span of 1
            // give 1/3. The clamps below keep it a tenth of the bracket away from both ends.
            alpha = alphaLo + 0.5 * span * span * slopeLo / (span * slopeLo + (fLo - result.ft));
            alpha = std::max(alpha, alphaLo + 0.1 * (alphaMax - alphaLo));
            alpha = std::min(alpha, alphaMax - 0.1 * (alphaMax - alphaLo));
            if (alpha < rule.smallestAlpha) break;
            continue;
        }
        design.pNorm(trial, p, gradient);
        ++evaluations;
        double slopeT = 0.0;
        for (int k = 0; k < n; ++k) slopeT += gradient[free[k]] * d[k];
        if (slopeT < rule.curvature * slopeLo && std::fabs(fLo - result.ft) > 1e-10) {
            // Extrapolates the slope to zero: slopes -1 and -0.5 over a step of 1 add another 1.
            // If the slope did not flatten, the step doubles instead.
            const double t = (alpha - alphaLo) * slopeT / (slopeLo - slopeT);
            double alphaNew = t > 0.0 ? alpha + t : 2.0 * alpha;
            alphaNew = std::min(alphaNew, alpha + 0.75 * (alphaMax - alpha));
            alphaLo = alpha;
            fLo = result.ft;
            slopeLo = slopeT;
            alpha = alphaNew;
            continue;
        }
        break;
    }
    // After a break on smallestAlpha this is the shortened step, while triedAlpha, ft and trial
    // still describe the last point evaluated.
    result.alpha = alpha;
    return result;
}

}  // namespace iirp
