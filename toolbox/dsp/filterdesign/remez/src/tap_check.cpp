// The check of the finished taps: their own amplitude against the designed
// P at every record of the last solve (see taps.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernels.h"
#include "taps.h"

namespace remez {

namespace {

// Zero-phase amplitude of N taps: sum h_k cos((k-c) w) for the symmetric
// types, sum h_k sin((k-c) w) for the antisymmetric ones, c = (N-1)/2.
// Taps at k and N-1-k share one angle (cos is even, sin odd), so the sum
// runs over pair sums g_m at angles (first + m) w.  Those angles satisfy
// phi_{m+1} = 2 cos(w) phi_m - phi_{m-1}, so Clenshaw's recurrence sums
// them, in extended precision, so that the sum's own rounding stays well
// below that of the taps.
class TapAmplitude {
public:
    TapAmplitude(const double* h, int N, int type) : length_(N), sine_(type >= 3), half_(N / 2), g_(N / 2 + 2, 0.0L) {
        for (int m = 0; m < half_; ++m) {
            const int up = N - half_ + m, down = half_ - 1 - m;  // offsets +-(first + m)
            g_[m] = sine_ ? static_cast<Real>(h[up]) - h[down] : static_cast<Real>(h[up]) + h[down];
        }
        centre_ = (N % 2 == 1 && !sine_) ? h[half_] : 0.0L;
    }

    // Amplitudes at w[0] and w[1], side by side.
    void pair(const double* w, double* out) const {
        Real phi0[2], phi1[2], alpha[2];
        for (int p = 0; p < 2; ++p)
            start(w[p], phi0[p], phi1[p], alpha[p]);
        Real b1a = 0, b2a = 0, b1b = 0, b2b = 0;
        for (int m = half_ - 1; m >= 1; --m) {
            const Real na = g_[m] + alpha[0] * b1a - b2a;
            const Real nb = g_[m] + alpha[1] * b1b - b2b;
            b2a = b1a;
            b1a = na;
            b2b = b1b;
            b1b = nb;
        }
        if (half_ == 0) {
            out[0] = out[1] = static_cast<double>(centre_);
            return;
        }
        out[0] = static_cast<double>(centre_ + phi0[0] * (g_[0] - b2a) + phi1[0] * b1a);
        out[1] = static_cast<double>(centre_ + phi0[1] * (g_[0] - b2b) + phi1[1] * b1b);
    }

private:
    using Real = Extended;

    // phi_0 and phi_1 (cos or sin of first w and (first + 1) w) and 2 cos w.
    // exp(i first w) by quadrants, so that the extended-precision functions
    // see at most pi/4 and skip their slow argument reduction.
    void start(double w, Real& phi0, Real& phi1, Real& alpha) const {
        const Real quarter = 1.57079632679489661923132169163975144L;
        const Real first = (length_ % 2 == 1) ? 1.0L : 0.5L;
        const Real t = first * w;
        const Real turns = std::rint(t / quarter);  // as nearbyint, without its costly flag save
        const int q = static_cast<int>(turns) & 3;
        const Real rest = t - turns * quarter;
        const Real c = std::cos(rest), s = std::sin(rest);
        const Real zr = q == 0 ? c : q == 1 ? -s : q == 2 ? -c : s;
        const Real zi = q == 0 ? s : q == 1 ? c : q == 2 ? -s : -c;
        Real tr = zr, ti = zi;   // first = 1: the turn exp(i w) is z
        if (length_ % 2 == 0) {  // first = 1/2: the turn is z squared
            tr = zr * zr - zi * zi;
            ti = 2 * zr * zi;
        }
        phi0 = sine_ ? zi : zr;
        phi1 = sine_ ? zr * ti + zi * tr : zr * tr - zi * ti;
        alpha = 2 * tr;
    }

