// Magnitude error at the samples, its gradient, and the weighted p-norm.
#include <algorithm>
#include <cmath>
#include <limits>

#include "iirp/lpnorm_design.h"

namespace iirp {

namespace {
constexpr double kFloorD = 2.2204e-16;

// |factor(e^jw)|^2 of a pair (gamma, r) or a real root rho.
inline double pairD(double g, double r, double c1, double c2) {
    const double r2 = r * r;
    return ((4.0 * g * g * r2 + 1.0) + r2 * r2) - 4.0 * g * r * (r2 + 1.0) * c1 + 2.0 * r2 * c2;
}
inline double realD(double rho, double c1) { return (rho * rho + 1.0) - 2.0 * rho * c1; }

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
}  // namespace

void DesignContext::accumulateFactors(const double* x, int first, int last, double c1, double c2,
                                      double& product) const {
    for (int i = first; i < last;) {
        double d;
        if (kinds_[i].kind == kPairCosine && i + 1 < last) {
            d = pairD(x[i], x[i + 1], c1, c2);
            i += 2;
        } else {
            d = realD(x[i], c1);
            i += 1;
        }
        product *= d < 0.0 ? kFloorD : d;
    }
}

double DesignContext::errorAtSample(const double* x, int s) {
    const int K = nb_ + na_;
    double num = 1.0, den = 1.0;
    accumulateFactors(x, 1, nb_ + 1, cos1_[s], cos2_[s], num);
    accumulateFactors(x, nb_ + 1, K + 1, cos1_[s], cos2_[s], den);
    unitGainMag_[s] = std::sqrt(num / den);
    const double mag = unitGainMag_[s] * x[0];
    const double diff = mag - desired_[s];
    mag_[s] = mag;
    sign_[s] = diff >= 0.0 ? 1.0 : -1.0;
    err_[s] = weight_[s] * std::fabs(diff);
    return err_[s];
}

void DesignContext::errorGradient(const double* x, int s, double* gradient) const {
    const int K = nb_ + na_;
    const double c1 = cos1_[s];
    const double c2 = cos2_[s];
    const double sw = sign_[s] * weight_[s];
    const double swMag = sw * mag_[s];
    // d e / d g = sigma W mag / g, formed without dividing by g so that a zero gain stays finite.
    gradient[0] = sw * unitGainMag_[s];

    for (int i = 1; i <= K;) {
        const double sideSign = i <= nb_ ? 1.0 : -1.0;
        const int kindEnd = i <= nb_ ? nb_ + 1 : K + 1;
        if (kinds_[i].kind == kPairCosine && i + 1 < kindEnd) {
            const double g = x[i], r = x[i + 1];
            const double r2 = r * r;
            const double D = pairD(g, r, c1, c2);
            const double scale = sideSign * swMag / D;
            gradient[i] = scale * (4.0 * g * r2 - 2.0 * r * (1.0 + r2) * c1);
            gradient[i + 1] = scale * 2.0 * (2.0 * g * g * r + r2 * r - g * (1.0 + 3.0 * r2) * c1 + r * c2);
            i += 2;
        } else {
            const double rho = x[i];
            gradient[i] = sideSign * swMag * (rho - c1) / realD(rho, c1);
            i += 1;
        }
    }
}

double DesignContext::pNorm(const double* x, int p) {
    double emax = 0.0;
    for (int s = 0; s < sampleCount_; ++s) emax = std::max(emax, errorAtSample(x, s));
    if (!(emax > 0.0)) return emax;  // a perfect fit (or NaN) has nothing to scale by
    double sum = 0.0;
    for (int s = 0; s < sampleCount_; ++s) sum += ipow(err_[s] / emax, p);
    return std::pow(sum, 1.0 / p) * emax;
}

double DesignContext::pNorm(const double* x, int p, double* gradient) {
    const int n = paramCount();
    std::fill(gradient, gradient + n, 0.0);
    double emax = 0.0;
    for (int s = 0; s < sampleCount_; ++s) emax = std::max(emax, errorAtSample(x, s));
    if (!(emax > 0.0)) return emax;
    double sum = 0.0;
    double* de = sampleGradient_.data();
    for (int s = 0; s < sampleCount_; ++s) {
        const double u = err_[s] / emax;
        const double up1 = ipow(u, p - 1);
        sum += up1 * u;
        errorGradient(x, s, de);
        for (int k = 0; k < n; ++k) gradient[k] += up1 * de[k];
    }
    const double factor = std::pow(sum, 1.0 / p - 1.0);
    for (int k = 0; k < n; ++k) gradient[k] *= factor;
    return std::pow(sum, 1.0 / p) * emax;
}

}  // namespace iirp
