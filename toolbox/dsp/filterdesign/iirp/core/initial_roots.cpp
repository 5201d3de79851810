// Initial parameters: automatic placement of zeros and poles where the
// desired response bends (zeros where it curves up, poles where it curves
// down), or conversion of given section coefficients.
#include <algorithm>
#include <cmath>

#include "iirp/lpnorm_design.h"

namespace iirp {

namespace {
// Radius from the local placement density: 0.6 R0 where it is thin, up to R0.
double radiusFor(double scaledDensity, double radiusScale) {
    // The density is relative to the band's mean, and its fourth power makes the change sharp: 0.5
    // gives about 0.62 R0, 1 about 0.90 R0, and 2 practically R0.
    const double sq = scaledDensity * scaledDensity;
    return (std::tanh(sq * sq) * 0.4 + 0.6) * radiusScale;
}
}  // namespace

// Zeros come first and poles continue with the same nextId, which keeps factor ids distinct across
// both kinds.
InitStatus DesignContext::placeRootsAutomatically(double zeroRadiusScale, double poleRadiusScale) {
    int nextId = 1;
    if (nb_ != 0) {
        const InitStatus status = placeKind(true, 1, nextId, zeroRadiusScale);
        if (status != InitStatus::ok) return status;
    }
    if (na_ != 0) return placeKind(false, nb_ + 1, nextId, poleRadiusScale);
    return InitStatus::ok;
}

// Builds a density of suitable curvature over a fine grid in each band, then walks its running sum
// and drops a pair whenever the sum passes the next target. Real roots are written after the
// pairs. Needs the counts and curvature from allocateRoots.
InitStatus DesignContext::placeKind(bool zeros, int firstParam, int& nextId, double radiusScale) {
    const auto F = spec_.gridFreq;
    const auto A = spec_.gridDesired;
    const auto edges = spec_.bandEdges;
    const int n = zeros ? nb_ : na_;
    const int lastParam = firstParam + n;  // one past the kind's parameters
    auto count = [&](int b) { return zeros ? bands_[b].zeroCount : bands_[b].poleCount; };

    bool realAtZero = false;
    bool realAtPi = false;
    // With one band an odd order leaves one real root. A real zero goes to the end with the lower
    // desired magnitude, a real pole to the higher one, and ties go to pi. A response falling from
    // 1 to 0 gets its zero at pi and its pole at 0.
    if (nB_ == 1) {
        if (n % 2 != 0) {
            const bool atPi = zeros ? A[nG_ - 1] <= A[0] : A[0] <= A[nG_ - 1];
            (atPi ? realAtPi : realAtZero) = true;
        }
    } else {
        // allocateKind gives middle bands even counts, so a real root can arise in the first or
        // last band alone.
        realAtZero = count(0) % 2 != 0;
        realAtPi = count(nB_ - 1) % 2 != 0;
    }

    int maxCount = 0;
    for (int b = 0; b < nB_; ++b) maxCount = std::max(maxCount, bands_[b].sampleCount);
    WorkArray<double> fine(memory_, static_cast<std::size_t>(maxCount) * 10);

    int param = firstParam;
    double firstDensity = 0.0, firstScale = 0.0, lastDensity = 0.0, lastScale = 0.0;
    int rangeStart = 0;
    int cursor = 0;
    for (int b = 0; b < nB_; ++b) {
        const double lo = edges[2 * b];
        const double hi = edges[2 * b + 1];
        while (cursor < nG_ && F[cursor] < hi) ++cursor;
        const int k = count(b);
        if (k == 0) continue;  // the next band's range still starts here
        // The range includes the first grid point at or above the band's high edge, capped at the
        // last point.
        const int rangeEnd = std::min(cursor, nG_ - 1);
        const int pairs = k / 2;
        const int fineCount = 10 * bands_[b].sampleCount;
        const double step = fineCount > 1 ? (hi - lo) / (fineCount - 1) : 0.0;

        double total = 0.0;
        for (int t = 0; t < fineCount; ++t) {
            const double f = lo + t * step;
            double d = 0.0;
            // Curvature of the sign this kind wants counts, weakened by distance. The 0.05 keeps a
            // bend at f itself finite: a curvature of 2 adds 40 there and about 13.3 at distance
            // 0.1.
            for (int i = rangeStart; i <= rangeEnd; ++i) {
                const double c = curvature_[i];
                if (zeros ? c > 0.0 : c < 0.0) d += std::fabs(c / (std::fabs(f - F[i]) + 0.05));
            }
            fine[t] = d;
            total += d;
        }
        // Without any matching curvature there is nothing to space the roots by, and the scale
        // below would divide by zero.
        if (fineCount == 0 || total == 0.0) return InitStatus::noPlacementDensity;

        // Both are measured in summed density, not frequency: offset is the first target and
        // spacing the distance between targets. A total of 12 with 3 pairs gives spacing 4 and
        // targets 2, 6 and 10.
        double spacing, offset;
        if (nB_ == 1) {
            spacing = total / pairs;
            offset = spacing / 2;
        } else if (b == 0 && realAtZero) {
            // A full spacing is left free at the low end for the real root: total 12 with 3 pairs
            // gives targets near 3.64, 7.27 and 10.91.
            spacing = total / (pairs + 0.3);
            offset = spacing;
        } else if (b == nB_ - 1 && realAtPi) {
            // Mirror image of the case above, leaving a full spacing free below pi.
            spacing = total / (pairs + 0.3);
            offset = 0.3 * spacing;
        } else if (b != 0 && b != nB_ - 1) {
            // Leaves 0.3 of a spacing at both edges. The count here is even and not zero, so pairs
            // is at least 1 and the divisor at least 0.6.
            spacing = total / (pairs - 0.4);
            offset = 0.3 * spacing;
        } else {
            spacing = total / pairs;
            offset = spacing / 2;
        }
        // Makes the band's mean density 1, the measure radiusFor expects.
        const double scale = fineCount / total;
        // The end densities are kept for the real roots, which are placed after the loop.
        if (b == 0) {
            firstDensity = fine[0];
            firstScale = scale;
        }
        if (b == nB_ - 1) {
            lastDensity = fine[fineCount - 1];
            lastScale = scale;
        }

        auto placePair = [&](double f, double d) {
            // Keeps a pair from running into the other kind's parameters or past the array.
            if (param + 1 >= lastParam) return;
            x_[param] = std::cos(pi_ * f);
            x_[param + 1] = radiusFor(scale * d, radiusScale);
            kinds_[param] = ParamKind{nextId, kPairCosine};
            kinds_[param + 1] = ParamKind{nextId, kPairRadius};
            param += 2;
            ++nextId;
        };
        int placed = 0;
        double running = 0.0;
        // With ten densities of 1 and 2 pairs, spacing is 5 and the targets are 2.5 and 7.5, so
        // pairs land at t = 2 and t = 7.
        for (int t = 0; t < fineCount && placed < pairs; ++t) {
            running += fine[t];
            if (running >= offset + 0.001 * spacing) {
                placePair(lo + t * step, fine[t]);
                offset += spacing;
                ++placed;
            }
        }
        // Rounding can leave the walk a pair short; the band still owns it.
        for (; placed < pairs; ++placed) placePair(hi, fine[fineCount - 1]);
        rangeStart = cursor + 1;
    }

    // Positive values lie at angle 0, negative ones at pi.
    if (realAtZero && param < lastParam) {
        x_[param] = radiusFor(firstScale * firstDensity, radiusScale);
        kinds_[param++] = ParamKind{nextId++, kRealRoot};
    }
    if (realAtPi && param < lastParam) {
        x_[param] = -radiusFor(lastScale * lastDensity, radiusScale);
        kinds_[param++] = ParamKind{nextId++, kRealRoot};
    }
    return InitStatus::ok;
}

// Sections 1 + c1 z^-1 + c2 z^-2: complex roots become a pair, real roots two
// real-root parameters; a lone last coefficient c1 is the real root -c1.
void DesignContext::convertSections(std::span<const double> coeffs, int firstParam, int& nextId) {
    const int n = static_cast<int>(coeffs.size());
    int i = 0;
    for (; i + 1 < n; i += 2) {
        const double c1 = coeffs[i];
        const double c2 = coeffs[i + 1];
        const int p = firstParam + i;
        // No real roots, or a double one: c1 = -1, c2 = 0.5 gives radius and cosine 0.7071. A zero
        // radius has no angle, so its cosine is set to 0 instead of dividing by zero.
        if (c1 * c1 <= 4.0 * c2) {
            const double r = std::sqrt(c2);
            x_[p] = r > 0.0 ? -c1 / (2.0 * r) : 0.0;
            x_[p + 1] = r;
            kinds_[p] = ParamKind{nextId, kPairCosine};
            kinds_[p + 1] = ParamKind{nextId, kPairRadius};
            ++nextId;
        } else {
            // Two separate real roots, hence two ids: c1 = -0.7, c2 = 0.1 gives d = 0.3 and the
            // roots 0.5 and 0.2.
            const double d = std::sqrt(c1 * c1 - 4.0 * c2);
            x_[p] = (d - c1) / 2.0;
            x_[p + 1] = (-c1 - d) / 2.0;
            kinds_[p] = ParamKind{nextId++, kRealRoot};
            kinds_[p + 1] = ParamKind{nextId++, kRealRoot};
        }
    }
    if (i < n) {
        x_[firstParam + i] = -coeffs[i];
        kinds_[firstParam + i] = ParamKind{nextId++, kRealRoot};
    }
}

}  // namespace iirp