    int length_;
    bool sine_;
    int half_;
    std::vector<Real> g_;
    Real centre_ = 0;
};

}  // namespace

// True when every weighted difference at the records of the last solve, in
// double precision and widened by a bound on its own rounding, stays within
// allowed[j]: the extended-precision differences then do as well.  False
// says nothing (the caller measures again in extended precision).
bool Taps::passQuickly(const double* taps, const double* allowed) const {
    const bool sine = type_ >= 3;
    const int half = length_ / 2;
    if (half < 1) return false;
    std::vector<double> g(half);
    double phiGrowth = 0;
    for (int m = 0; m < half; ++m) {
        const int up = length_ - half + m, down = half - 1 - m;
        g[m] = sine ? taps[up] - taps[down] : taps[up] + taps[down];
        phiGrowth += std::fabs(g[m]) * (m + 1.0) * (m + 8.0);
    }
    const double centre = (length_ % 2 == 1 && !sine) ? taps[half] : 0.0;
    const double first = length_ % 2 == 1 ? 1.0 : 0.5;
    const double eps = std::numeric_limits<double>::epsilon();
    // Every bound holds eps phiGrowth: where that alone exceeds a record's
    // allowance (a strict check of a ripple near the rounding level), the
    // amplitudes need not be computed.
    for (int j = 0; j < ripple_.recordCount; ++j)
        if (!(std::fabs(input_.gridWeight[ripple_.recordIndex[j]]) * (eps * phiGrowth) <= allowed[j])) return false;
    for (int j = 0; j < ripple_.recordCount; j += 4) {
        double alpha[4], phi0[4], phi1[4], amplitude[4], bound[4];
        for (int p = 0; p < 4; ++p) {
            const double w = grid_.omega[ripple_.recordIndex[std::min(j + p, ripple_.recordCount - 1)]];
            const double t0 = first * w, t1 = (first + 1) * w;
            const double cosine = std::cos(w);
            alpha[p] = 2 * cosine;
            // For odd lengths the first angle is w itself.
            phi0[p] = sine ? std::sin(t0) : first == 1.0 ? cosine : std::cos(t0);
            phi1[p] = sine ? std::sin(t1) : std::cos(t1);
        }
        kernels::quickAmplitudes4(g.data(), half, centre, phiGrowth, alpha, phi0, phi1, amplitude, bound);
        for (int p = 0; p < 4 && j + p < ripple_.recordCount; ++p) {
            const int i = ripple_.recordIndex[j + p];
            const double weight = input_.gridWeight[i];
            const double q = weight == 0 ? 0 : grid_.weight[i] / weight;
            const double deviation = std::fabs(weight * (amplitude[p] - q * ripple_.recordValue[j + p]));
            const double slack = std::fabs(weight) * (bound[p] + eps * std::fabs(amplitude[p]));
            if (!((deviation + slack) * (1 + 4 * eps) <= allowed[j + p])) return false;
        }
    }
    return true;
}

// Weighted differences |W (A_taps - Q P)| at every record of the last solve.
// Given limits, it stops after the first pair of records with a difference
// above its limit (one failure settles a check); the entries after it stay
// NaN.
std::vector<double> Taps::deviations(const double* taps, const double* limits) const {
    const TapAmplitude amplitude(taps, length_, type_);
    std::vector<double> out(ripple_.recordCount, std::numeric_limits<double>::quiet_NaN());
    bool exceeded = false;
    for (int j = 0; j < ripple_.recordCount && !exceeded; j += 2) {
        const int j1 = j + 1 < ripple_.recordCount ? j + 1 : j;
        const double w[2] = {grid_.omega[ripple_.recordIndex[j]], grid_.omega[ripple_.recordIndex[j1]]};
        double a[2];
        amplitude.pair(w, a);
        for (int p = 0; p < 2 && j + p < ripple_.recordCount; ++p) {
            const int i = ripple_.recordIndex[j + p];
            const double weight = input_.gridWeight[i];
            const double q = weight == 0 ? 0 : grid_.weight[i] / weight;
            out[j + p] = std::fabs(weight * (a[p] - q * ripple_.recordValue[j + p]));
            if (limits != nullptr && !(out[j + p] <= limits[j + p])) exceeded = true;
        }
    }
    return out;
}

double Taps::deviation(const double* taps) const {
    double worst = 0;
    for (double d : deviations(taps))
        if (!(d <= worst)) worst = d;  // NaN sticks
    return worst;
}

// Rounding level of the taps' amplitude, before the weight: the designed
// amplitude is a sum of N terms, each about as large as the largest
// amplitude at the checked points; the taps themselves are rounded, each to
// half an eps of its size.
double Taps::rounding(const double* taps) const {
    double size = 0, tapSum = 0;
    for (int n = 0; n < length_; ++n)
        tapSum += std::fabs(taps[n]);
    for (int j = 0; j < ripple_.recordCount; ++j) {
        const int i = ripple_.recordIndex[j];
        const double w = input_.gridWeight[i];
        const double q = w == 0 ? 0 : grid_.weight[i] / w;
        const double a = std::fabs(q * ripple_.recordValue[j]);
        if (a > size) size = a;
    }
    return kRoundingUnits * std::numeric_limits<double>::epsilon() * (length_ * size + tapSum);
}

// Allowed weighted difference at record j for the taps' rounding level
// `roundingLevel` (before the weight): a millionth of the ripple plus the
// weighted rounding level (none when strict), the latter at most
// kRoundingCeiling of the ripple.  At a forced point P meets its target
// exactly, and the taps must as well: there the rounding level alone is
// allowed, strict or not.
double Taps::allowance(int j, double roundingLevel, bool strict) const {
    const int i = ripple_.recordIndex[j];
    const double ripple = std::fabs(ripple_.delta[grid_.group[i]]);
    const double rounded = std::fmin(roundingLevel * std::fabs(input_.gridWeight[i]), kRoundingCeiling * ripple);
    if (j < ripple_.forcedRecords) return rounded;
    return Design::kTapTolerance * ripple + (strict ? 0.0 : rounded);
}

int Taps::check(const double* taps, bool strict) const {
    const double level = rounding(taps);
    std::vector<double> allowed(ripple_.recordCount);
    for (int j = 0; j < ripple_.recordCount; ++j)
        allowed[j] = allowance(j, level, strict);
    // Most taps pass clearly; the extended-precision sums settle the rest.
    if (passQuickly(taps, allowed.data())) return kConverged;
    const std::vector<double> deviation = deviations(taps, allowed.data());
    for (int j = 0; j < ripple_.recordCount; ++j)
        if (!(deviation[j] <= allowed[j])) return kTapsMismatch;
    return kConverged;
}

}  // namespace remez
