// Initial extremal set: spread over one band, or shared out among several
// bands in proportion to their width (widened by their weight figure).
#include <algorithm>
#include <cmath>
#include <vector>

#include "remez/design.h"

namespace remez {

namespace {
const double kPi = 4.0 * std::atan(1.0);
}

// Appends a placed point to the candidate list; false when the grid point is
// already taken or the list is full.
bool Design::appendPlaced(int index, double omega, std::int32_t flags, int& position) {
    if (index < 0 || index >= G_ || used_[index] != 0 || position >= 2 * R_) return false;
    used_[index] = 1;
    ExtremalRecord& r = candidate_[position++];
    r.index = index;
    r.value = 0;
    r.flags = flags;
    r.omega = omega;
    return true;
}

// Grid points of non-zero weight in [first, last].
int Design::weightedCount(int first, int last) const {
    int weighted = 0;
    for (int i = first; i <= last; ++i) weighted += Wq_[i] != 0 ? 1 : 0;
    return weighted;
}

// k points equally spaced strictly inside [first, last], counted over the
// range's points of non-zero weight: a grid point of weight 0 cannot be an
// extremal (its equation holds for any ripple, and its row divides by the
// weight).  Where every weight is non-zero that is the spacing over the
// indices themselves.
void Design::placeSpaced(int first, int last, int k, int& position, bool& failed) {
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
                     !appendPlaced(first + offset, omega_[first + offset], 0, position);
            previous = offset;
        }
        return;
    }
    int j = 1, seen = -1;
    for (int i = first; i <= last && j <= k && !failed; ++i) {
        if (Wq_[i] == 0) continue;
        ++seen;
        // Two targets on one point fail, as a point placed twice does.
        for (; j <= k && !failed && static_cast<int>(std::trunc(j * step + 0.5)) == seen; ++j)
            if (!appendPlaced(i, omega_[i], 0, position)) failed = true;
    }
    if (j <= k) failed = true;
}

// The grid point of non-zero weight nearest to index within [lo, hi]
// (index itself unless its weight is 0); -1 when the range has none.
int Design::nearestWeighted(int index, int lo, int hi) const {
    if (index >= 0 && index < G_ && Wq_[index] != 0) return index;
    for (int d = 1; index - d >= lo || index + d <= hi; ++d) {
        if (index + d <= hi && index + d >= lo && Wq_[index + d] != 0) return index + d;
        if (index - d >= lo && index - d <= hi && Wq_[index - d] != 0) return index - d;
    }
    return -1;
}

void Design::copyCandidatesToCurrent() {
    // A record at its grid point's own frequency takes the grid's cosine.
    for (int p = 0; p < R_; ++p) {
        ExtremalRecord& r = candidate_[p];
        r.x = r.omega == omega_[r.index] ? xGrid_[r.index] : std::cos(r.omega);
    }
    std::copy(candidate_.data(), candidate_.data() + 2 * R_, current_.data());
}

// A record at grid point index, at its frequency and cosine.
ExtremalRecord Design::recordAt(int index) const {
    ExtremalRecord r;
    r.index = index;
    r.omega = omega_[index];
    r.x = xGrid_[index];
    return r;
}

// R points evenly spread over the grid's points of non-zero weight (see
// placeSpaced), the ripple node in the middle of the list: the classic
// program's start.  Positions past R-1 (left by an over-filled list) are
// cleared, and each band searches the positions that start inside it; a
// band that none starts in searches none.
void Design::spreadEvenly() {
    for (int p = R_; p < 2 * R_; ++p) current_[p] = candidate_[p] = ExtremalRecord{};
    const int weighted = weightedCount(0, G_ - 1);
    int index = -1, seen = -1;  // the seen-th weighted point is at index
    double dmin = 0, dmax = 0;
    for (int k = 0; k < R_; ++k) {
        const int target = static_cast<int>(std::trunc(double(weighted - 1) * k / (R_ - 1)));
        while (seen < target && index < G_ - 1)
            if (Wq_[++index] != 0) ++seen;
        current_[k] = candidate_[k] = recordAt(index);
        dmin = k == 0 ? Dq_[index] : std::min(dmin, Dq_[index]);
        dmax = k == 0 ? Dq_[index] : std::max(dmax, Dq_[index]);
    }
    if (dmin == dmax && G_ > 1) {
        // A flat target over the spread points would make the first
        // solve degenerate: move one point onto a different target.
        int p = 1;
        for (int n = 1; n < G_; ++n) {
            if (p < R_ - 1 && omega_[n] > candidate_[p].omega) ++p;
            if (Dq_[n] != dmin && Wq_[n] != 0) {
                current_[p] = candidate_[p] = recordAt(n);
                break;
            }
        }
    }
    finishSpread();
}

