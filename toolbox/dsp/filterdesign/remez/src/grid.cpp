// The grid's conversion from the caller's arrays.
#include "grid.h"

#include <algorithm>
#include <cmath>

namespace remez {

namespace {

// Fixed amplitude factor Q(w) of the four linear-phase types.
double typeFactor(int type, double omega) {
    switch (type) {
        case 2: return std::cos(omega / 2);
        case 3: return std::sin(omega);
        case 4: return std::sin(omega / 2);
        default: return 1.0;
    }
}

}  // namespace

// points is declared first, so it is set before the arrays sized from it. lower and upper stay the
// caller's arrays, which must outlive the grid.
Grid::Grid(WorkMemory& memory, const DesignInput& input)
    : points(static_cast<int>(input.gridCount)),
      omega(memory, points),
      x(memory, points),
      target(memory, points),
      weight(memory, points),
      signedWeight(memory, points),
      group(memory, points),
      sign(memory, points),
      singlePoint(memory, points),
      lower(input.gridLower),
      upper(input.gridUpper),
      y(memory, points) {}

// Runs before finish, which needs these weights and cosines, with sign filled in between.
void Grid::convert(const DesignInput& input, int type) {
    bool halfTurn = true;  // every angle within [0, pi]
    for (int i = 0; i < points; ++i) {
        omega[i] = input.gridFreq[i] * kPi;
        // One angle outside the range, or a NaN, sends the whole grid to std::cos.
        halfTurn = halfTurn && omega[i] >= 0 && omega[i] <= kPi;
    }
    if (halfTurn)
        halfTurnCosines(omega.data(), points, x.data());
    else
        for (int i = 0; i < points; ++i)
            x[i] = std::cos(omega[i]);
    // Type 1 has Q = 1, by which dividing and multiplying change nothing.
    if (type == 1) {
        std::copy(input.gridDesired, input.gridDesired + points, target.data());
        std::copy(input.gridWeight, input.gridWeight + points, weight.data());
    } else {
        for (int i = 0; i < points; ++i) {
            double q = typeFactor(type, omega[i]);
            target[i] = input.gridDesired[i] / q;
            // The weighted error is unchanged: with q = 0.5, desired 1 and weight 2 become 2 and
            // 1, so P = 1.8 errs by 0.2, as the amplitude 0.9 does at weight 2.
            weight[i] = input.gridWeight[i] * q;
        }
    }
    for (int i = 0; i < points; ++i) {
        // The caller counts groups from 1: 3 becomes 2.
        group[i] = static_cast<std::int16_t>(std::trunc(input.gridGroup[i] - 1));
        singlePoint[i] = 0;
    }
}

void Grid::finish() {
    for (int k = 0; k < points; ++k)
        signedWeight[k] = weight[k] * sign[k];
    // Both starts lie outside a cosine's range, so the first point replaces them.
    double xMax = -2, xMin = 2;
    largestWeight = 0;
    for (int k = 0; k < points; ++k) {
        xMax = x[k] > xMax ? x[k] : xMax;
        xMin = x[k] < xMin ? x[k] : xMin;
        const double w = std::fabs(weight[k]);
        largestWeight = w > largestWeight ? w : largestWeight;
    }
    mapCentre = (xMax + xMin) / 2;
    // A zero half width makes GridFill::fill return early, and y is then zeroed rather than
    // divided by it.
    mapHalfWidth = points > 1 ? (xMax - xMin) / 2 : 0;
    if (mapHalfWidth > 0)
        for (int k = 0; k < points; ++k)
            y[k] = (x[k] - mapCentre) / mapHalfWidth;
    else
        std::fill(y.data(), y.data() + points, 0.0);
}

ExtremalRecord Grid::record(int i) const {
    ExtremalRecord r;
    r.index = i;
    r.omega = omega[i];
    r.x = x[i];
    return r;
}

}  // namespace remez
