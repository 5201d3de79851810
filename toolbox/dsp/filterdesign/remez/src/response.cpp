// Taps from the final amplitude polynomial, and the direction check of the
// response at the band edges.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "remez/design.h"

namespace remez {

namespace {

const double kPi = 4.0 * std::atan(1.0);

// cos(a pi / (2L)) from an angle of at most pi/4 (octant symmetry), so
// that the extended-precision functions skip their slow argument reduction.
long double cosUnits(long a, long L) {
    const long double unit = 3.14159265358979323846264338327950288L / (2 * L);
    a %= 4 * L;
    if (a < 0) a += 4 * L;
    if (a > 2 * L) a = 4 * L - a;  // cos is even, period 4L units
    long double sign = 1;
    if (a > L) {  // cos(pi - t) = -cos t
        a = 2 * L - a;
        sign = -1;
    }
    if (2 * a > L) return sign * std::sin((L - a) * unit);  // cos t = sin(pi/2 - t)
    return sign * std::cos(a * unit);
}

// cos(r 2 pi / L) for r = 0..K, L = 2K+1: the cosines of the sample angles.
template <typename Real>
std::vector<Real> sampleCosines(int K) {
    const int L = 2 * K + 1;
    const Real step = 2 * Real(kPi) / L;
    std::vector<Real> cosines(K + 1);
    for (int r = 0; r <= K; ++r) {
        if constexpr (sizeof(Real) > sizeof(double))
            cosines[r] = cosUnits(4L * r, L);
        else
            cosines[r] = std::cos(r * step);
    }
    return cosines;
}

// The double-precision sums of cosineCoefficients: c_n = (2 sum_{k=1..K}
// cosTable[n k mod L] A_k + A_0) / L, L = 2K+1, each with four partial sums
// (term k goes to sum k mod 4).  Four coefficients advance side by side as
// the lanes of one vector: lane q holds coefficient n0 + q, its phase
// (n0 + q) k mod L and its sums, and computes exactly what a scalar loop
// over that coefficient would.
__attribute__((target_clones("avx512f", "avx2", "default")))
void cosineSums(const double* A, int K, const double* cosTable, double* c) {
    typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
    const int L = 2 * K + 1;
    for (int n0 = 0; n0 <= K; n0 += 4) {
        // Lanes past K advance by 0: their phase stays within the table.
        const int a0 = n0, a1 = n0 + 1 <= K ? n0 + 1 : 0, a2 = n0 + 2 <= K ? n0 + 2 : 0,
                  a3 = n0 + 3 <= K ? n0 + 3 : 0;
        int p0 = 0, p1 = 0, p2 = 0, p3 = 0;  // (n0 + q) k mod L
        // Adds term k to a sum (by reference: a vector return value would
        // change the call's ABI from clone to clone).
        auto add = [&](Lanes4& sum, int k) {
            p0 += a0;
            p1 += a1;
            p2 += a2;
            p3 += a3;
            p0 = p0 >= L ? p0 - L : p0;
            p1 = p1 >= L ? p1 - L : p1;
            p2 = p2 >= L ? p2 - L : p2;
            p3 = p3 >= L ? p3 - L : p3;
            const Lanes4 cosines = {cosTable[p0], cosTable[p1], cosTable[p2], cosTable[p3]};
            sum += cosines * A[k];
        };
        Lanes4 s0 = {}, s1 = {}, s2 = {}, s3 = {};
        int k = 1;
        for (; k + 3 <= K; k += 4) {
            add(s1, k);
            add(s2, k + 1);
            add(s3, k + 2);
            add(s0, k + 3);
        }
        for (; k <= K; ++k) add(k % 4 == 1 ? s1 : k % 4 == 2 ? s2 : s3, k);
        for (int q = 0; q < 4 && n0 + q <= K; ++q) {
            const double acc = (s0[q] + s1[q]) + (s2[q] + s3[q]);
            c[n0 + q] = (2 * acc + A[0]) / L;
        }
    }
}

// Coefficients of a polynomial of degree K in cos(theta), written as
// a_0 + 2 sum a_n cos(n theta), from its samples A_k at theta = k 2 pi / L,
// L = 2K+1: the inverse DFT of the even sequence.  `cosines` holds
// sampleCosines(K).
template <typename Real>
std::vector<Real> cosineCoefficients(const std::vector<Real>& A, const std::vector<Real>& cosines) {
    const int K = static_cast<int>(A.size()) - 1;
    const int L = 2 * K + 1;
    std::vector<Real> c(K + 1);
    // cos(n k step) has period L in n k: one table of L cosines serves all.
    std::vector<Real> cosTable(L);
    // cos((L - r) step) = cos(r step): half the table mirrors the other.
    for (int r = 0; r <= K; ++r) {
        cosTable[r] = cosines[r];
        if (r > 0) cosTable[L - r] = cosTable[r];
    }
    // Four partial sums per coefficient: term k goes to sum k mod 4.
    if constexpr (sizeof(Real) > sizeof(double)) {
        // Extended precision has only eight registers: one coefficient at a
        // time, its four sums named so that they stay in registers.
        for (int n = 0; n <= K; ++n) {
            Real s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            int phase = 0;  // (n k) mod L
            auto term = [&](int k) {
                phase += n;
                if (phase >= L) phase -= L;
                return cosTable[phase] * A[k];
            };
            int k = 1;
            for (; k + 3 <= K; k += 4) {
                s1 += term(k);
                s2 += term(k + 1);
                s3 += term(k + 2);
                s0 += term(k + 3);
            }
            for (; k <= K; ++k) (k % 4 == 1 ? s1 : k % 4 == 2 ? s2 : s3) += term(k);
            c[n] = (2 * ((s0 + s1) + (s2 + s3)) + A[0]) / L;
        }
    } else {
        cosineSums(A.data(), K, cosTable.data(), c.data());
    }
    return c;
}

// Chebyshev coefficients in x of sum c_n T_n(y) with y = scale * x + shift,
// by Clenshaw's recurrence on coefficient vectors (multiplying by x in the
// Chebyshev basis: x T_0 = T_1, x T_k = (T_{k-1} + T_{k+1}) / 2).
template <typename Real>
std::vector<Real> chebyshevInX(const std::vector<Real>& c, Real scale, Real shift) {
    const int K = static_cast<int>(c.size()) - 1;
    const std::size_t size = K + 2;
    // One entry of padding past `size`, always 0, so that every entry's
    // upper neighbour can be read.
    std::vector<Real> b1(size + 1, 0), b2(size + 1, 0), next(size + 1, 0);
    // Entry k of y v in the Chebyshev basis of x from v[k-1] (v[0] counts
    // twice below entry 1), v[k] and v[k+1].
    auto timesY = [&](Real below, Real here, Real above) -> Real {
        return scale * (below + above) * Real(0.5) + shift * here;  // halving is exact
    };
    // out = 2 (y v) - older over the first `live` entries (the entries past
    // them are 0 in every vector), the neighbours carried from entry to
    // entry instead of loaded again.
    auto step = [&](const std::vector<Real>& v, const std::vector<Real>& older, std::vector<Real>& out,
                    std::size_t live) {
        Real here = v[0], above = v[1];
        out[0] = 2 * timesY(0, here, above) - older[0];
        Real below = 2 * here;
        for (std::size_t k = 1; k < live; ++k) {
            here = above;
            above = v[k + 1];
            out[k] = 2 * timesY(below, here, above) - older[k];
            below = here;
        }
    };
    for (int n = K; n >= 1; --n) {
        // b1 has degree K - n - 1: the new vector reaches degree K - n.
        step(b1, b2, next, std::min(size, std::size_t(K - n + 2)));
        next[0] += c[n];
        std::swap(b2, b1);
        std::swap(b1, next);
    }
    std::vector<Real> a(K + 1);
    a[0] = timesY(0, b1[0], b1[1]) - b2[0];
    for (std::size_t k = 1; k <= std::size_t(K); ++k)
        a[k] = timesY(k == 1 ? 2 * b1[0] : b1[k - 1], b1[k], b1[k + 1]) - b2[k];
    a[0] += c[0];
    return a;
}

// v scaled by a power of two into [1/2, 1), the power added to exponent.
long double scaledDown(long double v, int& exponent) {
    int e = 0;
    v = std::frexp(v, &e);
    exponent += e;
    return v;
}

#if defined(__SIZEOF_FLOAT128__)
using Quad = __float128;

// The same scaling in quad precision.  The exponent is read from the long
// double conversion (the same range); the scaling itself is exact.
Quad scaledDown(Quad v, int& exponent) {
    int e = 0;
    std::frexp(static_cast<long double>(v), &e);
    exponent += e;
    return v * static_cast<Quad>(std::ldexp(1.0L, -e));
}
#endif

// P at the abscissae xs by the first barycentric form over the n nodes
// (xn, pn), P(x) = l(x) sum v_k P_k / (x - x_k), in the precision of the
// weights v_k, which are scaled by 2^-weightExponent.  l carries a factor 2
// per node (the weights one per other node) and is renormalised after every
// 32nd node, so that long filters stay within range.
template <typename Real>
std::vector<long double> firstFormSamples(const double* xn, const double* pn, int n, const std::vector<Real>& weights,
                                          int weightExponent, const std::vector<long double>& xs) {
    std::vector<long double> out(xs.size());
    for (std::size_t s = 0; s < xs.size(); ++s) {
        const Real x = xs[s];
        Real sum = 0, product = 0.5;  // n factors of 2 in l, n - 1 in v
        int exponent = weightExponent;
        bool atNode = false;
        for (int k = 0; k < n && !atNode; ++k) {
            const Real dx = x - xn[k];
            if (dx == 0) {
                out[s] = pn[k];
                atNode = true;
                break;
            }
            sum += weights[k] * pn[k] / dx;
            product *= 2 * dx;
            if (k % 32 == 31) product = scaledDown(product, exponent);
        }
        if (!atNode) out[s] = std::ldexp(static_cast<long double>(product * sum), exponent);
    }
    return out;
}

#if defined(__SIZEOF_FLOAT128__)
// P at the abscissae xs as sampleExtended takes it, weights and sums in
// quad precision (software arithmetic, 113 bits).  In a wide free region
// between the bands the interpolant magnifies every rounding by its Lebesgue
// function, 10^8 and more; there even extended precision leaves errors that
// the taps carry far beyond their own rounding.
std::vector<long double> quadSamples(const double* xn, const double* pn, int n, const std::vector<long double>& xs) {
    std::vector<Quad> weight(n);
    std::vector<int> weightExponent(n, 0);
    for (int k = 0; k < n; ++k) {
        Quad product = 1;
        int exponent = 0;
        for (int j = 0; j < n; ++j) {
            if (j == k) continue;
            product *= 2 * (static_cast<Quad>(xn[k]) - xn[j]);
            if (j % 32 == 31) product = scaledDown(product, exponent);
        }
        weight[k] = 1 / scaledDown(product, exponent);  // times 2^-exponent
        weightExponent[k] = -exponent;
    }
    // Each weight's own power of two, relative to the largest, goes into the
    // weight itself, so that the sum runs over one scale.
    const int top = n > 0 ? *std::max_element(weightExponent.begin(), weightExponent.end()) : 0;
    for (int k = 0; k < n; ++k) weight[k] *= static_cast<Quad>(std::ldexp(1.0L, weightExponent[k] - top));
    return firstFormSamples(xn, pn, n, weight, top, xs);
}
constexpr bool kQuadSamples = true;
#else
constexpr bool kQuadSamples = false;
#endif

}  // namespace

// P at the given abscissae by the first barycentric form,
// P(x) = l(x) sum v_k P_k / (x - x_k), l(x) = prod (x - x_k), with weights
// v_k and l recomputed in extended precision.  Far from the nodes (in a wide
// transition band, say) the interpolant magnifies every rounding of the
// weights and sums; the extra bits keep those samples, and with them the
// taps, true to the node values.  Products carry a factor 2 per term and are
// renormalised as they grow, so that long filters stay within range.
// extendedWeights gives the v_k.
std::vector<long double> Design::extendedWeights() const {
    const int n = nodeCount_;
    std::vector<long double> v(n);
    // Two nodes' products side by side (two independent chains of
    // products); each runs over the other nodes in order, renormalised
    // after every 32nd of them.
    for (int k = 0; k < n; k += 2) {
        const int k1 = k + 1 < n ? k + 1 : k;
        const long double x0 = nodeX_[k], x1 = nodeX_[k1];
        long double product0 = 1, product1 = 1;
        int exponent0 = 0, exponent1 = 0;
        auto times = [&](long double& product, int& exponent, long double x, int j) {
            product *= 2 * (x - nodeX_[j]);
            if (j % 32 == 31) product = scaledDown(product, exponent);
        };
        for (int j = 0; j < n; ++j) {
            if (j != k) times(product0, exponent0, x0, j);
            if (j != k1) times(product1, exponent1, x1, j);
        }
        v[k] = std::ldexp(1 / product0, -exponent0);
        v[k1] = std::ldexp(1 / product1, -exponent1);
    }
    return v;
}

std::vector<long double> Design::sampleExtended(const std::vector<long double>& xs,
                                                const std::vector<long double>& v) const {
    return firstFormSamples(nodeX_.data(), nodeP_.data(), nodeCount_, v, 0, xs);
}

// Cosine coefficients a_0..a_K of P (tap scale) from samples of P taken in
// extended precision (sampleExtended).  Mapped: the samples lie in
// y = (x - centre) / halfWidth over the grid's own x range, and the
// coefficients in y are converted back to x.  `cosines` holds
// sampleCosines<long double>(N / 2).
std::vector<double> Design::extendedCoefficients(bool mapped, const std::vector<long double>& cosines,
                                                 bool quad) const {
    const int K = N_ / 2;
    const long double xHigh = mapped ? xGrid_[0] : 1, xLow = mapped ? xGrid_[G_ - 1] : -1;
    const long double centre = (xHigh + xLow) / 2, halfWidth = (xHigh - xLow) / 2;
    std::vector<long double> xs(K + 1);
    for (int k = 0; k <= K; ++k) xs[k] = centre + halfWidth * cosines[k];
    std::vector<long double> samples;
#if defined(__SIZEOF_FLOAT128__)
    if (quad) samples = quadSamples(nodeX_.data(), nodeP_.data(), nodeCount_, xs);
#endif
    if (samples.empty()) samples = sampleExtended(xs, extendedWeights());
    std::vector<long double> c = cosineCoefficients(samples, cosines);
    if (mapped) {
        // The coefficients hold c_n / 2 for n >= 1 (the tap scale); the
        // conversion works on the Chebyshev series itself.
        for (int n = 1; n <= K; ++n) c[n] *= 2;
        c = chebyshevInX(c, 1 / halfWidth, -centre / halfWidth);
        for (int n = 1; n <= K; ++n) c[n] *= 0.5L;
    }
    return std::vector<double>(c.begin(), c.end());
}

// The same in double precision, P sampled by the barycentric quotient.
std::vector<double> Design::mappedCoefficients(const std::vector<long double>& cosines) const {
    const int K = N_ / 2;
    const double xHigh = xGrid_[0], xLow = xGrid_[G_ - 1];
    const double centre = (xHigh + xLow) / 2, halfWidth = (xHigh - xLow) / 2;
    std::vector<double> A(K + 1);
    for (int k = 0; k <= K; ++k) A[k] = sampleAt(centre + halfWidth * static_cast<double>(cosines[k]));
    std::vector<double> c = cosineCoefficients(A, sampleCosines<double>(K));
    for (int n = 1; n <= K; ++n) c[n] *= 2;
    c = chebyshevInX(c, 1 / halfWidth, -centre / halfWidth);
    for (int n = 1; n <= K; ++n) c[n] /= 2;
    return c;
}

// Samples P at L = 2K+1 equally spaced angles, takes the cosine
// coefficients a_n by the inverse DFT, then maps them to the taps of the
// filter type (Q(w) folded back in).  When the bands reach both 0 and half
// the sampling rate the angles are frequencies and the coefficients are a_n
// directly; should those taps miss the designed response (a very wide
// transition band, where the quotient form of P is not to be trusted), the
// samples are taken again in extended precision.  Otherwise P would be
// sampled far outside the extremals, where the interpolant explodes; then
// the angles are taken in a variable mapped onto the grid's own range and
// the coefficients converted back (as in the 1973 program of McClellan,
// Parks and Rabiner), in double precision first and, unless those taps
// reproduce the designed response to a millionth of the ripple without any
// allowance for rounding (a ripple near the rounding level), in extended
// precision.
int Design::impulseResponse(double* taps) const {
    if (T_ < 1 || T_ > 4) throw DesignError("Signal:remez", "Impulse: unsupported filter type");
    const bool fullBand = in_.bandEdges[0] <= 0 && in_.bandEdges[2 * B_ - 1] >= 1;
    const int K = N_ / 2;
    if (!fullBand) {
        const std::vector<long double> cosines = sampleCosines<long double>(K);
        writeTaps(mappedCoefficients(cosines), taps);
        if (checkTaps(taps, true) == kConverged) return kConverged;
        writeTaps(extendedCoefficients(true, cosines), taps);
        return lastTapCheck(taps, true, cosines);
    }
    // The sample angles' cosines serve both the samples and the inverse DFT.
    const double step = 2 * kPi / (2 * K + 1);
    const std::vector<double> cosines = sampleCosines<double>(K);
    std::vector<double> A(K + 1);
    for (int k = 0; k <= K; ++k) A[k] = evaluateAtFrequency(k * step, cosines[k]);
    writeTaps(cosineCoefficients(A, cosines), taps);
    if (checkTaps(taps) == kConverged) return kConverged;
    const std::vector<long double> extendedCosines = sampleCosines<long double>(K);
    writeTaps(extendedCoefficients(false, extendedCosines), taps);
    return lastTapCheck(taps, false, extendedCosines);
}

// checkTaps' verdict on the extended-precision taps.  Where they fail but
// taps rounded to double can still keep to the ripple (their plain rounding
// level, one eps per term without checkTaps' margin, fits every allowance),
// the samples are taken once more in quad precision, and those taps are
// returned with their verdict: in a wide free region between the bands the
// samples lose digits to the interpolant's growth even in extended
// precision.
int Design::lastTapCheck(double* taps, bool mapped, const std::vector<long double>& cosines) const {
    const int status = checkTaps(taps);
    if (status == kConverged || !kQuadSamples) return status;
    const double rounding = tapRounding(taps);
    for (int j = 0; j < solvedCount_; ++j) {
        const double weight = std::fabs(in_.gridWeight[solvedIndex_[j]]);
        if (!(rounding / kTapRounding * weight <= tapAllowance(j, rounding))) return status;
    }
    writeTaps(extendedCoefficients(mapped, cosines, true), taps);
    return checkTaps(taps);
}

// Taps of the filter type from the cosine coefficients a_0..a_K of P.
void Design::writeTaps(const std::vector<double>& a, double* taps) const {
    const int K = N_ / 2;
    const int N = N_, M = M_;
    switch (T_) {
    case 1:
        for (int n = 0; n < M; ++n) taps[K + n] = a[n];
        for (int n = 0; n < M; ++n) taps[n] = taps[N - 1 - n];
        break;
    case 2:
        for (int n = 0; n < K; ++n) {
            const double v = 0.5 * (a[n + 1] + a[n]);
            taps[M + n] = v;
            taps[M - 1 - n] = v;
        }
        break;
    case 3:
        taps[K] = 0;
        for (int n = 0; n <= K - 2; ++n) taps[K + 1 + n] = 0.5 * (a[n] - a[n + 2]);
        taps[N - 1] = 0.5 * a[K - 1];
        for (int n = 0; n < K; ++n) taps[n] = -taps[N - 1 - n];
        break;
    case 4:
        for (int n = 0; n < K; ++n) {
            const double v = 0.5 * (a[n] - a[n + 1]);
            taps[M + n] = v;
            taps[M - 1 - n] = -v;
        }
        taps[0] = -0.5 * a[K - 1];
        taps[N - 1] = 0.5 * a[K - 1];
        break;
    }
}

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
    TapAmplitude(const double* h, int N, int type)
        : N_(N), sine_(type >= 3), half_(N / 2), g_(N / 2 + 2, 0.0L) {
        for (int m = 0; m < half_; ++m) {
            const int up = N - half_ + m, down = half_ - 1 - m;  // offsets +-(first + m)
            g_[m] = sine_ ? static_cast<Real>(h[up]) - h[down] : static_cast<Real>(h[up]) + h[down];
        }
        centre_ = (N % 2 == 1 && !sine_) ? h[half_] : 0.0L;
    }

