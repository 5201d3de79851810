// Factor magnitudes of the IIR model, shared by the error, its gradient and
// its second derivatives (core-internal).
#ifndef IIRP_CORE_FACTORS_H
#define IIRP_CORE_FACTORS_H

namespace iirp::detail {

// Stands in for a negative |factor|^2 (rounding) in the magnitude.
inline constexpr double kFloorD = 2.2204e-16;

// |factor(e^jw)|^2 of a pair (gamma = g, r) or a real root rho; c1 = cos w, c2 = cos 2w.
inline double pairD(double g, double r, double c1, double c2) {
    const double r2 = r * r;
    return ((4.0 * g * g * r2 + 1.0) + r2 * r2) - 4.0 * g * r * (r2 + 1.0) * c1 + 2.0 * r2 * c2;
}
inline double realD(double rho, double c1) { return (rho * rho + 1.0) - 2.0 * rho * c1; }

// First and second partial derivatives of pairD.
struct PairDerivatives {
    double dg, dr, dgg, dgr, drr;
};
inline PairDerivatives pairDerivatives(double g, double r, double c1, double c2) {
    const double r2 = r * r;
    return {8.0 * g * r2 - 4.0 * r * (r2 + 1.0) * c1,
            8.0 * g * g * r + 4.0 * r2 * r - 4.0 * g * (3.0 * r2 + 1.0) * c1 + 4.0 * r * c2,
            8.0 * r2,
            16.0 * g * r - 4.0 * (3.0 * r2 + 1.0) * c1,
            8.0 * g * g + 12.0 * r2 - 24.0 * g * r * c1 + 4.0 * c2};
}

// u^p for an integer p >= 0 by repeated squaring.
inline double ipow(double u, int p) {
    double result = 1.0;
    while (p > 0) {
        if (p & 1) result *= u;
        u *= u;
        p >>= 1;
    }
    return result;
}

}  // namespace iirp::detail

#endif
