// The solve of one iteration: P's nodes and weights for the current set,
// the ripples, P's node values, and the fill of P over the grid; and the
// error measure the searches read.
#include <cmath>

#include "design_context.h"
#include "kernels.h"

namespace remez {

int DesignContext::solve() {
    interpolant_.build(extremals_, products_, cosineTerms_);
    ripple_.setEquations(extremals_, grid_);
    const int status = ripple_.groups == 1 ? ripple_.solveOneGroup(extremals_, grid_, products_, cosineTerms_)
                       : input_.fastSolve  ? ripple_.solveDividedDifferences(extremals_, grid_, cosineTerms_)
                                           : ripple_.solveElimination(extremals_, grid_, cosineTerms_);
    if (status != kConverged) return status;
    if (ripple_.worthRefining(extremals_.size) && refinementApplies()) ripple_.refine(extremals_, interpolant_);
    ripple_.setNodeValues(extremals_, grid_, interpolant_);

    // An infinite ripple (a desired value or bound near the top of the
    // double range) would pass every check it is the measure of.
    for (int g = 0; g < ripple_.groups; ++g)
        if (!std::isfinite(ripple_.delta[g])) return kNaNRipple;
    if (input_.minOrderTest && std::fabs(ripple_.delta[0]) > 1.1) return kOrderTooLow;
    fill_.fill(grid_, interpolant_, ripple_, extremals_, bands_.data(), bandCount_);
    return kConverged;
}

// One group, every record an equation of the ripple (no forced points,
// single-frequency bands or bounds).
bool DesignContext::refinementApplies() const {
    if (extremals_.forcedCount != 0 || grid_.lower != nullptr || grid_.upper != nullptr) return false;
    for (int b = 0; b < bandCount_; ++b)
        if (bands_[b].flags & kBandSinglePoint) return false;
    return true;
}

// P at grid point i when the fill does not hold it, kept there.
double DesignContext::evaluateAndCache(int gridIndex) {
    const double p = interpolant_.atGridPoint(grid_, gridIndex);
    fill_.value[gridIndex] = p;
    fill_.valueVersion[gridIndex] = interpolant_.version;
    return p;
}

PointError DesignContext::errorFromP(int gridIndex) {
    const int i = gridIndex;
    const double p = evaluateAt(i);
    const double d = ripple_.delta[grid_.group[i]];
    PointError result;
    if (d != 0) result.value = kernels::beyondRipple(grid_.signedError(i, p), std::fabs(d));
    // A point already resting on a bound at the position being filled keeps
    // its bound flag; otherwise a violated bound wins when it is larger.
    const bool slotValid = extremals_.candidateCount < 2 * extremals_.size;
    const ExtremalRecord* slot = slotValid ? &extremals_.current[extremals_.candidateCount] : nullptr;
    if (grid_.lower != nullptr) {
        if (slot && slot->index == i && (slot->flags & kExtOnLower)) {
            result.flags = kExtOnLower;
        } else if (grid_.lower[i] >= p) {
            const double t = (grid_.lower[i] - p) * grid_.sign[i];
            if (std::fabs(t) >= std::fabs(result.value)) {
                result.value = t;
                result.flags = kExtOnLower;
            }
        }
    }
    if (grid_.upper != nullptr) {
        if (slot && slot->index == i && (slot->flags & kExtOnUpper)) {
            result.flags = kExtOnUpper;
        } else if (p >= grid_.upper[i]) {
            const double t = -(p - grid_.upper[i]) * grid_.sign[i];
            if (std::fabs(t) >= std::fabs(result.value)) {
                result.value = t;
                result.flags = kExtOnUpper;
            }
        }
    }
    return result;
}

}  // namespace remez
