// The initial extremal set: spread over one band, or shared out among
// several bands in proportion to their width (widened by their weight
// figure); and the spreads over the whole grid that restarts begin from.
#include <algorithm>
#include <cmath>
#include <vector>

#include "design_context.h"

namespace remez {

// Appends a placed point to the candidate list; false when the grid point is
// already taken or the list is full.
bool DesignContext::appendPlaced(int index, double omega, std::int32_t flags, int& position) {
    if (index < 0 || index >= grid_.points || extremals_.listed[index] != 0 || position >= 2 * extremals_.size)
        return false;
    extremals_.listed[index] = 1;
    ExtremalRecord& r = extremals_.candidates[position++];
    r.index = index;
    r.value = 0;
    r.flags = flags;
    r.omega = omega;
    return true;
}

// Grid points of non-zero weight in [first, last].
int DesignContext::weightedCount(int first, int last) const {
    int weighted = 0;
    for (int i = first; i <= last; ++i)
        weighted += grid_.weight[i] != 0 ? 1 : 0;
    return weighted;
}

// k points equally spaced strictly inside [first, last], counted over the
// range's points of non-zero weight: a grid point of weight 0 cannot be an
// extremal (its equation holds for any ripple, and its row divides by the
// weight).  Where every weight is non-zero that is the spacing over the
// indices themselves.
void DesignContext::placeSpaced(int first, int last, int k, int& position, bool& failed) {
    const int weighted = weightedCount(first, last);
    const double step = double(weighted - 1) / (k + 1);
    if (weighted == last - first + 1) {
        // Every weight non-zero: the j-th target is the point at that offset.
        int previous = -1;
        for (int j = 1; j <= k && !failed; ++j) {
            const int offset = static_cast<int>(std::trunc(j * step + 0.5));
            // Two targets on one point fail, as a point placed twice does,
            // and so does a target beyond the range.
            failed = offset == previous || offset > last - first ||
                     !appendPlaced(first + offset, grid_.omega[first + offset], 0, position);
            previous = offset;
        }
        return;
    }
    int j = 1, seen = -1;
    for (int i = first; i <= last && j <= k && !failed; ++i) {
        if (grid_.weight[i] == 0) continue;
        ++seen;
        // Two targets on one point fail, as a point placed twice does.
        for (; j <= k && !failed && static_cast<int>(std::trunc(j * step + 0.5)) == seen; ++j)
            if (!appendPlaced(i, grid_.omega[i], 0, position)) failed = true;
    }
    if (j <= k) failed = true;
}

// The grid point of non-zero weight nearest to index within [lo, hi]
// (index itself unless its weight is 0); -1 when the range has none.
int DesignContext::nearestWeighted(int index, int lo, int hi) const {
    if (index >= 0 && index < grid_.points && grid_.weight[index] != 0) return index;
    for (int d = 1; index - d >= lo || index + d <= hi; ++d) {
        if (index + d <= hi && index + d >= lo && grid_.weight[index + d] != 0) return index + d;
        if (index - d >= lo && index - d <= hi && grid_.weight[index - d] != 0) return index - d;
    }
    return -1;
}

// A grid point a spread may take: of non-zero weight (see placeSpaced) and
// not a forced single frequency.
bool DesignContext::spreadable(int index) const {
    return grid_.weight[index] != 0 && grid_.singlePoint[index] == 0;
}

// R points evenly spread over the grid's points of non-zero weight (see
// placeSpaced), the ripple node in the middle of the list: the classic
// program's start.  The forced points keep their positions before the
// spread ones.  Positions past R-1 (left by an over-filled list) are
// cleared, and each band searches the positions that start inside it; a
// band that none starts in searches none.
void DesignContext::spreadEvenly() {
    extremals_.clearFrom(extremals_.size);
    const int forced = extremals_.forcedCount, spread = extremals_.size - forced;
    int weighted = 0;
    for (int i = 0; i < grid_.points; ++i)
        weighted += spreadable(i) ? 1 : 0;
    int index = -1, seen = -1;  // the seen-th spreadable point is at index
    double dmin = 0, dmax = 0;
    for (int k = 0; k < spread; ++k) {
        const int target = static_cast<int>(std::trunc(double(weighted - 1) * k / (spread - 1)));
        while (seen < target && index < grid_.points - 1)
            if (spreadable(++index)) ++seen;
        extremals_.place(forced + k, grid_.record(index));
        dmin = k == 0 ? grid_.target[index] : std::min(dmin, grid_.target[index]);
        dmax = k == 0 ? grid_.target[index] : std::max(dmax, grid_.target[index]);
    }
    if (dmin == dmax && grid_.points > 1) {
        // A flat target over the spread points would make the first
        // solve degenerate: move one point onto a different target.
        int p = forced + 1;
        for (int n = 1; n < grid_.points; ++n) {
            if (p < extremals_.size - 1 && grid_.omega[n] > extremals_.candidates[p].omega) ++p;
            if (grid_.target[n] != dmin && spreadable(n)) {
                extremals_.place(p, grid_.record(n));
                break;
            }
        }
    }
    finishSpread();
}

// R points evenly spaced in the angle arccos y of the grid's mapped variable
// y (its x range onto [-1, 1]), with the angles that fall between the bands
// left out: the Chebyshev points of the grid's range, shared among the bands
// by their angle.  Each point goes to the spreadable grid point nearest in
// that cumulative angle, and then apart from its neighbours so that every
// point has its own grid point; the forced points keep their positions
// before them.  False, with nothing placed, when the grid has too few
// spreadable points.
bool DesignContext::spreadEvenlyInAngle() {
    const int forced = extremals_.forcedCount, spread = extremals_.size - forced;
    std::vector<int> weighted;
    for (int i = 0; i < grid_.points; ++i)
        if (spreadable(i)) weighted.push_back(i);
    const int count = static_cast<int>(weighted.size());
    if (count < spread) return false;
    // The angle of every weighted point (it grows with the grid index, as
    // x falls), summed over steps within a band only.
    auto angle = [&](int i) { return std::acos(std::clamp(grid_.y[i], -1.0, 1.0)); };
    std::vector<double> u(count, 0.0);
    int band = 0, previousBand = 0;
    double previousAngle = 0;
    for (int k = 0; k < count; ++k) {
        while (band < bandCount_ - 1 && weighted[k] > bands_[band].last)
            ++band;
        const double here = angle(weighted[k]);
        if (k > 0) u[k] = u[k - 1] + (band == previousBand ? here - previousAngle : 0);
        previousBand = band;
        previousAngle = here;
    }
    // Point k at the (k + 1/2)-th of the equal shares of the summed angle.
    std::vector<int> at(spread);
    for (int k = 0; k < spread; ++k) {
        const double t = (k + 0.5) / spread * u[count - 1];
        int nearest = static_cast<int>(std::lower_bound(u.begin(), u.end(), t) - u.begin());
        if (nearest == count || (nearest > 0 && t - u[nearest - 1] < u[nearest] - t)) --nearest;
        at[k] = nearest;
    }
    for (int k = 1; k < spread; ++k)
        at[k] = std::max(at[k], at[k - 1] + 1);
    at[spread - 1] = std::min(at[spread - 1], count - 1);
    for (int k = spread - 2; k >= 0; --k)
        at[k] = std::min(at[k], at[k + 1] - 1);
    for (int p = forced; p < extremals_.size; ++p)
        extremals_.place(p, grid_.record(weighted[at[p - forced]]));
    extremals_.clearFrom(extremals_.size);
    finishSpread();
    return true;
}

// The ripple node in the middle of a spread list (past the forced points),
// and the band ranges: each band searches the positions that start inside
// it; a band that none starts in searches none.
void DesignContext::finishSpread() {
    const int forced = extremals_.forcedCount;
    const int node = std::max(extremals_.size / 2, forced);
    extremals_.current[node].flags = extremals_.candidates[node].flags = kExtRippleNode;
    int b = 0;
    bands_[0].firstExtremal = forced;
    for (int p = forced; p < extremals_.size; ++p) {
        while (b < bandCount_ - 1 && extremals_.current[p].index > bands_[b].last) {
            bands_[b].lastExtremal = p - 1;
            bands_[++b].firstExtremal = p;
        }
    }
    bands_[b].lastExtremal = extremals_.size - 1;
    while (++b < bandCount_) {
        bands_[b].firstExtremal = extremals_.size;
        bands_[b].lastExtremal = extremals_.size - 1;
    }
}

int DesignContext::initialPlacement() {
    iterations_ = 0;
    evaluations_ = 0;
    bands_[0].flags |= kBandOuter;
    bands_[bandCount_ - 1].flags |= kBandOuter;

    if (bandCount_ == 1) {
        // One band: one ripple, R = M + 1 points spread evenly over the
        // grid.  Every grid point joins that one ripple group, so a merged
        // call with several groups designs (and reports) one ripple that
        // the taps really have.  The spread overwrites positions 0..R-1, so
        // forced points of setup are dropped (F = 0) rather than left as
        // unsearched stale positions; the design then cannot claim them
        // (rippleHoldsOnGrid).
        ripple_.groups = 1;
        extremals_.size = cosineTerms_ + 1;
        forcedDropped_ = extremals_.forcedCount != 0;
        extremals_.forcedCount = 0;
        for (int i = 0; i < grid_.points; ++i)
            grid_.group[i] = 0;
        bands_[0].count = extremals_.size;
        spreadEvenly();
        return kConverged;
    }

    // Share of each band: its width, widened by log10 of its weight figure.
    double wmin = 1e30;
    for (int b = 0; b < bandCount_; ++b)
        wmin = std::min(wmin, bands_[b].bandWeight);
    double total = 0;
    auto length = [&](int b) {
        const BandRecord& band = bands_[b];
        return (1 + 0.2 * std::log10(band.bandWeight / wmin)) * (band.hi - band.lo);
    };
    for (int b = 0; b < bandCount_; ++b)
        total += length(b);

    int avail = ripple_.groups - extremals_.forcedCount;
    int edges = 0;
    // Edge extremals of each band, added to its count at the end.
    auto extra = [&](int b) {
        const BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) return 0;
        return ((band.flags & kBandLowerExtremal) ? 1 : 0) + ((band.flags & kBandUpperExtremal) ? 1 : 0);
    };
    // A single-point band holds a forced point (setup), not a searched one.
    for (int b = 0; b < bandCount_; ++b) {
        bands_[b].count = 0;
        edges += extra(b);
    }
    if (avail > edges) return kTooManyGroups;

