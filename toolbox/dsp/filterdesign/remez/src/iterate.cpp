// The iteration loop of a design and its restarts from other starts, and
// the check of the whole grid that a converged design must pass.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "design_context.h"
#include "taps.h"

namespace remez {

int DesignContext::exchangeUntilSettled() {
    int status = kConverged;
    for (int it = 0; it < Design::kMaxIterations; ++it) {
        if (input_.cancelRequested != nullptr && input_.cancelRequested(input_.cancelContext)) throw DesignCancelled();
        status = solve();
        if (status < 0) break;
        status = exchange();
        if (status <= 0) break;
    }
    if (status == kConverged && !rippleHoldsOnGrid()) return kBeyondRipple;
    return status;
}

int DesignContext::iterate() {
    if (scaledStartApplies()) {
        if (placeFromShorterDesign()) {
            const int status = exchangeUntilSettled();
            if (status == kConverged) return status;
        }
        // Back to the usual start; the exchanges spent still count.
        const int spentIterations = iterations_, spentEvaluations = evaluations_;
        extremals_.clearFrom(0);
        ripple_.clear();
        const int placed = initialPlacement();
        iterations_ += spentIterations;
        evaluations_ += spentEvaluations;
        if (placed != kConverged) return placed;
    }
    const int status = exchangeUntilSettled();
    const bool stuck = status > 0 || status == kRippleShrank || status == kBeyondRipple;
    if (!stuck || !evenRestartApplies()) return status;
    // The shares of the bands can start the exchange where it cannot
    // recover (a band left without the extremals its ripple needs, a first
    // ripple far from the optimum).  A plain design then starts once more
    // from points spread evenly over the whole grid, as the classic program
    // does, and lets the exchange move them between the bands.
    ripple_.clear();
    spreadEvenly();
    const int evenStatus = exchangeUntilSettled();
    // Both starts spread the points evenly in frequency.  Where the bands
    // sit unevenly in x = cos(w), one band can get far more points than the
    // optimum gives it; the interpolant then fits that band to the rounding
    // level, every ripple stays rounding noise, and the exchange wanders
    // there without climbing.  Such a run starts once more from points
    // spread as the optimum's extremals are, roughly: evenly in the angle
    // of x over the grid's x range, counted within the bands.  (Long
    // designs have had the start from a shorter design; where that and both
    // spreads fail, their optimum itself lies at the rounding level.)
    const bool wandering =
        evenStatus > 0 && std::fabs(ripple_.delta[0]) <= ripple_.noise && extremals_.size < kScaledStartExtremals;
    if (!wandering) return evenStatus;
    ripple_.clear();
    if (!spreadEvenlyInAngle()) return evenStatus;
    return exchangeUntilSettled();
}

// One ripple, several bands, no coded edges (so forced points only at
// single frequencies), no bounds and no order test: the classic problem,
// for which the even start is sound, with room for two spread points.
bool DesignContext::evenRestartApplies() const {
    if (ripple_.groups != 1 || bandCount_ < 2 || grid_.lower != nullptr || grid_.upper != nullptr ||
        input_.minOrderTest || extremals_.size - extremals_.forcedCount < 2)
        return false;
    for (int b = 0; b < bandCount_; ++b)
        if (bands_[b].flags & (kBandLowerCoded | kBandUpperCoded)) return false;
    return true;
}

// A plain design (as for the even restart, without forced points) long
// enough that its start lies far below the rounding level, on a grid
// without points of weight 0.
bool DesignContext::scaledStartApplies() const {
    if (extremals_.size < kScaledStartExtremals || extremals_.forcedCount != 0 || !evenRestartApplies())
        return false;
    for (int i = 0; i < grid_.points; ++i)
        if (grid_.weight[i] == 0) return false;
    return true;
}

bool DesignContext::rippleHoldsOnGrid() {
    // A forced point is a node of P and meets its target exactly; P may
    // miss it by its rounding alone (a forced ripple node, taken from the
    // quotient).  A design that left them out (one band spreads its points
    // over the whole grid) holds none.
    if (forcedDropped_) return false;
    double size = 0;
    for (int k = 0; k < interpolant_.count; ++k)
        size = std::max(size, std::fabs(interpolant_.value[k]));
    const double rounding = Taps::kRoundingUnits * std::numeric_limits<double>::epsilon() * filterLength_ * size;
    for (int f = 0; f < extremals_.forcedCount; ++f) {
        const int i = extremals_.current[f].index;
        const double miss = std::fabs(grid_.signedError(i, interpolant_.atGridPoint(grid_, i)));
        if (!(miss <= rounding * std::fabs(grid_.weight[i]))) return false;
    }
    if (grid_.lower != nullptr || grid_.upper != nullptr) return true;
    // A ripple of exactly 0 claims an exact fit: P may then miss the
    // desired values by its rounding, and by no more.  (The searches see
    // nothing at all then, so a design stuck at 0 shows only here.)
    auto excess = [&](int i, double p) {
        const double ripple = std::fabs(ripple_.delta[grid_.group[i]]);
        const double noise = rounding * std::fabs(grid_.weight[i]);
        const double allowed =
            Design::kTapTolerance * ripple + (ripple > 0 ? std::min(noise, Taps::kRoundingCeiling * ripple) : noise);
        return std::fabs(grid_.signedError(i, p)) - ripple > allowed;
    };
    // The quotient's own rounding grows with the node count: with thousands
    // of nodes it can exceed the allowance where P keeps to the ripple (at
    // the ripple node, say).  Points it condemns are measured again in
    // extended precision, in batches that share the weights; the first that
    // still exceeds the ripple fails the design.
    constexpr std::size_t kBatch = 64;
    std::vector<int> batch;
    std::vector<Extended> weights;  // made when first needed
    auto confirmed = [&] {
        if (weights.empty()) weights = interpolant_.extendedWeights();
        std::vector<Extended> xs;
        for (int i : batch)
            xs.push_back(grid_.x[i]);
        const std::vector<Extended> p = interpolant_.firstForm(weights, 0, xs);
        for (std::size_t k = 0; k < batch.size(); ++k)
            if (excess(batch[k], static_cast<double>(p[k]))) return true;
        batch.clear();
        return false;
    };
    // Where withinRippleOffRecords held, only the records can exceed.
    const bool quiet = fill_.quietVersion == interpolant_.version;
    const int count = quiet ? ripple_.recordCount : grid_.points;
    for (int n = 0; n < count; ++n) {
        const int i = quiet ? ripple_.recordIndex[n] : n;
        if (grid_.singlePoint[i] != 0) continue;
        // A cached value is trusted only to a share of the error; a point it
        // condemns is evaluated again from the quotient.
        if (fill_.valueVersion[i] == interpolant_.version && !excess(i, fill_.value[i])) continue;
        if (!excess(i, interpolant_.atGridPoint(grid_, i))) continue;
        batch.push_back(i);
        if (batch.size() == kBatch && confirmed()) return false;
    }
    return batch.empty() || !confirmed();
}

// Long designs: the shares of the bands, and the even spread as well, give
// a first ripple far below the rounding level (10^-24 and less for 4001
// taps), and the exchange wanders there for dozens of steps.  The optimum
// of a design of about half the length on every second grid point is a far
// better start (reference scaling, after S.-I. Filip, "A robust and
// scalable implementation of the Parks-McClellan algorithm for designing
// FIR filters", ACM TOMS 43, 2016): each band keeps its share of the
// shorter design's extremals, scaled to R, at the same relative places.
// False, with nothing placed, when the shorter design does not converge.
bool DesignContext::placeFromShorterDesign() {
    std::vector<int> map;  // grid index of every point of the sub-grid
    for (int b = 0; b < bandCount_; ++b) {
        const BandRecord& band = bands_[b];
        if (!map.empty() && band.first <= map.back()) return false;
        for (int i = band.first; i <= band.last; i += 2)
            map.push_back(i);
        if (map.back() != band.last) map.push_back(band.last);
    }
    const std::size_t count = map.size();
    std::vector<double> freq(count), desired(count), weight(count), group(count, 1.0);
    for (std::size_t k = 0; k < count; ++k) {
        freq[k] = input_.gridFreq[map[k]];
        desired[k] = input_.gridDesired[map[k]];
        weight[k] = input_.gridWeight[map[k]];
    }
    DesignInput sub = input_;
    sub.filterLength = filterLength_ / 2 + ((filterLength_ / 2) % 2 != filterLength_ % 2 ? 1 : 0);  // same type
    sub.rippleGroups = 1;
    sub.gridCount = count;
    sub.gridFreq = freq.data();
    sub.gridDesired = desired.data();
    sub.gridWeight = weight.data();
    sub.gridGroup = group.data();
    DesignContext shorter(memory_, sub);
    int status = kConverged;
    try {
        shorter.setup();
        status = shorter.initialPlacement();
        if (status == kConverged) status = shorter.iterate();
    } catch (const DesignError&) {
        status = kNaNRipple;  // the shorter design's trouble is not this one's
    }
    iterations_ += shorter.iterations();
    evaluations_ += shorter.evaluations();
    if (status != kConverged) return false;

    // The shorter design's extremals in each band, as indices of this grid.
    const int few = shorter.extremalCount();
    std::vector<std::vector<int>> inBand(bandCount_);
    for (int p = 0; p < few; ++p) {
        const int i = map[shorter.extremals().current[p].index];
        for (int b = 0; b < bandCount_; ++b)
            if (i >= bands_[b].first && i <= bands_[b].last) {
                inBand[b].push_back(i);
                break;
            }
    }
    // Counts scaled to R by largest remainders.
    std::vector<int> share(bandCount_);
    std::vector<double> rest(bandCount_);
    int placed = 0;
    for (int b = 0; b < bandCount_; ++b) {
        const double exact = double(inBand[b].size()) * extremals_.size / few;
        share[b] = static_cast<int>(exact);
        rest[b] = exact - share[b];
        placed += share[b];
    }
    for (; placed < extremals_.size; ++placed) {
        int best = 0;
        for (int b = 1; b < bandCount_; ++b)
            if (rest[b] > rest[best]) best = b;
        ++share[best];
        rest[best] = -1;
    }
    std::vector<int> indices;
    for (int b = 0; b < bandCount_; ++b) {
        const std::vector<int>& q = inBand[b];
        const int k = share[b], have = static_cast<int>(q.size());
        if (k > 0 && have == 0) return false;
        for (int n = 0; n < k; ++n) {
            double at;
            if (have == 1)
                at = bands_[b].first + (n + 1.0) * (bands_[b].last - bands_[b].first) / (k + 1);
            else if (k == 1)
                at = q[have / 2];
            else {
                const double u = double(n) * (have - 1) / (k - 1);
                const int j = std::min(static_cast<int>(u), have - 2);
                at = q[j] + (u - j) * (q[j + 1] - q[j]);
            }
            int index = static_cast<int>(std::lround(at));
            if (!indices.empty() && index <= indices.back()) index = indices.back() + 1;
            if (index >= grid_.points) return false;
            indices.push_back(index);
        }
    }
    if (static_cast<int>(indices.size()) != extremals_.size) return false;
    for (int p = 0; p < extremals_.size; ++p)
        extremals_.place(p, grid_.record(indices[p]));
    extremals_.clearFrom(extremals_.size);
    finishSpread();
    return true;
}

}  // namespace remez