    // Amplitudes at w[0] and w[1], side by side.
    void pair(const double* w, double* out) const {
        Real phi0[2], phi1[2], alpha[2];
        for (int p = 0; p < 2; ++p) start(w[p], phi0[p], phi1[p], alpha[p]);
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
    using Real = long double;

    // phi_0 and phi_1 (cos or sin of first w and (first + 1) w) and 2 cos w.
    // exp(i first w) by quadrants, so that the extended-precision functions
    // see at most pi/4 and skip their slow argument reduction.
    void start(double w, Real& phi0, Real& phi1, Real& alpha) const {
        const Real quarter = 1.57079632679489661923132169163975144L;
        const Real first = (N_ % 2 == 1) ? 1.0L : 0.5L;
        const Real t = first * w;
        const Real turns = std::rint(t / quarter);  // as nearbyint, without its costly flag save
        const int q = static_cast<int>(turns) & 3;
        const Real rest = t - turns * quarter;
        const Real c = std::cos(rest), s = std::sin(rest);
        const Real zr = q == 0 ? c : q == 1 ? -s : q == 2 ? -c : s;
        const Real zi = q == 0 ? s : q == 1 ? c : q == 2 ? -s : -c;
        Real tr = zr, ti = zi;  // first = 1: the turn exp(i w) is z
        if (N_ % 2 == 0) {      // first = 1/2: the turn is z squared
            tr = zr * zr - zi * zi;
            ti = 2 * zr * zi;
        }
        phi0 = sine_ ? zi : zr;
        phi1 = sine_ ? zr * ti + zi * tr : zr * tr - zi * ti;
        alpha = 2 * tr;
    }

    int N_;
    bool sine_;
    int half_;
    std::vector<Real> g_;
    Real centre_ = 0;
};

// Amplitudes of N taps in double precision at four frequencies at once, each
// with a bound on its own rounding error: the quick form of TapAmplitude.
// g holds the pair sums (g_m at angle (first + m) w), alpha = 2 cos w, and
// phi0, phi1 the first two angles' cos or sin (each within a few units of
// rounding).  The bound follows the recurrence: every step's rounding acts
// as a change of its g_m, and the rounded alpha and start values move the
// m-th angle's value by at most eps (m (m - 1) + 6 m); phiGrowth holds
// sum |g_m| (m + 1) (m + 8), which covers the latter for every frequency.
__attribute__((target_clones("avx512f", "avx2", "default")))
void quickAmplitudes4(const double* g, int half, double centre, double phiGrowth, const double* alpha,
                      const double* phi0, const double* phi1, double* amplitude, double* bound) {
    double b1[4] = {0, 0, 0, 0}, b2[4] = {0, 0, 0, 0}, steps[4] = {0, 0, 0, 0};
    for (int m = half - 1; m >= 1; --m)
        for (int p = 0; p < 4; ++p) {
            const double pull = alpha[p] * b1[p];
            const double next = (g[m] + pull) - b2[p];
            steps[p] += (std::fabs(g[m]) + 2 * std::fabs(pull)) + std::fabs(next);
            b2[p] = b1[p];
            b1[p] = next;
        }
    const double eps = std::numeric_limits<double>::epsilon();
    for (int p = 0; p < 4; ++p) {
        const double low = phi0[p] * (g[0] - b2[p]), high = phi1[p] * b1[p];
        amplitude[p] = centre + (low + high);
        const double ends = std::fabs(low) + std::fabs(high) + std::fabs(centre) + std::fabs(g[0]);
        bound[p] = eps * ((2 * steps[p] + phiGrowth) + 4 * ends);
    }
}

}  // namespace

