/*
 * Turns a band specification into the flat arrays a design reads, supplies counted work memory,
 * and measures how far finished taps stray from the target. A test builds a grid with classicGrid,
 * passes its input() view to the design, and evaluates the resulting taps against the same arrays.
 * Frequencies double on the way: specifications use cycles/sample up to 0.5, the arrays run to 1,
 * so multiplying a grid frequency by pi gives radians.
 */
#include "design_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace remez::testing {

// The result points into these vectors, so they must outlive it and must not be resized while it
// is in use.
DesignInput DesignArrays::input(int taps, int type, int groups, bool fast) const {
    DesignInput in;
    in.filterLength = taps;
    in.filterType = type;
    in.rippleGroups = groups;
    in.fastSolve = fast;
    in.gridCount = freq.size();
    in.gridFreq = freq.data();
    in.gridDesired = desired.data();
    in.gridWeight = weight.data();
    in.gridGroup = group.data();
    // data() of an empty vector may be non-null, so absent bounds are passed as an explicit null.
    in.gridLower = lower.empty() ? nullptr : lower.data();
    in.gridUpper = upper.empty() ? nullptr : upper.data();
    in.bandCount = static_cast<int>(edges.size() / 2);
    in.bandEdges = edges.data();
    in.bandWeights = bandWeights.data();
    in.edgeCodes = edgeCodes.data();
    return in;
}

BandSpec bandSpec(int taps, int type, std::vector<double> edges, std::vector<double> desired,
                  std::vector<double> weight, bool differentiator) {
    BandSpec s;
    s.taps = taps;
    s.type = type;
    s.edges = std::move(edges);
    s.desired = std::move(desired);
    s.weight = std::move(weight);
    s.differentiator = differentiator;
    return s;
}

DesignArrays classicGrid(const BandSpec& spec) {
    const int terms = cosineTerms(spec.taps, spec.type);
    // With density 16 and 4 cosine terms the step is 0.5 / 64 = 0.0078125.
    const double step = 0.5 / (spec.density * terms);
    const bool antisymmetric = spec.type >= 3;
    const std::size_t bands = spec.edges.size() / 2;
    DesignArrays a;
    // Room for every point at once: the arrays would otherwise grow step by
    // step, and the bench times grid building with the design.
    std::size_t room = 0;
    for (std::size_t b = 0; b < bands; ++b)
        room += static_cast<std::size_t>(std::max(0.0, (spec.edges[2 * b + 1] - spec.edges[2 * b]) / step)) + 2;
    a.freq.reserve(room);
    a.desired.reserve(room);
    a.weight.reserve(room);
    a.group.reserve(room);
    auto add = [&](double f, std::size_t b) {
        double d = spec.desired[b], w = spec.weight[b];
        if (spec.differentiator) {
            d = spec.desired[b] * f;
            // Dividing by f makes the weighted error relative to the rising response; near f = 0
            // the plain weight stays, which avoids dividing by zero.
            if (d > 0.0001) w = spec.weight[b] / f;
        }
        a.freq.push_back(2 * f);
        a.desired.push_back(d);
        a.weight.push_back(w);
        a.group.push_back(1);
    };
    for (std::size_t b = 0; b < bands; ++b) {
        double f = spec.edges[2 * b];
        const double top = spec.edges[2 * b + 1];
        // Only the grid point moves; the edge table still records the specified edge.
        if (b == 0 && antisymmetric && f < step) f = step;
        // Points lo, lo + step, ... (by repeated addition) up to the upper
        // edge; the last of them is replaced by the upper edge itself.
        for (double g = f;; g += step) {
            // From 0 to 0.1 with step 0.03 the points are 0, 0.03, 0.06 and 0.1, since 0.09 + 0.03
            // passes the edge. A band narrower than one step yields just its upper edge.
            const bool last = g + step > top;
            add(last ? top : g, b);
            if (last) break;
        }
        a.edges.push_back(2 * spec.edges[2 * b]);
        a.edges.push_back(2 * spec.edges[2 * b + 1]);
        a.bandWeights.push_back(spec.weight[b]);
        a.edgeCodes.push_back(0);
        a.edgeCodes.push_back(0);
    }
    const bool zeroAtPi = spec.type == 2 || spec.type == 3;
    // The grid already holds doubled frequencies, hence the factor 2. The point is dropped, not
    // shifted, from all four arrays to keep them parallel.
    if (zeroAtPi && a.freq.back() > 2 * (0.5 - step)) {
        a.freq.pop_back();
        a.desired.pop_back();
        a.weight.pop_back();
        a.group.pop_back();
    }
    return a;
}

void* CountingAllocator::allocate(std::size_t count, std::size_t size) {
    // With failAfter = 2 the third call returns null; refused calls are not counted, so allocated
    // can still be matched against released.
    if (failAfter >= 0 && allocated >= failAfter) return nullptr;
    ++allocated;
    return std::calloc(count, size);
}

void CountingAllocator::release(void* block) noexcept {
    ++released;
    std::free(block);
}

double amplitude(const std::vector<double>& h, int type, double w) {
    const int n = static_cast<int>(h.size());
    // Even lengths give a half-integer centre: 4 taps sit at offsets -1.5, -0.5, 0.5 and 1.5.
    const double centre = (n - 1) / 2.0;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        const double t = (k - centre) * w;
        sum += type <= 2 ? h[k] * std::cos(t) : h[k] * std::sin(t);
    }
    return sum;
}

// Points of weight 0 add nothing, and ripple groups are ignored.
double maxWeightedError(const std::vector<double>& h, int type, const DesignArrays& a) {
    const double pi = 4 * std::atan(1.0);
    double worst = 0;
    for (std::size_t i = 0; i < a.freq.size(); ++i) {
        const double e = a.weight[i] * (a.desired[i] - amplitude(h, type, a.freq[i] * pi));
        worst = std::fmax(worst, std::fabs(e));
    }
    return worst;
}

}  // namespace remez::testing