// R points evenly spaced in the angle arccos y of the grid's mapped variable
// y (its x range onto [-1, 1]), with the angles that fall between the bands
// left out: the Chebyshev points of the grid's range, shared among the bands
// by their angle.  Each point goes to the weighted grid point nearest in that
// cumulative angle, and then apart from its neighbours so that every point
// has its own grid point.  False, with nothing placed, when the grid has
// fewer than R points of non-zero weight.
bool Design::spreadEvenlyInAngle() {
    std::vector<int> weighted;
    for (int i = 0; i < G_; ++i)
        if (Wq_[i] != 0) weighted.push_back(i);
    const int count = static_cast<int>(weighted.size());
    if (count < R_) return false;
    // The angle of every weighted point (it grows with the grid index, as
    // x falls), summed over steps within a band only.
    auto angle = [&](int i) { return std::acos(std::clamp(yGrid_[i], -1.0, 1.0)); };
    std::vector<double> u(count, 0.0);
    int band = 0, previousBand = 0;
    double previousAngle = 0;
    for (int k = 0; k < count; ++k) {
        while (band < B_ - 1 && weighted[k] > bands_[band].last) ++band;
        const double here = angle(weighted[k]);
        if (k > 0) u[k] = u[k - 1] + (band == previousBand ? here - previousAngle : 0);
        previousBand = band;
        previousAngle = here;
    }
    // Point k at the (k + 1/2)-th of R equal shares of the summed angle.
    std::vector<int> at(R_);
    for (int k = 0; k < R_; ++k) {
        const double t = (k + 0.5) / R_ * u[count - 1];
        int nearest = static_cast<int>(std::lower_bound(u.begin(), u.end(), t) - u.begin());
        if (nearest == count || (nearest > 0 && t - u[nearest - 1] < u[nearest] - t)) --nearest;
        at[k] = nearest;
    }
    for (int k = 1; k < R_; ++k) at[k] = std::max(at[k], at[k - 1] + 1);
    at[R_ - 1] = std::min(at[R_ - 1], count - 1);
    for (int k = R_ - 2; k >= 0; --k) at[k] = std::min(at[k], at[k + 1] - 1);
    for (int p = 0; p < 2 * R_; ++p) current_[p] = candidate_[p] = p < R_ ? recordAt(weighted[at[p]]) : ExtremalRecord{};
    finishSpread();
    return true;
}