// True when every weighted difference at the records of the last solve, in
// double precision and widened by a bound on its own rounding, stays within
// allowed[j]: the extended-precision differences then do as well.  False
// says nothing (the caller measures again in extended precision).
bool Design::tapsPassQuickly(const double* taps, const double* allowed) const {
    const bool sine = T_ >= 3;
    const int half = N_ / 2;
    if (half < 1) return false;
    std::vector<double> g(half);
    double phiGrowth = 0;
    for (int m = 0; m < half; ++m) {
        const int up = N_ - half + m, down = half - 1 - m;
        g[m] = sine ? taps[up] - taps[down] : taps[up] + taps[down];
        phiGrowth += std::fabs(g[m]) * (m + 1.0) * (m + 8.0);
    }
    const double centre = (N_ % 2 == 1 && !sine) ? taps[half] : 0.0;
    const double first = N_ % 2 == 1 ? 1.0 : 0.5;
    const double eps = std::numeric_limits<double>::epsilon();
    // Every bound holds eps phiGrowth: where that alone exceeds a record's
    // allowance (a strict check of a ripple near the rounding level), the
    // amplitudes need not be computed.
    for (int j = 0; j < solvedCount_; ++j)
        if (!(std::fabs(in_.gridWeight[solvedIndex_[j]]) * (eps * phiGrowth) <= allowed[j])) return false;
    for (int j = 0; j < solvedCount_; j += 4) {
        double alpha[4], phi0[4], phi1[4], amplitude[4], bound[4];
        for (int p = 0; p < 4; ++p) {
            const double w = omega_[solvedIndex_[std::min(j + p, solvedCount_ - 1)]];
            const double t0 = first * w, t1 = (first + 1) * w;
            const double cosine = std::cos(w);
            alpha[p] = 2 * cosine;
            // For odd lengths the first angle is w itself.
            phi0[p] = sine ? std::sin(t0) : first == 1.0 ? cosine : std::cos(t0);
            phi1[p] = sine ? std::sin(t1) : std::cos(t1);
        }
        quickAmplitudes4(g.data(), half, centre, phiGrowth, alpha, phi0, phi1, amplitude, bound);
        for (int p = 0; p < 4 && j + p < solvedCount_; ++p) {
            const int i = solvedIndex_[j + p];
            const double weight = in_.gridWeight[i];
            const double q = weight == 0 ? 0 : Wq_[i] / weight;
            const double deviation = std::fabs(weight * (amplitude[p] - q * solvedP_[j + p]));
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
std::vector<double> Design::solvedDeviations(const double* taps, const double* limits) const {
    const TapAmplitude amplitude(taps, N_, T_);
    std::vector<double> out(solvedCount_, std::numeric_limits<double>::quiet_NaN());
    bool exceeded = false;
    for (int j = 0; j < solvedCount_ && !exceeded; j += 2) {
        const int j1 = j + 1 < solvedCount_ ? j + 1 : j;
        const double w[2] = {omega_[solvedIndex_[j]], omega_[solvedIndex_[j1]]};
        double a[2];
        amplitude.pair(w, a);
        for (int p = 0; p < 2 && j + p < solvedCount_; ++p) {
            const int i = solvedIndex_[j + p];
            const double weight = in_.gridWeight[i];
            const double q = weight == 0 ? 0 : Wq_[i] / weight;
            out[j + p] = std::fabs(weight * (a[p] - q * solvedP_[j + p]));
            if (limits != nullptr && !(out[j + p] <= limits[j + p])) exceeded = true;
        }
    }
    return out;
}

double Design::tapDeviation(const double* taps) const {
    double worst = 0;
    for (double d : solvedDeviations(taps))
        if (!(d <= worst)) worst = d;  // NaN sticks
    return worst;
}

// Rounding level of the taps' amplitude, before the weight: the designed
// amplitude is a sum of N terms, each about as large as the largest
// amplitude at the checked points; the taps themselves are rounded, each to
// half an eps of its size.
double Design::tapRounding(const double* taps) const {
    double size = 0, tapSum = 0;
    for (int n = 0; n < N_; ++n) tapSum += std::fabs(taps[n]);
    for (int j = 0; j < solvedCount_; ++j) {
        const int i = solvedIndex_[j];
        const double w = in_.gridWeight[i];
        const double q = w == 0 ? 0 : Wq_[i] / w;
        const double a = std::fabs(q * solvedP_[j]);
        if (a > size) size = a;
    }
    return kTapRounding * std::numeric_limits<double>::epsilon() * (N_ * size + tapSum);
}

// Allowed weighted difference at record j for a rounding level `rounding`
// (before the weight): a millionth of the ripple plus the weighted rounding
// level, the latter at most kTapRoundingCeiling of the ripple.
double Design::tapAllowance(int j, double rounding) const {
    const int i = solvedIndex_[j];
    const double ripple = std::fabs(delta_[group_[i]]);
    return kTapTolerance * ripple + std::fmin(rounding * std::fabs(in_.gridWeight[i]), kTapRoundingCeiling * ripple);
}

int Design::checkTaps(const double* taps, bool strict) const {
    const double rounding = strict ? 0.0 : tapRounding(taps);
    std::vector<double> allowed(solvedCount_);
    for (int j = 0; j < solvedCount_; ++j) allowed[j] = tapAllowance(j, rounding);
    // Most taps pass clearly; the extended-precision sums settle the rest.
    if (tapsPassQuickly(taps, allowed.data())) return kConverged;
    const std::vector<double> deviation = solvedDeviations(taps, allowed.data());
    for (int j = 0; j < solvedCount_; ++j)
        if (!(deviation[j] <= allowed[j])) return kTapsMismatch;
    return kConverged;
}

// dP/dw at grid point i from the barycentric form of the final nodes.
double Design::slopeAt(int gridIndex) const {
    for (int k = 0; k < nodeCount_; ++k) {
        if (nodeIndex_[k] != gridIndex) continue;
        double sum = 0;
        for (int j = 0; j < nodeCount_; ++j)
            if (j != k) sum += (nodeP_[k] - nodeP_[j]) * nodeW_[j] / (nodeX_[k] - nodeX_[j]);
        return std::sin(nodeOmega_[k]) * sum / nodeW_[k];
    }
    const double w = omega_[gridIndex];
    const double x = std::cos(w);
    double S1 = 0, S2 = 0, T1 = 0, T2 = 0;
    for (int j = 0; j < nodeCount_; ++j) {
        const double u = 1 / (x - nodeX_[j]);
        S1 += nodeW_[j] * nodeP_[j] * u;
        S2 += nodeW_[j] * nodeP_[j] * u * u;
        T1 += nodeW_[j] * u;
        T2 += nodeW_[j] * u * u;
    }
    return (std::sin(w) * S2 * T1 - std::sin(w) * T2 * S1) / (T1 * T1);
}

void Design::edgeSlopeCheck(double* result) const {
    if (B_ < 2) return;
    for (int b = 0; b < B_; ++b) {
        const BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) continue;
        if (b > 0 && !(band.flags & kBandLowerCoded))
            result[2 * b] = slopeAt(band.first) * (band.Dstart - bands_[b - 1].Dend) >= 0 ? 1 : 0;
        if (b < B_ - 1 && !(band.flags & kBandUpperCoded))
            result[2 * b + 1] = slopeAt(band.last) * (bands_[b + 1].Dstart - band.Dend) >= 0 ? 1 : 0;
    }
}

}  // namespace remez
