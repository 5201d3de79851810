// Multiple exchange: a local search around every extremal, a search beyond
// the ends of every ripple group, and the iteration loop.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "remez/design.h"

namespace remez {

// Adds a point to the candidate list unless its grid point is already
// there; bits 0x01, 0x02, 0x04 stay with the list position.
void Design::append(int index, double value, std::int32_t flags) {
    if (candCount_ >= 2 * R_) throw DesignError("Signal:remez", "Too many maxima.  Due to numerical inaccuracy.");
    if (used_[index] != 0) return;
    used_[index] = 1;
    ExtremalRecord& r = candidate_[candCount_];
    r.index = index;
    r.value = value;
    r.flags = (current_[candCount_].flags & ~kExtBoundBits) | flags;
    r.omega = omega_[index];
    ++candCount_;
}

bool Design::qualifies(int index, int sign, PointError& error) {
    error = errorAt(index, sign);
    return error.value * sign > 0;
}

// Climbs from a qualifying point while the error keeps growing, staying
// within limit and, with group >= 0, visiting only that group's points;
// returns the top.  index ends one step before the first point that does
// not grow (the top itself when every point is visited), or at the last
// point reached.
PointError Design::climb(int& index, PointError top, int sign, int step, int limit, int group) {
    for (int k = index + step; step > 0 ? k <= limit : k >= limit; k += step) {
        if (group >= 0 && groupOf(k) != group) continue;
        const PointError e = errorAt(k, sign);
        if (!(e.value * sign > top.value * sign)) {
            index = k - step;
            return top;
        }
        index = k;
        top = e;
    }
    return top;
}

int Design::localSearch(int j, int s, int chg) {
    const int i0 = current_[j].index;
    const PointError r0 = errorAt(i0, s);
    // When no point between the records exceeds the ripple (see
    // withinRippleOffRecords) the scans below would visit every point up to
    // the neighbouring records and find nothing: the record stays, and
    // nothing has moved before it.
    if ((current_[j].flags & kExtFixed) || quietStamp_ == nodeStamp_) {
        append(i0, r0.value, r0.flags);
        return 0;
    }
    const int L = j == F_ ? 0 : 1 + std::max(current_[j - 1].index, candidate_[j - 1].index);
    // Positions past R-1 exist only when the initial shares over-fill the
    // list; they search up to the grid's end like the last position.
    const int H = j >= R_ - 1 ? G_ - 1 : current_[j + 1].index - 1;

    PointError e;
    if (i0 + 1 <= H && qualifies(i0 + 1, s, e)) {
        int top = i0 + 1;
        e = climb(top, e, s, +1, H);
        append(top, e.value, e.flags);
        return chg + 1;
    }
    if (i0 - 1 >= L) {
        for (int i = i0 - 1; i >= L; --i) {
            if (chg == 0) prefetch(i, -1, L);
            if (qualifies(i, s, e)) {
                int top = i;
                e = climb(top, e, s, -1, L);
                append(top, e.value, e.flags);
                return chg + 1;
            }
            if (chg > 0) {
                e = errorAt(i0, s);
                append(i0, e.value, e.flags);
                return chg;
            }
        }
    }
    if (chg > 0) {
        e = errorAt(i0, s);
        append(i0, e.value, e.flags);
        return chg + 1;
    }
    for (int i = i0 + 2; i <= H; ++i) {
        prefetch(i, +1, H);
        if (qualifies(i, s, e)) {
            int top = i;
            e = climb(top, e, s, +1, H);
            append(top, e.value, e.flags);
            return 1;
        }
    }
    e = errorAt(i0, s);
    append(i0, e.value, e.flags);
    return 0;
}

// Scans the points of group g from `from` towards `to` (step +1 or -1) for
// the first whose error times s exceeds ref, then climbs on from it over
// points of group g only or over every point (anyGroup).  Returns false
// when no point exceeds ref; else the top's grid index and error (its value
// times s) in index and top.
bool Design::scanAndClimb(int g, int from, int to, int step, int s, double ref, bool anyGroup, int& index,
                          PointError& top) {
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
        prefetch(i, step, to);
        if (groupOf(i) != g) continue;
        const PointError e = errorAt(i, s);
        if (!(e.value * s > ref)) continue;
        index = i;
        const PointError t = climb(index, e, s, step, to, anyGroup ? -1 : g);
        top = {t.value * s, t.flags};
        return true;
    }
    return false;
}

