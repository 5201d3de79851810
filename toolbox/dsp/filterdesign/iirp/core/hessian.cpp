// Second derivatives of the sample errors and the exact p-norm Hessian.
//
// With L = log mag = log g + 1/2 sum(num log D) - 1/2 sum(den log D), the
// error e = sigma W (mag - A) has de/dx = sigma W mag L_x and
// d2e/dxdy = sigma W mag (L_x L_y + L_xy), where L_xy is non-zero only for
// two parameters of one factor (and d2e/dg2 = 0).
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "factors.h"
#include "iirp/hessian.h"

namespace iirp {

using namespace detail;

void DesignContext::errorSecondDerivatives(const double* x, int s, const int* free, int n,
                                           double* second) const {
    const int K = nb_ + na_;
    const double c1 = cos1_[s];
    const double c2 = cos2_[s];
    const double sw = sign_[s] * weight_[s];
    const double swMag = sw * mag_[s];
    double* L = logDerivative_.data();
    L[0] = 0.0;  // the gain's terms use the magnitude for gain 1 instead of mag / g

    // L_x of every factor parameter, and the factor each belongs to.
    for (int i = 1; i <= K;) {
        const double half = i <= nb_ ? 0.5 : -0.5;
        const int kindEnd = i <= nb_ ? nb_ + 1 : K + 1;
        if (kinds_[i].kind == kPairCosine && i + 1 < kindEnd) {
            const double D = pairD(x[i], x[i + 1], c1, c2);
            const PairDerivatives dD = pairDerivatives(x[i], x[i + 1], c1, c2);
            L[i] = half * dD.dg / D;
            L[i + 1] = half * dD.dr / D;
            i += 2;
        } else {
            L[i] = half * (2.0 * x[i] - 2.0 * c1) / realD(x[i], c1);
            i += 1;
        }
    }
    // L_xy within one factor: half (D_xy / D - D_x D_y / D^2) = half D_xy / D - 2 L_x L_y / half.
    auto withinFactor = [&](int a, int b) -> double {
        const double half = a <= nb_ ? 0.5 : -0.5;
        const int kindEnd = a <= nb_ ? nb_ + 1 : K + 1;
        const int first = kinds_[a].kind == kPairRadius ? a - 1 : a;
        const bool pair = kinds_[first].kind == kPairCosine && first + 1 < kindEnd;
        if (!pair) {
            if (a != b) return 0.0;
            const double D = realD(x[a], c1);
            return half * 2.0 / D - L[a] * L[a] / half;
        }
        if (b != first && b != first + 1) return 0.0;
        const double D = pairD(x[first], x[first + 1], c1, c2);
        const PairDerivatives dD = pairDerivatives(x[first], x[first + 1], c1, c2);
        const double dxy = a == b ? (a == first ? dD.dgg : dD.drr) : dD.dgr;
        return half * dxy / D - L[a] * L[b] / half;
    };

    for (int k = 0; k < n; ++k) {
        const int a = free[k];
        for (int j = 0; j <= k; ++j) {
            const int b = free[j];
            double value;
            if (a == 0 && b == 0) {
                value = 0.0;
            } else if (a == 0 || b == 0) {
                value = sw * unitGainMag_[s] * L[a == 0 ? b : a];
            } else {
                value = swMag * (L[a] * L[b] + withinFactor(a, b));
            }
            second[static_cast<std::size_t>(k) * n + j] = value;
        }
    }
}

double pNormHessian(DesignContext& design, const double* x, int p, const int* free, int n, double* H) {
    const std::size_t un = static_cast<std::size_t>(n);
    std::fill(H, H + un * un, 0.0);
    const double emax = design.largestError(x);
    if (!(emax > 0.0)) return emax;

    WorkMemory& memory = design.memory();
    WorkArray<double> delta(memory, static_cast<std::size_t>(design.paramCount()));
    WorkArray<double> second(memory, un * un), G(memory, un), P(memory, un);
    double sum = 0.0;
    for (int s = 0; s < design.sampleCount(); ++s) {
        const double u = design.sampleError()[s] / emax;
        const double a = ipow(u, p - 1);
        const double b = p >= 2 ? (p - 1) * ipow(u, p - 2) : 0.0;
        sum += a * u;
        design.errorGradient(x, s, delta.data());
        design.errorSecondDerivatives(x, s, free, n, second.data());
        for (int k = 0; k < n; ++k) {
            const double dk = delta[free[k]];
            G[k] += dk * a;
            P[k] += a * p * dk / emax;
            for (int j = 0; j <= k; ++j)
                H[k * un + j] += delta[free[j]] * b * dk / emax + a * second[k * un + j];
        }
    }
    const double c1 = std::pow(sum, 1.0 / p - 1.0);
    const double c2 = (1.0 / p - 1.0) * std::pow(sum, 1.0 / p - 2.0);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j <= k; ++j) {
            const double h = G[j] * c2 * P[k] + H[k * un + j] * c1;
            H[k * un + j] = h;
            H[j * un + k] = h;
        }
    return emax;
}

}  // namespace iirp
