// Making the taps: samples of P, their inverse DFT and the map to the taps
// of the filter type (see taps.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels.h"
#include "taps.h"

namespace remez {

namespace {

// cos(a pi / (2L)) from an angle of at most pi/4 (octant symmetry), so
// that the extended-precision functions skip their slow argument reduction.
Extended cosUnits(long a, long L) {
    const Extended unit = 3.14159265358979323846264338327950288L / (2 * L);
    a %= 4 * L;
    if (a < 0) a += 4 * L;
    if (a > 2 * L) a = 4 * L - a;  // cos is even, period 4L units
    Extended sign = 1;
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
        // One coefficient at a time, its four sums named so that they stay
        // in registers (the x87 has eight).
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
            for (; k <= K; ++k)
                (k % 4 == 1 ? s1 : k % 4 == 2 ? s2 : s3) += term(k);
            c[n] = (2 * ((s0 + s1) + (s2 + s3)) + A[0]) / L;
        }
    } else {
        kernels::cosineSums(A.data(), K, cosTable.data(), c.data());
    }
    return c;
}

// Chebyshev coefficients in x of sum c_n type_n(y) with y = scale * x + shift,
// by Clenshaw's recurrence on coefficient vectors (multiplying by x in the
// Chebyshev basis: x type_0 = type_1, x type_k = (type_{k-1} + type_{k+1}) / 2).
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

// Cosine coefficients in y = (x - centre) / halfWidth back to x.  They hold
// c_n / 2 for n >= 1 (the tap scale); the conversion works on the Chebyshev
// series itself (doubling and halving are exact).
template <typename Real>
std::vector<Real> fromMapped(std::vector<Real> c, Real centre, Real halfWidth) {
    for (std::size_t n = 1; n < c.size(); ++n)
        c[n] *= 2;
    c = chebyshevInX(c, 1 / halfWidth, -centre / halfWidth);
    for (std::size_t n = 1; n < c.size(); ++n)
        c[n] /= 2;
    return c;
}

// P at the abscissae xs by the first form (Interpolant::firstForm), weights and sums in
// quad precision (software arithmetic, 113 bits).  In a wide free region
// between the bands the interpolant magnifies every rounding by its Lebesgue
// function, 10^8 and more; there even extended precision leaves errors that
// the taps carry far beyond their own rounding.
std::vector<Extended> quadSamples(const Interpolant& p, const std::vector<Extended>& xs) {
    const double* xn = p.x.data();
    const int n = p.count;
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
    for (int k = 0; k < n; ++k)
        weight[k] *= static_cast<Quad>(std::ldexp(1.0L, weightExponent[k] - top));
    return p.firstForm(weight, top, xs);
}

}  // namespace

Taps::Taps(const DesignInput& input, const Grid& grid, const Interpolant& p, const RippleSolve& ripple, int terms)
    : input_(input),
      grid_(grid),
      p_(p),
      ripple_(ripple),
      length_(input.filterLength),
      type_(input.filterType),
      terms_(terms) {}

// Cosine coefficients a_0..a_K of P (tap scale) from samples of P taken in
// extended precision (or quad).  Mapped: the samples lie in
// y = (x - centre) / halfWidth over the grid's own x range, and the
// coefficients in y are converted back to x.  `cosines` holds
// sampleCosines<Extended>(N / 2).
std::vector<double> Taps::extendedCoefficients(bool mapped, const std::vector<Extended>& cosines, bool quad) const {
    const int K = length_ / 2;
    const Extended xHigh = mapped ? grid_.x[0] : 1, xLow = mapped ? grid_.x[grid_.points - 1] : -1;
    const Extended centre = (xHigh + xLow) / 2, halfWidth = (xHigh - xLow) / 2;
    std::vector<Extended> xs(K + 1);
    for (int k = 0; k <= K; ++k)
        xs[k] = centre + halfWidth * cosines[k];
    std::vector<Extended> samples;
    if (quad && kQuadBeyondExtended) samples = quadSamples(p_, xs);
    if (samples.empty()) samples = p_.firstForm(p_.extendedWeights(), 0, xs);
    std::vector<Extended> c = cosineCoefficients(samples, cosines);
    if (mapped) c = fromMapped(std::move(c), centre, halfWidth);
    return std::vector<double>(c.begin(), c.end());
}