int Design::groupEndSearch(int g, int chg, double floor) {
    int jfirst = -1, jlast = -1;
    for (int p = F_; p < candCount_; ++p)
        if (groupOf(candidate_[p].index) == g) {
            if (jfirst < 0) jfirst = p;
            jlast = p;
        }
    if (jfirst < 0) return chg;

    int start = 0;
    for (int b = 0; b < B_; ++b)
        if (groupOf(bands_[b].first) == g) {
            start = bands_[b].first;
            break;
        }
    int A = G_;
    for (int p = F_; p < candCount_; ++p)
        if (groupOf(current_[p].index) == g) {
            A = current_[p].index - 1;
            break;
        }
    if (candidate_[jfirst].index < A) A = candidate_[jfirst].index - 1;
    A = std::min(A, G_ - 1);

    int endStart = -1;
    for (int b = B_ - 1; b >= 0; --b)
        if (groupOf(bands_[b].last) == g) {
            endStart = bands_[b].last;
            break;
        }
    const int Bnd = std::min(candidate_[jlast].index + 1, G_ - 1);

    bool found = false;
    int resultIndex = 0;
    PointError result;  // value already multiplied by its sign

    // Once the design has settled the excess of an end candidate is about
    // 0 and its sign says nothing; the sign of its error itself does.
    const bool settled = floor > 0;
    auto oppositeOf = [&](int index) {
        return signedError(index, evaluateAt(index)) >= 0 ? -1 : 1;
    };

    // Low side: an extremum of opposite sign before the group's first.
    const int sLow = settled ? oppositeOf(candidate_[jfirst].index) : delta_[g] >= 0 ? -1 : 1;
    const double refLow = std::max(1.0001 * std::fabs(candidate_[jlast].value), floor);
    found = scanAndClimb(g, start, A, +1, sLow, refLow, false, resultIndex, result);

    // High side: an extremum of opposite sign after the group's last; it
    // replaces a low-side result.
    if (endStart >= 0) {
        const int sHigh = settled ? oppositeOf(candidate_[jlast].index) : candidate_[jlast].value >= 0 ? -1 : 1;
        const double refHigh =
            std::max(1.0001 * std::max(std::fabs(candidate_[jfirst].value), found ? result.value : 0.0), floor);
        int highIndex = 0;
        PointError high;
        if (scanAndClimb(g, endStart, Bnd, -1, sHigh, refHigh, true, highIndex, high)) {
            found = true;
            resultIndex = highIndex;
            result = high;
        }
    }
    if (!found) return chg;

    // The new point replaces the group's far end: the list keeps its length
    // and order.  A point that is already a candidate changes nothing.
    const int before = candCount_;
    append(resultIndex, result.value, result.flags);
    if (candCount_ == before) return chg;
    ExtremalRecord added = candidate_[candCount_ - 1];
    auto place = [&](int to, const ExtremalRecord& from) {
        const std::int32_t positionBits = candidate_[to].flags & ~kExtBoundBits;
        candidate_[to] = from;
        candidate_[to].flags = positionBits | (from.flags & kExtBoundBits);
    };
    if (resultIndex < candidate_[jfirst].index) {
        for (int p = jlast; p > jfirst; --p) place(p, candidate_[p - 1]);
        place(jfirst, added);
    } else {
        for (int p = jfirst; p < jlast; ++p) place(p, candidate_[p + 1]);
        place(jlast, added);
    }
    return chg + 1;
}

int Design::exchange() {
    candCount_ = F_;
    for (int i = 0; i < G_; ++i) used_[i] = 0;

    const int g0 = groupOf(0);
    const double d0 = delta_[g0] != 0 ? delta_[g0] : deltaPrev_[g0];
    int s = d0 >= 0 ? 1 : -1;
    int chg = 0;
    // A fixed position restarts the running count the searches use; the
    // moves counted before it still count for the status, so that 0 keeps
    // meaning "no extremal moved".
    int restarted = 0;
    for (int b = 0; b < B_; ++b) {
        const BandRecord& band = bands_[b];
        for (int j = band.firstExt; j <= band.lastExt; ++j) {
            if (j == band.firstExt && b > 0 && candCount_ > 0) {
                const double here = delta_[groupOf(current_[band.firstExt].index)];
                const double last = delta_[groupOf(candidate_[candCount_ - 1].index)];
                if (here * last < 0) s = -s;
            }
            if (current_[j].flags & kExtFixed) restarted += chg;
            // Positions past R-1 (an over-filled initial list) take no part
            // in the solve: their moves are not the design's, and counting
            // them kept a settled design "moving" until the last exchange.
            const int counted = chg;
            chg = localSearch(j, s, chg);
            if (j >= R_) chg = counted;
            s = -s;
        }
    }

    bool grew = false;
    for (int g = 0; g < D_; ++g)
        if (std::fabs(delta_[g]) > 1.0001 * std::fabs(deltaPrev_[g])) grew = true;
    if (chg > 2 || grew)
        for (int g = 0; g < D_; ++g) chg = groupEndSearch(g, chg);
    if (chg + restarted == 0) {
        // Nothing moved, but the local searches see only the sign that
        // alternation expects: an end of a group can still hold an error of
        // the other sign beyond the ripple, and the ripple would then be
        // reported too small.  Such a point must beat the ripple clearly,
        // not by rounding, so that a finished design stays finished.
        for (int g = 0; g < D_; ++g)
            if (delta_[g] != 0) chg = groupEndSearch(g, chg, kEndExcess * std::fabs(delta_[g]));
    }

    ++iterations_;
    copyCandidatesToCurrent();

    // A shrinking ripple means the exchange went wrong, unless the ripple is
    // still at the rounding level of its solve: there it only wobbles.
    if (D_ == 1 && delta_[0] != 0 && std::fabs(deltaPrev_[0]) > 1.0001 * std::fabs(delta_[0]) &&
        std::fabs(deltaPrev_[0]) > kShrinkFloor * deltaNoise_)
        return kRippleShrank;
    for (int g = 0; g < D_; ++g)
        if (delta_[g] != 0) deltaPrev_[g] = delta_[g];
    return chg + restarted;
}

