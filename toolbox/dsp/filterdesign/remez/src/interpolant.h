// P, the amplitude polynomial of M cosine terms, in barycentric form through
// its nodes: the records of the current set that are not ripple nodes, in
// list order, with their values (set by the solve), barycentric weights,
// abscissae x = cos(omega), angles, grid indices and list positions.
// version changes whenever the nodes do: a value computed from one P is
// valid while its version equals P's.
//
// The second (quotient) form serves evaluation in double precision; the
// first form, P(x) = l(x) sum v_k P_k / (x - x_k) with l(x) = prod (x - x_k),
// serves the samples in extended and quad precision: far from the nodes (in
// a wide transition band, say) the interpolant magnifies every rounding of
// the weights and sums, and the extra bits keep those samples true to the
// node values.
#ifndef REMEZ_SRC_INTERPOLANT_H
#define REMEZ_SRC_INTERPOLANT_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "extremal_set.h"
#include "grid.h"
#include "precision.h"
#include "weight_products.h"

namespace remez {

class Interpolant {
public:
    Interpolant(WorkMemory& memory, int records);

    // Nodes of the current set and their weights; a new version.
    void build(const ExtremalSet& set, WeightProducts& products, int terms);

    // P at grid point i: the node value at a node, else the quotient.
    double atGridPoint(const Grid& grid, int gridIndex);
    // P at four abscissae between the same two nodes (split: the first
    // searched node above them), nodes ascending and none forced.
    void atFourPoints(const double* xs, int split, double* out);
    // P at a frequency in radians with x = cos(omega): a node's value within
    // 1e-8 of its angle, else the quotient over all nodes.
    double atFrequency(double omega, double x) const;
    // P at any x by the quotient over all nodes; the node value at a node.
    double sampleAt(double x) const;
    // dP/dw at grid point i.
    double slopeAt(const Grid& grid, int gridIndex) const;
    // First searched node at or above grid index i (nodes ascending).
    int split(int gridIndex) const;

    // The first form's weights v_k in extended precision, and P by the first
    // form at the abscissae xs from weights in the precision Real, scaled by
    // 2^-weightExponent.  l carries a factor 2 per node (the weights one per
    // other node) and is renormalised after every 32nd node, so that long
    // filters stay within range.
    std::vector<Extended> extendedWeights() const;
    template <typename Real>
    std::vector<Extended> firstForm(const std::vector<Real>& weights, int weightExponent,
                                    const std::vector<Extended>& xs) const;

    int count = 0;
    int forced = 0;          // nodes at positions below the forced count (first in order)
    bool ascending = false;  // searched nodes in strictly ascending grid order
    std::int32_t version = 1;
    // Sized R, so that a merged multi-group call (R > M + 1) stays within bounds.
    WorkArray<double> value, weight, x, omega;
    WorkArray<std::int32_t> gridIndex, position;

private:
    double anyOrder(int gridIndex, double xAt) const;

    WorkArray<double> terms_;  // w_k / (x - x_k) of up to four evaluations
};

template <typename Real>
std::vector<Extended> Interpolant::firstForm(const std::vector<Real>& weights, int weightExponent,
                                             const std::vector<Extended>& xs) const {
    const double* xn = x.data();
    const double* pn = value.data();
    const int n = count;
    std::vector<Extended> out(xs.size());
    for (std::size_t s = 0; s < xs.size(); ++s) {
        const Real at = xs[s];
        Real sum = 0, product = 0.5;  // n factors of 2 in l, n - 1 in v
        int exponent = weightExponent;
        bool atNode = false;
        for (int k = 0; k < n && !atNode; ++k) {
            const Real dx = at - xn[k];
            if (dx == 0) {
                out[s] = pn[k];
                atNode = true;
                break;
            }
            sum += weights[k] * pn[k] / dx;
            product *= 2 * dx;
            if (k % 32 == 31) product = scaledDown(product, exponent);
        }
        if (!atNode) out[s] = std::ldexp(static_cast<Extended>(product * sum), exponent);
    }
    return out;
}

}  // namespace remez

#endif