    int n = cosineTerms_ + avail - edges;
    const int nFix = n;
    for (int b = 0; b < bandCount_; ++b) {
        BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) continue;
        if (std::trunc(length(b) / total * nFix) < 1) {
            band.count += 1;
            n -= 1;
        }
    }
    int nRun = n;
    double runningTotal = total;
    for (int b = 1; b < bandCount_ - 1; ++b) {
        BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) continue;
        int k = static_cast<int>(std::trunc(length(b) / runningTotal * nRun));
        const BandRecord& prev = bands_[b - 1];
        const BandRecord& next = bands_[b + 1];
        bool turning = (band.firstTarget > prev.lastTarget && band.lastTarget > next.firstTarget) ||
                       (prev.lastTarget > band.firstTarget && next.firstTarget > band.lastTarget);
        band.flags |= turning ? kBandOddWanted : kBandEvenWanted;
        if (turning && k % 2 == 0) k += 1;
        if (!turning && k % 2 != 0) k += 1;
        band.count += k;
        n -= k;
        nRun -= k;
        runningTotal -= length(b);
        band.count += extra(b);
    }
    BandRecord& firstBand = bands_[0];
    BandRecord& lastBand = bands_[bandCount_ - 1];
    if (!((firstBand.flags & kBandSinglePoint) && (lastBand.flags & kBandSinglePoint))) {
        double len0 = length(0), lenLast = length(bandCount_ - 1);
        int kFirst = static_cast<int>(std::trunc(n * len0 / (lenLast + len0) + 0.5));
        firstBand.count += extra(0) + kFirst;
        lastBand.count += extra(bandCount_ - 1) + n - kFirst;
    }

    // Place the points; none on a forced point.
    int p = extremals_.forcedCount;
    extremals_.clearMarks();
    bool failed = false;
    for (int f = 0; f < extremals_.forcedCount && !failed; ++f) {
        std::uint16_t& mark = extremals_.listed[extremals_.current[f].index];
        failed = mark != 0;
        mark = 1;
    }
    // A single point that falls on a weight of 0 moves to the nearest
    // weighted point of its band (see placeSpaced).
    auto place = [&](int index, double omega, const BandRecord& band, std::int32_t flags = 0) {
        const int at = nearestWeighted(index, band.first, band.last);
        if (at != index) omega = at >= 0 ? grid_.omega[at] : omega;
        if (!failed && !appendPlaced(at, omega, flags, p)) failed = true;
    };
    for (int b = 0; b < bandCount_ && !failed; ++b) {
        BandRecord& band = bands_[b];
        int k = band.count;
        band.firstExtremal = p;
        if (band.count == 0) {
            band.lastExtremal = p - 1;
            continue;
        }
        if (b == 0) {
            if (filterType_ == 1 || filterType_ == 2) {
                place(0, band.lo, band);
                --k;
            }
            if (band.flags & kBandUpperExtremal) --k;
            placeSpaced(band.first, band.last, k, p, failed);
        } else {
            if (band.flags & kBandLowerExtremal) {
                place(band.first, band.lo, band);
                --k;
            }
            if (b == bandCount_ - 1) {
                // The last grid point, at pi when the bands reach it.  A
                // record there with the frequency pi while the grid ends
                // below it would put a node where no grid point is, and the
                // first ripple would come out too large.
                bool endAtPi = filterType_ == 1 || filterType_ == 4;
                if (endAtPi) --k;
                placeSpaced(band.first, band.last, k, p, failed);
                if (endAtPi) place(grid_.points - 1, grid_.omega[grid_.points - 1], band);
            } else if (k == 1) {
                int mid = (band.first + band.last) / 2;
                place(mid, grid_.omega[mid], band);
            } else {
                if (band.flags & kBandUpperExtremal) --k;
                placeSpaced(band.first, band.last, k, p, failed);
            }
        }
        if (b < bandCount_ - 1 && (band.flags & kBandUpperExtremal) && !failed)
            place(band.last, grid_.omega[band.last], band, (bands_[b + 1].flags & kBandLowerCoded) ? kExtFixed : 0);
        band.lastExtremal = p - 1;
    }
    if (failed) return kPlacedTwice;

    // Ripple nodes among the searched positions: a forced point stays a
    // node of P, which then passes through its target exactly.
    for (int j = 1; j <= ripple_.groups; ++j) {
        int position = static_cast<int>(std::trunc(double(j) / (ripple_.groups + 1) * extremals_.size));
        position = std::max(position, extremals_.forcedCount + j - 1);
        extremals_.candidates[position].flags |= kExtRippleNode;
    }
    extremals_.copyCandidatesToCurrent(grid_);
    return kConverged;
}

}  // namespace remez
