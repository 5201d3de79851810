// Magnitude error at the samples, its gradient, and the weighted p-norm.
#include <algorithm>
#include <cmath>
#include <limits>

#include "factors.h"
#include "iirp/lpnorm_design.h"

namespace iirp {

using namespace detail;

// Multiplies into product, so the caller must start it at 1. The bound on i + 1 keeps a pair from
// reaching into the other kind's parameters.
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

// Stores magnitude, sign and error for sample s, which the derivative methods read later, so it
// must run with the same x before them. Magnitude 0.9 against desired 1 with weight 2 stores sign
// -1 and error 0.2.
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

// Valid only after errorAtSample has run for this x and s, since the sign and magnitudes come from
// there.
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
            // The 1/2 from the square root is already folded into the two derivative expressions
            // below, so they are half of those in pairDerivatives.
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

// Besides the maximum, this refreshes the stored state of all samples for x; both pNorm overloads
// depend on it.
double DesignContext::largestError(const double* x) {
    double emax = 0.0;
    for (int s = 0; s < sampleCount_; ++s) emax = std::max(emax, errorAtSample(x, s));
    return emax;
}

// Dividing by the largest error keeps the ratios at 1 or below, so high powers do not overflow.
// Errors 3 and 4 with p = 2 give the sum 0.5625 + 1, whose root 1.25 times 4 is 5.
double DesignContext::pNorm(const double* x, int p) {
    const double emax = largestError(x);
    if (!(emax > 0.0)) return emax;  // a perfect fit (or NaN) has nothing to scale by
    double sum = 0.0;
    for (int s = 0; s < sampleCount_; ++s) sum += ipow(err_[s] / emax, p);
    return std::pow(sum, 1.0 / p) * emax;
}

double DesignContext::pNorm(const double* x, int p, double* gradient) {
    const int n = paramCount();
    // Cleared before the early return, so a perfect fit reports a zero gradient.
    std::fill(gradient, gradient + n, 0.0);
    const double emax = largestError(x);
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
    // Chain rule of the p-th root, in which emax cancels. For errors 3 and 4 with p = 2 the factor
    // is 0.8, so the sample gradients are weighted 0.6 and 0.8.
    const double factor = std::pow(sum, 1.0 / p - 1.0);
    for (int k = 0; k < n; ++k) gradient[k] *= factor;
    return std::pow(sum, 1.0 / p) * emax;
}

}  // namespace iirp