// The ripple node in the middle of a spread list, and the band ranges: each
// band searches the positions that start inside it; a band that none starts
// in searches none.
void Design::finishSpread() {
    current_[R_ / 2].flags = candidate_[R_ / 2].flags = kExtRippleNode;
    int b = 0;
    bands_[0].firstExt = 0;
    for (int p = 0; p < R_; ++p) {
        while (b < B_ - 1 && current_[p].index > bands_[b].last) {
            bands_[b].lastExt = p - 1;
            bands_[++b].firstExt = p;
        }
    }
    bands_[b].lastExt = R_ - 1;
    while (++b < B_) {
        bands_[b].firstExt = R_;
        bands_[b].lastExt = R_ - 1;
    }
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
bool Design::placeFromShorterDesign() {
    std::vector<int> map;  // grid index of every point of the sub-grid
    for (int b = 0; b < B_; ++b) {
        const BandRecord& band = bands_[b];
        if (!map.empty() && band.first <= map.back()) return false;
        for (int i = band.first; i <= band.last; i += 2) map.push_back(i);
        if (map.back() != band.last) map.push_back(band.last);
    }
    const std::size_t count = map.size();
    std::vector<double> freq(count), desired(count), weight(count), group(count, 1.0);
    for (std::size_t k = 0; k < count; ++k) {
        freq[k] = in_.gridFreq[map[k]];
        desired[k] = in_.gridDesired[map[k]];
        weight[k] = in_.gridWeight[map[k]];
    }
    DesignInput sub = in_;
    sub.filterLength = N_ / 2 + ((N_ / 2) % 2 != N_ % 2 ? 1 : 0);  // same type
    sub.rippleGroups = 1;
    sub.gridCount = count;
    sub.gridFreq = freq.data();
    sub.gridDesired = desired.data();
    sub.gridWeight = weight.data();
    sub.gridGroup = group.data();
    Design shorter(memory_, sub);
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
    const int few = shorter.R();
    std::vector<std::vector<int>> inBand(B_);
    for (int p = 0; p < few; ++p) {
        const int i = map[shorter.current(p).index];
        for (int b = 0; b < B_; ++b)
            if (i >= bands_[b].first && i <= bands_[b].last) {
                inBand[b].push_back(i);
                break;
            }
    }
    // Counts scaled to R by largest remainders.
    std::vector<int> share(B_);
    std::vector<double> rest(B_);
    int placed = 0;
    for (int b = 0; b < B_; ++b) {
        const double exact = double(inBand[b].size()) * R_ / few;
        share[b] = static_cast<int>(exact);
        rest[b] = exact - share[b];
        placed += share[b];
    }
    for (; placed < R_; ++placed) {
        int best = 0;
        for (int b = 1; b < B_; ++b)
            if (rest[b] > rest[best]) best = b;
        ++share[best];
        rest[best] = -1;
    }
    std::vector<int> indices;
    for (int b = 0; b < B_; ++b) {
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
            if (index >= G_) return false;
            indices.push_back(index);
        }
    }
    if (static_cast<int>(indices.size()) != R_) return false;
    for (int p = 0; p < 2 * R_; ++p) current_[p] = candidate_[p] = p < R_ ? recordAt(indices[p]) : ExtremalRecord{};
    finishSpread();
    return true;
}

