// The design context's work arrays, and setup: the grid conversion, the
// band table with the forced points, and the bands' error signs.
#include <cmath>

#include "design_context.h"

namespace remez {

int cosineTerms(int filterLength, int filterType) {
    int m = (filterLength + 1) / 2;
    return filterType == 3 ? m - 1 : m;
}

bool asksForcedPoints(const double* edges, std::size_t edgeCount, const double* edgeCodes, std::size_t codeCount) {
    const std::size_t paired = edgeCount / 2 * 2;
    for (std::size_t k = 0; k < paired; k += 2)
        if (edges[k] == edges[k + 1]) return true;
    for (std::size_t k = 0; k < paired && k < codeCount; ++k)
        if (edgeCodes[k] == -1) return true;
    return false;
}

DesignContext::DesignContext(WorkMemory& memory, const DesignInput& input)
    : memory_(memory),
      input_(input),
      filterLength_(input.filterLength),
      filterType_(input.filterType),
      cosineTerms_(cosineTerms(input.filterLength, input.filterType)),
      bandCount_(input.bandCount),
      grid_(memory, input),
      bands_(memory, bandCount_),
      extremals_(memory, cosineTerms_ + input.rippleGroups, grid_.points),
      products_(memory, extremals_.size),
      interpolant_(memory, extremals_.size),
      // The full matrix only for a full elimination of several groups.
      ripple_(memory, input.rippleGroups, extremals_.size,
              input.rippleGroups > 1 && bandCount_ > 1 && !input.fastSolve),
      fill_(memory, extremals_.size, grid_.points) {}

void DesignContext::appendForced(int index) {
    ExtremalRecord r = grid_.record(index);
    r.flags = kExtForced;
    extremals_.current[extremals_.forcedCount] = r;
    extremals_.candidates[extremals_.forcedCount] = r;
    ++extremals_.forcedCount;
}

void DesignContext::setup() {
    if (filterType_ < 1 || filterType_ > 4) throw DesignError("Signal:remez", "Unknown filter type");
    grid_.convert(input_, filterType_);
    buildBandTable();
    assignBandSigns();
    grid_.finish();
    ripple_.clear();
}

void DesignContext::buildBandTable() {
    // Band table.  One grid cursor walks all bands; it never passes the
    // last grid point, so edges beyond the grid cannot index past it.
    extremals_.forcedCount = 0;
    int i = 0;
    for (int b = 0; b < bandCount_; ++b) {
        BandRecord& band = bands_[b];
        double e0 = input_.bandEdges[2 * b], e1 = input_.bandEdges[2 * b + 1];
        double c0 = input_.edgeCodes[2 * b], c1 = input_.edgeCodes[2 * b + 1];
        band = BandRecord{};
        band.bandWeight = input_.bandWeights[b];
        band.lo = e0 * kPi;
        while (i < grid_.points - 1 && band.lo > grid_.omega[i])
            ++i;
        band.first = i;
        band.firstTarget = grid_.target[band.first];
        if (c0 == -1 && e0 != e1) appendForced(band.first);
        band.hi = e1 * kPi;
        if (band.hi == band.lo) {
            band.flags |= kBandSinglePoint;
            band.last = band.first;
            band.lastTarget = band.firstTarget;
            // A single frequency is a forced point: P passes through its
            // target there, and no search moves it.  (One band alone is
            // spread over the grid and keeps no forced point.)
            if (bandCount_ > 1) {
                appendForced(band.first);
                grid_.singlePoint[band.first] = 4;
            }
            continue;
        }
        if (c0 != 0)
            band.flags |= kBandLowerCoded;
        else if (b > 0)
            band.flags |= kBandLowerExtremal;
        if (b == bandCount_ - 1) {
            band.last = grid_.points - 1;
        } else {
            while (i < grid_.points - 1 && band.hi > grid_.omega[i])
                ++i;
            band.last = i;
        }
        band.lastTarget = grid_.target[band.last];
        if (c1 == -1) appendForced(band.last);
        if (c1 != 0)
            band.flags |= kBandUpperCoded;
        else if (b < bandCount_ - 1)
            band.flags |= kBandUpperExtremal;
    }
}

void DesignContext::assignBandSigns() {
    // Band signs: the error sign flips where a coded edge lets the desired
    // response jump between bands, and across every single frequency.  P
    // through a forced point x_f is D_f + (x - x_f) Q(x), and the error of
    // Q alternates; the error of P is that error times the sign of
    // x - x_f, so it keeps its sign from the last extremal before the point
    // to the first after it.
    int s = 1;
    int i = 0;
    for (int b = 0; b < bandCount_; ++b) {
        const BandRecord& band = bands_[b];
        bool single = (band.flags & kBandSinglePoint) != 0;
        double c0 = input_.edgeCodes[2 * b], c1 = input_.edgeCodes[2 * b + 1];
        if (b > 0 && c0 != 0 && !single && band.firstTarget != bands_[b - 1].lastTarget) s = -s;
        while (i < grid_.points - 1 && band.hi > grid_.omega[i])
            grid_.sign[i++] = static_cast<std::int8_t>(s);
        if (b < bandCount_ - 1 && c1 == 1) {
            while (i < grid_.points && bands_[b + 1].lo > grid_.omega[i])
                grid_.sign[i++] = static_cast<std::int8_t>(s);
            if (!single && band.lastTarget != bands_[b + 1].firstTarget) s = -s;
        } else {
            while (i < grid_.points - 1 && band.hi >= grid_.omega[i])
                grid_.sign[i++] = static_cast<std::int8_t>(s);
        }
        if (single && b < bandCount_ - 1) s = -s;
        grid_.sign[grid_.points - 1] = static_cast<std::int8_t>(s);
    }
}

}  // namespace remez
