// The dense grid of an equiripple design from a band specification in the
// conventions of the usual published program (and of scipy.signal.remez):
// frequencies in cycles per sample (0 to 0.5), a step of
// 0.5 / (density * M) for M cosine terms, points by repeated addition of
// the step from each lower edge with the upper edge as the band's last
// point, the first point moved off 0 for antisymmetric taps and the last
// point off 0.5 where the type's amplitude vanishes there.  Inputs are
// checked by the caller.
#ifndef BENCHKIT_PYTHON_FIR_GRID_H
#define BENCHKIT_PYTHON_FIR_GRID_H

#include <vector>

#include "remez/design.h"

namespace benchkit::python {

struct FirBands {
    int taps = 0;
    int type = 1;                 // 1..4
    bool differentiator = false;  // the weight falls as 1/f where the band asks for a response
    std::vector<double> edges;    // [lo hi] per band, cycles per sample, ascending
    // Per band (one value: a constant, or for a differentiator the slope of
    // value * f) or per edge (two values: a straight line across the band).
    std::vector<double> desired;
    bool desiredPerEdge = false;
    std::vector<double> weights;       // per band, > 0
    std::vector<int> groups;           // per band, 1-based ripple group
    std::vector<double> lower, upper;  // per edge (straight across the band), or empty
    int density = 16;
};

// The design's arrays (normalised: 1 is half the sampling rate) and its input.
struct FirGrid {
    std::vector<double> freq, desired, weight, group, lower, upper;
    std::vector<double> edges, bandWeights, edgeCodes;
    int rippleGroups = 1;
    // The bands were merged into one although they ask for forced points
    // (bands of zero width), which the one band cannot hold.
    bool forcedPointsDropped = false;
    remez::DesignInput input(const FirBands& bands) const;
};

// The grid, the bands merged into one when they hold more edges than half
// the taps (the band plan is then unworkable for the length; the module
// orxequirip merges them by the same rule, and fails such a design with
// status -8 when the plan asked for forced points).
FirGrid buildGrid(const FirBands& bands);

}  // namespace benchkit::python

#endif