int Design::exchangeUntilSettled() {
    int status = kConverged;
    for (int it = 0; it < kMaxIterations; ++it) {
        status = solve();
        if (status < 0) break;
        status = exchange();
        if (status <= 0) break;
    }
    if (status == kConverged && !rippleHoldsOnGrid()) return kBeyondRipple;
    return status;
}

int Design::iterate() {
    if (scaledStartApplies()) {
        if (placeFromShorterDesign()) {
            const int status = exchangeUntilSettled();
            if (status == kConverged) return status;
        }
        // Back to the usual start; the exchanges spent still count.
        const int spentIterations = iterations_, spentEvaluations = evaluations_;
        for (int p = 0; p < 2 * R_; ++p) current_[p] = candidate_[p] = ExtremalRecord{};
        for (int g = 0; g < D_; ++g) delta_[g] = deltaPrev_[g] = 0;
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
    for (int g = 0; g < D_; ++g) delta_[g] = deltaPrev_[g] = 0;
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
    const bool wandering = evenStatus > 0 && std::fabs(delta_[0]) <= deltaNoise_ && R_ < kScaledStartExtremals;
    if (!wandering) return evenStatus;
    for (int g = 0; g < D_; ++g) delta_[g] = deltaPrev_[g] = 0;
    if (!spreadEvenlyInAngle()) return evenStatus;
    return exchangeUntilSettled();
}

// One ripple, several bands, no forced or coded points, no bounds and no
// order test: the classic problem, for which the even start is sound.
bool Design::evenRestartApplies() const {
    if (D_ != 1 || B_ < 2 || F_ != 0 || lower_ != nullptr || upper_ != nullptr || in_.minOrderTest) return false;
    for (int b = 0; b < B_; ++b)
        if (bands_[b].flags & (kBandSinglePoint | kBandLowerCoded | kBandUpperCoded)) return false;
    return true;
}

// A plain design (as for the even restart) long enough that its start
// lies far below the rounding level, on a grid without points of weight 0.
bool Design::scaledStartApplies() const {
    if (R_ < kScaledStartExtremals || !evenRestartApplies()) return false;
    for (int i = 0; i < G_; ++i)
        if (Wq_[i] == 0) return false;
    return true;
}

bool Design::rippleHoldsOnGrid() {
    if (lower_ != nullptr || upper_ != nullptr) return true;
    double size = 0;
    for (int k = 0; k < nodeCount_; ++k) size = std::max(size, std::fabs(nodeP_[k]));
    const double rounding = kTapRounding * std::numeric_limits<double>::epsilon() * N_ * size;
    // A ripple of exactly 0 claims an exact fit: P may then miss the
    // desired values by its rounding, and by no more.  (The searches see
    // nothing at all then, so a design stuck at 0 shows only here.)
    auto excess = [&](int i, double p) {
        const double ripple = std::fabs(delta_[group_[i]]);
        const double noise = rounding * std::fabs(Wq_[i]);
        const double allowed =
            kTapTolerance * ripple + (ripple > 0 ? std::min(noise, kTapRoundingCeiling * ripple) : noise);
        return std::fabs(signedError(i, p)) - ripple > allowed;
    };
    // The quotient's own rounding grows with the node count: with thousands
    // of nodes it can exceed the allowance where P keeps to the ripple (at
    // the ripple node, say).  Points it condemns are measured again in
    // extended precision, in batches that share the weights; the first that
    // still exceeds the ripple fails the design.
    constexpr std::size_t kBatch = 64;
    std::vector<int> batch;
    std::vector<long double> weights;  // made when first needed
    auto confirmed = [&] {
        if (weights.empty()) weights = extendedWeights();
        std::vector<long double> xs;
        for (int i : batch) xs.push_back(xGrid_[i]);
        const std::vector<long double> p = sampleExtended(xs, weights);
        for (std::size_t k = 0; k < batch.size(); ++k)
            if (excess(batch[k], static_cast<double>(p[k]))) return true;
        batch.clear();
        return false;
    };
    // Where withinRippleOffRecords held, only the records can exceed.
    const bool quiet = quietStamp_ == nodeStamp_;
    const int count = quiet ? solvedCount_ : G_;
    for (int n = 0; n < count; ++n) {
        const int i = quiet ? solvedIndex_[n] : n;
        if (single_[i] != 0) continue;
        // A cached value is trusted only to a share of the error; a point it
        // condemns is evaluated again from the quotient.
        if (pStamp_[i] == nodeStamp_ && !excess(i, pCache_[i])) continue;
        if (!excess(i, evaluateUncounted(i))) continue;
        batch.push_back(i);
        if (batch.size() == kBatch && confirmed()) return false;
    }
    return batch.empty() || !confirmed();
}

}  // namespace remez
