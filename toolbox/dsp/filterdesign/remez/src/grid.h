// The dense grid as the design sees it, one entry of every array per grid
// point.  omega and x = cos(omega) place the point; target and weight are
// the desired amplitude divided by, and the weight multiplied by, the filter
// type's fixed factor Q(omega), so that the design fits P = A / Q.  The
// grid's x range mapped onto [-1, 1] (y) is the variable of the fill's
// series and of the start spread evenly in angle.
#ifndef REMEZ_SRC_GRID_H
#define REMEZ_SRC_GRID_H

#include <cmath>
#include <cstdint>

#include "filterdesign/work_memory.h"
#include "remez/design.h"

namespace remez {

using filterdesign::WorkArray;

// pi as the grid conversion takes it.
inline const double kPi = 4.0 * std::atan(1.0);

struct Grid {
    Grid(WorkMemory& memory, const DesignInput& input);

    // omega, x, target, weight and group from the caller's arrays for filter
    // type 1..4; no single-point marks yet.
    void convert(const DesignInput& input, int type);
    // signedWeight from weight and sign (set by then), and the map of x.
    void finish();

    // A record at grid point i, at its frequency and cosine.
    ExtremalRecord record(int i) const;
    // Weighted error of the amplitude value p at grid point i, in the band's
    // sign: positive where p falls short of the target.
    double signedError(int i, double p) const { return (target[i] - p) * signedWeight[i]; }

    int points;
    WorkArray<double> omega, x, target, weight;
    // weight times sign; multiplying by the sign is exact, so signedWeight
    // times an error equals the error times weight times sign.
    WorkArray<double> signedWeight;
    WorkArray<std::int16_t> group;         // 0-based ripple group
    WorkArray<std::int8_t> sign;           // the band's error sign, +1 or -1
    WorkArray<std::uint16_t> singlePoint;  // non-zero at the grid point of a single-point band
    const double* lower = nullptr;         // amplitude bounds, or null when absent
    const double* upper = nullptr;
    WorkArray<double> y;  // (x - mapCentre) / mapHalfWidth
    double mapCentre = 0, mapHalfWidth = 0;
    double largestWeight = 0;  // of |weight|
};

}  // namespace remez

#endif
