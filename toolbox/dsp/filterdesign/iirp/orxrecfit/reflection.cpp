#include "reflection.h"

#include <cmath>

namespace iirp {

namespace {
// Reflects the factors in [first, last).  A factor's value is the product of
// its reflected roots (|old root| = 1 / |new root|); numerator factors divide
// the gain by it, denominator factors multiply it.
void reflectRange(double* x, const ParamKind* kinds, int first, int last, bool numerator) {
    auto adjustGain = [&](double value) {
        if (numerator)
            x[0] /= value;
        else
            x[0] *= value;
    };
    for (int i = first; i < last;) {
        if (kinds[i].kind == kPairCosine && i + 1 < last) {
            double& gamma = x[i];
            double& r = x[i + 1];
            double value = 1.0;
            if (std::fabs(gamma) >= 1.0) {
                // Two real roots rho1, rho2 of 1 - 2 r gamma z^-1 + r^2 z^-2.
                const double b = (-2.0 * r) * gamma;
                const double sq = std::sqrt(b * b - 4.0 * r * r);
                double rho1 = 0.5 * (sq - b);
                double rho2 = 0.5 * (-b - sq);
                if (std::fabs(rho1) > 1.0) {
                    rho1 = 1.0 / rho1;
                    value = rho1;
                }
                if (std::fabs(rho2) > 1.0) {
                    rho2 = 1.0 / rho2;
                    value *= rho2;
                }
                r = std::sqrt(rho2 * rho1);
                if (r > 0.0) gamma = 0.5 * (rho2 + rho1) / r;
            } else if (std::fabs(r) > 1.0) {
                // A negative r describes the same pair as (-gamma, -r): its
                // roots lie outside the circle just the same.
                r = 1.0 / r;
                value = r * r;
            }
            adjustGain(value);
            i += 2;
        } else {
            double& rho = x[i];
            if (std::fabs(rho) > 1.0) {
                rho = 1.0 / rho;
                adjustGain(rho);
            }
            i += 1;
        }
    }
}
}  // namespace

void reflectIntoUnitCircle(double* x, const ParamKind* kinds, int nb, int na) {
    reflectRange(x, kinds, 1, nb + 1, true);
    reflectRange(x, kinds, nb + 1, nb + na + 1, false);
}

}  // namespace iirp
