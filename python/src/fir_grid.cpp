/*
 * Samples each band at a fixed step and lays the frequencies, desired values, weights, groups and
 * bounds out in parallel arrays, one entry per grid point. buildGrid works in cycles per sample
 * and doubles each frequency as it stores it, so the finished grid runs from 0 to 1. It then drops
 * a last point the filter type cannot serve and merges the bands if there are too many edges for
 * the taps. FirGrid::input lends the finished arrays to the core by pointer, without copying them.
 */
#include "fir_grid.h"

#include <algorithm>
#include <cstddef>

namespace benchkit::python {

namespace {

// The classic program divides a differentiator's weight by f only where
// the band's slope is at least this.
constexpr double kSmallestSlope = 0.0001;

// v0 to v1 at t in [0, 1]; an infinite bound stays infinite.
double straight(double v0, double v1, double t) {
    // The equality test is what keeps an infinite bound: inf - inf would give NaN.
    return v0 == v1 ? v0 : v0 + (v1 - v0) * t;
}

}  // namespace

// The result points into this grid, which must outlive it and not be changed meanwhile.
remez::DesignInput FirGrid::input(const FirBands& bands) const {
    return {.filterLength = bands.taps,
            .filterType = bands.type,
            .rippleGroups = rippleGroups,
            .gridCount = freq.size(),
            .gridFreq = freq.data(),
            .gridDesired = desired.data(),
            .gridWeight = weight.data(),
            .gridGroup = group.data(),
            .gridLower = lower.empty() ? nullptr : lower.data(),
            .gridUpper = upper.empty() ? nullptr : upper.data(),
            .bandCount = static_cast<int>(edges.size() / 2),
            .bandEdges = edges.data(),
            .bandWeights = bandWeights.data(),
            .edgeCodes = edgeCodes.data()};
}

FirGrid buildGrid(const FirBands& s) {
    const int terms = remez::cosineTerms(s.taps, s.type);
    // A density of 16 with 16 terms gives 0.5 / 256, about 0.00195.
    const double step = 0.5 / (s.density * terms);
    const std::size_t bands = s.edges.size() / 2;
    FirGrid g;
    std::size_t room = 0;
    for (std::size_t b = 0; b < bands; ++b)
        room += static_cast<std::size_t>((s.edges[2 * b + 1] - s.edges[2 * b]) / step) + 2;
    for (std::vector<double>* v : {&g.freq, &g.desired, &g.weight, &g.group})
        v->reserve(room);

    for (std::size_t b = 0; b < bands; ++b) {
        const double lo = s.edges[2 * b], hi = s.edges[2 * b + 1];
        const double d0 = s.desiredPerEdge ? s.desired[2 * b] : s.desired[b];
        const double d1 = s.desiredPerEdge ? s.desired[2 * b + 1] : s.desired[b];
        // A desired value per edge counts as a response as soon as either edge is not 0; a slope
        // per band must reach kSmallestSlope.
        const bool fallingWeight = s.differentiator && (s.desiredPerEdge ? (d0 != 0 || d1 != 0) : d0 >= kSmallestSlope);
        auto add = [&](double f) {
            const double t = hi > lo ? (f - lo) / (hi - lo) : 0.0;
            // A single differentiator value is a slope: 2 at f = 0.25 asks for 0.5.
            const double d = s.differentiator && !s.desiredPerEdge ? d0 * f : straight(d0, d1, t);
            g.freq.push_back(2 * f);
            g.desired.push_back(d);
            g.weight.push_back(fallingWeight ? s.weights[b] / f : s.weights[b]);
            g.group.push_back(s.groups[b]);
            if (!s.lower.empty()) g.lower.push_back(straight(s.lower[2 * b], s.lower[2 * b + 1], t));
            if (!s.upper.empty()) g.upper.push_back(straight(s.upper[2 * b], s.upper[2 * b + 1], t));
        };
        double f = lo;
        if (b == 0 && s.type >= 3 && f < step) f = step;
        for (;; f += step) {
            // The point that has no full step left before hi is moved onto hi. From 0 to 0.1 in
            // steps of 0.03 the points are 0, 0.03, 0.06 and 0.1; a band of zero width gives one
            // point.
            const bool last = f + step > hi;
            add(last ? hi : f);
            if (last) break;
        }
        // The nominal edges are kept even where the first point was moved or the last is dropped
        // below; checkGrid compares them with the last frequency.
        g.edges.push_back(2 * lo);
        g.edges.push_back(2 * hi);
        g.bandWeights.push_back(s.weights[b]);
        g.edgeCodes.insert(g.edgeCodes.end(), {0.0, 0.0});
    }
    // The frequencies are already doubled here, hence the factor 2. The arrays must shrink
    // together to stay parallel, and unused bounds are skipped.
    if ((s.type == 2 || s.type == 3) && g.freq.back() > 2 * (0.5 - step)) {
        for (std::vector<double>* v : {&g.freq, &g.desired, &g.weight, &g.group, &g.lower, &g.upper})
            if (!v->empty()) v->pop_back();
    }
    g.rippleGroups = *std::max_element(s.groups.begin(), s.groups.end());
    if (g.edges.size() > static_cast<std::size_t>(s.taps / 2)) {
        // Must run before the next lines overwrite the edges, which hold the zero-width bands it
        // looks for. With 7 taps the limit is 3, so two bands with 4 edges are merged.
        g.forcedPointsDropped =
            remez::asksForcedPoints(g.edges.data(), g.edges.size(), g.edgeCodes.data(), g.edgeCodes.size());
        // Only the band plan is merged: the grid points stay as they are, with none in the former
        // gaps, and the first band's weight stands for all.
        g.edges = {g.edges.front(), g.edges.back()};
        g.bandWeights.resize(1);
        g.edgeCodes.resize(2);
    }
    return g;
}

}  // namespace benchkit::python