int Design::initialPlacement() {
    iterations_ = 0;
    evaluations_ = 0;
    bands_[0].flags |= kBandOuter;
    bands_[B_ - 1].flags |= kBandOuter;

    if (B_ == 1) {
        // One band: one ripple, R = M + 1 points spread evenly over the
        // grid.  Every grid point joins that one ripple group, so a merged
        // call with several groups designs (and reports) one ripple that
        // the taps really have.  The spread overwrites positions 0..R-1, so
        // forced points of setup are dropped (F = 0) rather than left as
        // unsearched stale positions.
        D_ = 1;
        R_ = M_ + 1;
        F_ = 0;
        for (int i = 0; i < G_; ++i) group_[i] = 0;
        bands_[0].count = R_;
        spreadEvenly();
        return kConverged;
    }

    // Share of each band: its width, widened by log10 of its weight figure.
    double wmin = 1e30;
    for (int b = 0; b < B_; ++b) wmin = std::min(wmin, bands_[b].bandWeight);
    double total = 0;
    auto length = [&](int b) {
        const BandRecord& band = bands_[b];
        return (1 + 0.2 * std::log10(band.bandWeight / wmin)) * (band.hi - band.lo);
    };
    for (int b = 0; b < B_; ++b) total += length(b);

    int avail = D_ - F_;
    int edges = 0;
    // Edge extremals of each band, added to its count at the end.
    auto extra = [&](int b) {
        const BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) return 0;
        return ((band.flags & kBandLowerExtremal) ? 1 : 0) + ((band.flags & kBandUpperExtremal) ? 1 : 0);
    };
    for (int b = 0; b < B_; ++b) {
        BandRecord& band = bands_[b];
        band.count = 0;
        if (band.flags & kBandSinglePoint) {
            band.count = 1;
            edges += 1;
        } else {
            edges += extra(b);
        }
    }
    if (avail > edges) return kTooManyGroups;

    int n = M_ + avail - edges;
    const int nFix = n;
    for (int b = 0; b < B_; ++b) {
        BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) continue;
        if (std::trunc(length(b) / total * nFix) < 1) {
            band.count += 1;
            n -= 1;
        }
    }
    int nRun = n;
    double runningTotal = total;
    for (int b = 1; b < B_ - 1; ++b) {
        BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) continue;
        int k = static_cast<int>(std::trunc(length(b) / runningTotal * nRun));
        const BandRecord& prev = bands_[b - 1];
        const BandRecord& next = bands_[b + 1];
        bool turning = (band.Dstart > prev.Dend && band.Dend > next.Dstart) ||
                       (prev.Dend > band.Dstart && next.Dstart > band.Dend);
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
    BandRecord& lastBand = bands_[B_ - 1];
    if (!((firstBand.flags & kBandSinglePoint) && (lastBand.flags & kBandSinglePoint))) {
        double len0 = length(0), lenLast = length(B_ - 1);
        int kFirst = static_cast<int>(std::trunc(n * len0 / (lenLast + len0) + 0.5));
        firstBand.count += extra(0) + kFirst;
        lastBand.count += extra(B_ - 1) + n - kFirst;
    }

    // Place the points.
    int p = F_;
    for (int i = 0; i < G_; ++i) used_[i] = 0;
    bool failed = false;
    // A single point that falls on a weight of 0 moves to the nearest
    // weighted point of its band (see placeSpaced).
    auto place = [&](int index, double omega, const BandRecord& band, std::int32_t flags = 0) {
        const int at = nearestWeighted(index, band.first, band.last);
        if (at != index) omega = at >= 0 ? omega_[at] : omega;
        if (!failed && !appendPlaced(at, omega, flags, p)) failed = true;
    };
    for (int b = 0; b < B_ && !failed; ++b) {
        BandRecord& band = bands_[b];
        int k = band.count;
        band.firstExt = p;
        if (band.flags & kBandSinglePoint) {
            if (!appendPlaced(band.first, band.lo, 0, p)) failed = true;
            single_[band.first] = 4;
            band.lastExt = band.firstExt;
            continue;
        }
        if (band.count == 0) {
            band.lastExt = p - 1;
            continue;
        }
        if (b == 0) {
            if (T_ == 1 || T_ == 2) {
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
            if (b == B_ - 1) {
                // The last grid point, at pi when the bands reach it.  A
                // record there with the frequency pi while the grid ends
                // below it would put a node where no grid point is, and the
                // first ripple would come out too large.
                bool endAtPi = T_ == 1 || T_ == 4;
                if (endAtPi) --k;
                placeSpaced(band.first, band.last, k, p, failed);
                if (endAtPi) place(G_ - 1, omega_[G_ - 1], band);
            } else if (k == 1) {
                int mid = (band.first + band.last) / 2;
                place(mid, omega_[mid], band);
            } else {
                if (band.flags & kBandUpperExtremal) --k;
                placeSpaced(band.first, band.last, k, p, failed);
            }
        }
        if (b < B_ - 1 && (band.flags & kBandUpperExtremal) && !failed)
            place(band.last, omega_[band.last], band, (bands_[b + 1].flags & kBandLowerCoded) ? kExtFixed : 0);
        band.lastExt = p - 1;
    }
    if (failed) return kPlacedTwice;

    for (int j = 1; j <= D_; ++j) {
        int position = static_cast<int>(std::trunc(double(j) / (D_ + 1) * R_));
        candidate_[position].flags |= kExtRippleNode;
    }
    copyCandidatesToCurrent();
    return kConverged;
}

}  // namespace remez