// The same in double precision, P sampled by the barycentric quotient.
std::vector<double> Taps::mappedCoefficients(const std::vector<Extended>& cosines) const {
    const int K = length_ / 2;
    const double xHigh = grid_.x[0], xLow = grid_.x[grid_.points - 1];
    const double centre = (xHigh + xLow) / 2, halfWidth = (xHigh - xLow) / 2;
    std::vector<double> A(K + 1);
    for (int k = 0; k <= K; ++k)
        A[k] = p_.sampleAt(centre + halfWidth * static_cast<double>(cosines[k]));
    return fromMapped(cosineCoefficients(A, sampleCosines<double>(K)), centre, halfWidth);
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
int Taps::make(double* taps) const {
    if (type_ < 1 || type_ > 4) throw DesignError("Signal:remez", "Impulse: unsupported filter type");
    const bool fullBand = input_.bandEdges[0] <= 0 && input_.bandEdges[2 * input_.bandCount - 1] >= 1;
    const int K = length_ / 2;
    if (!fullBand) {
        const std::vector<Extended> cosines = sampleCosines<Extended>(K);
        write(mappedCoefficients(cosines), taps);
        if (check(taps, true) == kConverged) return kConverged;
        write(extendedCoefficients(true, cosines), taps);
        return lastCheck(taps, true, cosines);
    }
    // The sample angles' cosines serve both the samples and the inverse DFT.
    const double step = 2 * kPi / (2 * K + 1);
    const std::vector<double> cosines = sampleCosines<double>(K);
    std::vector<double> A(K + 1);
    for (int k = 0; k <= K; ++k)
        A[k] = p_.atFrequency(k * step, cosines[k]);
    write(cosineCoefficients(A, cosines), taps);
    if (check(taps) == kConverged) return kConverged;
    const std::vector<Extended> extendedCosines = sampleCosines<Extended>(K);
    write(extendedCoefficients(false, extendedCosines), taps);
    return lastCheck(taps, false, extendedCosines);
}

// check's verdict on the extended-precision taps.  Where they fail but
// taps rounded to double can still keep to the ripple (their plain rounding
// level, one eps per term without check's margin, fits every allowance),
// the samples are taken once more in quad precision (where that goes
// beyond extended), and those taps are returned with their verdict: in a
// wide free region between the bands the samples lose digits to the
// interpolant's growth even in the x87's extended precision.
int Taps::lastCheck(double* taps, bool mapped, const std::vector<Extended>& cosines) const {
    const int status = check(taps);
    if (status == kConverged || !kQuadBeyondExtended) return status;
    const double level = rounding(taps);
    for (int j = 0; j < ripple_.recordCount; ++j) {
        const double weight = std::fabs(input_.gridWeight[ripple_.recordIndex[j]]);
        if (!(level / kRoundingUnits * weight <= allowance(j, level))) return status;
    }
    write(extendedCoefficients(mapped, cosines, true), taps);
    return check(taps);
}

// Taps of the filter type from the cosine coefficients a_0..a_K of P.
void Taps::write(const std::vector<double>& a, double* taps) const {
    const int K = length_ / 2;
    const int N = length_, M = terms_;
    switch (type_) {
        case 1:
            for (int n = 0; n < M; ++n)
                taps[K + n] = a[n];
            for (int n = 0; n < M; ++n)
                taps[n] = taps[N - 1 - n];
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
            for (int n = 0; n <= K - 2; ++n)
                taps[K + 1 + n] = 0.5 * (a[n] - a[n + 2]);
            taps[N - 1] = 0.5 * a[K - 1];
            for (int n = 0; n < K; ++n)
                taps[n] = -taps[N - 1 - n];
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

}  // namespace remez
