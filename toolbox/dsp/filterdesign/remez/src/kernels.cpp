// The core's vector kernels (see kernels.h), each built for several x86
// instruction sets where the target is x86-64 (simd.h).
#include "kernels.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "remez/design.h"

namespace remez {

using simd::Index4;
using simd::Lanes4;

namespace {

// Taylor terms after the first ones: 1/17!, -1/15!, ..., -1/3! for sin and
// -1/18!, 1/16!, ..., 1/4! for cos.
constexpr double kSineTerms[8] = {1.0 / 355687428096000, -1.0 / 1307674368000, 1.0 / 6227020800, -1.0 / 39916800,
                                  1.0 / 362880,          -1.0 / 5040,          1.0 / 120,        -1.0 / 6};
constexpr double kCosineTerms[8] = {-1.0 / 6402373705728000, 1.0 / 20922789888000, -1.0 / 87178291200, 1.0 / 479001600,
                                    -1.0 / 3628800,          1.0 / 40320,          -1.0 / 720,         1.0 / 24};

// (D_i - P_i) W_i at the four points from i on, into e (a reference: a
// vector value would change the call's ABI per clone of the callers).
inline __attribute__((always_inline)) void weightedErrors(const double* D, const double* P, const double* W, int i,
                                                          Lanes4& e) {
    Lanes4 d, p, w;
    std::memcpy(&d, D + i, sizeof d);
    std::memcpy(&p, P + i, sizeof p);
    std::memcpy(&w, W + i, sizeof w);
    e = (d - p) * w;
}

}  // namespace

// Grid angles less the nearest multiple k of pi/2 (pi/2 split in two parts,
// so the reduction rounds once), then the Taylor polynomial of cos or sin of
// the rest, which lies within pi/4 (truncation below 1e-19).  Element-wise
// products and sums only, so every processor computes the same values; the
// C library's cosine differs by processor and costs several times as much.
REMEZ_KERNEL
void halfTurnCosines(const double* w, int count, double* out) {
    const double halfPiHigh = 1.5707963267948965580e+00;  // pi/2 rounded
    const double halfPiLow = 6.1232339957367660359e-17;   // pi/2 - halfPiHigh
    const Lanes4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    for (int i = 0; i < count; i += 4) {
        // Whole groups load and store in one piece (four scalar stores read
        // back as one vector stall every step); the last group is padded.
        const bool whole = i + 4 <= count;
        double in[4] = {0, 0, 0, 0};
        if (!whole)
            for (int p = 0; i + p < count; ++p)
                in[p] = w[i + p];
        Lanes4 v;
        std::memcpy(&v, whole ? w + i : in, sizeof v);
        // k = 1 above pi/4 and 2 above 3pi/4, where v - k halfPiHigh is exact.
        const Lanes4 k = (v > halfPiHigh / 2 ? one : zero) + (v > 3 * halfPiHigh / 2 ? one : zero);
        const Lanes4 t = (v - k * halfPiHigh) - k * halfPiLow;
        const Lanes4 z = t * t;
        // Horner's rule in z, highest term first (the sum is passed by
        // reference: a vector value would change the call's ABI per clone).
        auto horner = [&z, &zero](const double(&terms)[8], Lanes4& sum) {
            sum = zero + terms[0];
            for (int n = 1; n < 8; ++n)
                sum = sum * z + terms[n];
        };
        Lanes4 sine, cosine;
        horner(kSineTerms, sine);
        horner(kCosineTerms, cosine);
        sine = t + t * z * sine;
        cosine = (1 - 0.5 * z) + z * z * cosine;
        // cos(t), cos(pi/2 + t) = -sin t, cos(pi + t) = -cos t.
        const Lanes4 value = k == zero ? cosine : k == one ? -sine : -cosine;
        if (whole) {
            std::memcpy(out + i, &value, sizeof value);
        } else {
            double result[4];
            std::memcpy(result, &value, sizeof value);
            for (int p = 0; i + p < count; ++p)
                out[i + p] = result[p];
        }
    }
}

namespace kernels {

// t_k = w_k / (x - x_k) for all nodes: independent divisions, the bulk of a
// design's time.  Each quotient is the same IEEE division in every build.
REMEZ_KERNEL
void barycentricTerms(const double* w, const double* xn, double x, double* t, int n) {
    for (int k = 0; k < n; ++k)
        t[k] = w[k] / (x - xn[k]);
}

// P at four abscissae that share the split between front and back nodes.
// Each point's sums run in exactly the order of a single evaluation; the
// four points only advance side by side.
REMEZ_KERNEL
void barycentricBatch4(const double* w, const double* xn, const double* P, int n, int split, const double* xs,
                       double* t, double* out) {
    for (int k = 0; k < n; ++k)
        for (int p = 0; p < 4; ++p)
            t[4 * k + p] = w[k] / (xs[p] - xn[k]);
    double numFront[4] = {0, 0, 0, 0}, denFront[4] = {0, 0, 0, 0};
    double numBack[4] = {0, 0, 0, 0}, denBack[4] = {0, 0, 0, 0};
    for (int f = 0; f < split; ++f)
        for (int p = 0; p < 4; ++p) {
            denFront[p] += t[4 * f + p];
            numFront[p] += P[f] * t[4 * f + p];
        }
    for (int b = n - 1; b >= split; --b)
        for (int p = 0; p < 4; ++p) {
            denBack[p] += t[4 * b + p];
            numBack[p] += P[b] * t[4 * b + p];
        }
    for (int p = 0; p < 4; ++p)
        out[p] = (numBack[p] + numFront[p]) / (denBack[p] + denFront[p]);
}

namespace {

// Inverse weight products (see inverseProducts), four vectors of nodes per
// block.
template <typename Lanes, typename Index>
inline __attribute__((always_inline)) void inverseProductGroups(const double* xs, int count, const double* factorX,
                                                                const std::int32_t* skip, int factors,
                                                                double* out) {
    constexpr int width = sizeof(Lanes) / sizeof(double), groups = 4, nodes = groups * width;
    // Lane p of group g holds node base + width g + p.
    Index lane[groups];
    for (int g = 0; g < groups; ++g)
        for (int p = 0; p < width; ++p)
            lane[g][p] = width * g + p;
    for (int base = 0; base < count; base += nodes) {
        // A whole block loads the abscissae in one piece per group (scalar
        // stores read back as a vector would stall); the last one is padded.
        double padded[nodes];
        const double* x = xs + base;
        if (base + nodes > count) {
            for (int p = 0; p < nodes; ++p)
                padded[p] = base + p < count ? xs[base + p] : 0;
            x = padded;
        }
        Lanes xv[groups], y[groups];
        for (int g = 0; g < groups; ++g) {
            std::memcpy(&xv[g], x + width * g, sizeof xv[g]);
            xv[g] *= 2;
            y[g] = 1.0 - Lanes{};
        }
        // (y * 2) * (x_k - x_f) is y * (2 x_k - 2 x_f) exactly (doubling
        // is exact), with one product on the chain instead of two.  (v - 0
        // is v in every lane, -0 included.)
        for (int f = 0; f < factors; ++f) {
            const Lanes xj = 2 * factorX[f] - Lanes{};
            const Index self = std::int64_t(skip[f] - base) - Index{};
            for (int g = 0; g < groups; ++g) {
                const Lanes next = y[g] * (xv[g] - xj);
                y[g] = lane[g] == self ? y[g] : next;
            }
        }
        double product[nodes];
        for (int g = 0; g < groups; ++g)
            std::memcpy(product + width * g, &y[g], sizeof y[g]);
        for (int p = 0; p < nodes && base + p < count; ++p)
            out[base + p] = 1 / product[p];
    }
}

REMEZ_KERNEL
void inverseProductsNarrow(const double* xs, int count, const double* factorX, const std::int32_t* skip, int factors,
                           double* out) {
    inverseProductGroups<Lanes4, Index4>(xs, count, factorX, skip, factors, out);
}

#if defined(__x86_64__)
// Eight-lane groups: twice the nodes per pass over the factors.
__attribute__((target("avx512f"))) void inverseProductsWide(const double* xs, int count, const double* factorX,
                                                            const std::int32_t* skip, int factors, double* out) {
    inverseProductGroups<simd::Lanes8, simd::Index8>(xs, count, factorX, skip, factors, out);
}
#endif

}  // namespace

// Inverse weight products 1 / prod_f 2 (x_k - factorX[f]) for k < count,
// the factors taken in the order given and factor f skipped for node
// skip[f] (its own factor).  Each product runs as one chain
// y <- y * 2 (x_k - x_f); sixteen nodes (32 with AVX-512) advance side by
// side in registers, so the chains overlap instead of each factor making a
// pass through memory.
void inverseProducts(const double* xs, int count, const double* factorX, const std::int32_t* skip, int factors,
                     double* out) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) {
        inverseProductsWide(xs, count, factorX, skip, factors, out);
        return;
    }
#endif
    inverseProductsNarrow(xs, count, factorX, skip, factors, out);
}

// Second barycentric form over n nodes at x, eight partial sums side by
// side (term k goes to sum k mod 8; not finite when x is a node).
REMEZ_KERNEL
double barycentricQuotient(const double* w, const double* xn, const double* P, int n, double x) {
    const Lanes4 xv = {x, x, x, x};
    Lanes4 numLow = {}, numHigh = {}, denLow = {}, denHigh = {};
    int k = 0;
    for (; k + kLanes <= n; k += kLanes) {
        Lanes4 wLow, wHigh, xLow, xHigh, pLow, pHigh;
        std::memcpy(&wLow, w + k, sizeof wLow);
        std::memcpy(&wHigh, w + k + 4, sizeof wHigh);
        std::memcpy(&xLow, xn + k, sizeof xLow);
        std::memcpy(&xHigh, xn + k + 4, sizeof xHigh);
        std::memcpy(&pLow, P + k, sizeof pLow);
        std::memcpy(&pHigh, P + k + 4, sizeof pHigh);
        const Lanes4 tLow = wLow / (xv - xLow), tHigh = wHigh / (xv - xHigh);
        denLow += tLow;
        denHigh += tHigh;
        numLow += pLow * tLow;
        numHigh += pHigh * tHigh;
    }
    double num[kLanes], den[kLanes];
    std::memcpy(num, &numLow, sizeof numLow);
    std::memcpy(num + 4, &numHigh, sizeof numHigh);
    std::memcpy(den, &denLow, sizeof denLow);
    std::memcpy(den + 4, &denHigh, sizeof denHigh);
    for (int l = 0; k < n; ++k, ++l) {
        const double t = w[k] / (x - xn[k]);
        den[l] += t;
        num[l] += P[k] * t;
    }
    double a = 0, b = 0;
    for (int l = 0; l < kLanes; ++l) {
        a += num[l];
        b += den[l];
    }
    return a / b;
}

// out_k = sum_j f_j cos(k theta_j) for k < n over `padded` points (a
// multiple of kLanes, f zero past n), with cos(k theta_j) read from a table
// of one period: cosines[m] = cos(m pi / (2n)), m = k (2j+1) mod 4n kept in
// phase[j] and advanced by step[j] = 2j+1 per row.
REMEZ_KERNEL
void cosineRows(const double* f, const double* cosines, int n, int padded, std::int32_t* phase,
                const std::int32_t* step, double* out) {
    const std::int32_t period = 4 * n;
    for (int j = 0; j < padded; ++j)
        phase[j] = 0;
    for (int k = 0; k < n; ++k) {
        double acc[kLanes] = {};
        for (int j = 0; j < padded; j += kLanes)
            for (int l = 0; l < kLanes; ++l)
                acc[l] += f[j + l] * cosines[phase[j + l]];
        double sum = 0;
        for (int l = 0; l < kLanes; ++l)
            sum += acc[l];
        out[k] = sum;
        for (int j = 0; j < padded; ++j) {
            const std::int32_t m = phase[j] + step[j];
            phase[j] = m >= period ? m - period : m;
        }
    }
}

// The same sums with the cosines read from rows[k * padded + j], one row
// per k: every product and sum as in cosineRows, without its table lookups.
REMEZ_KERNEL
void cosineRowsFromMatrix(const double* f, const double* rows, int n, int padded, double* out) {
    for (int k = 0; k < n; ++k) {
        const double* row = rows + std::size_t(k) * padded;
        double acc[kLanes] = {};
        for (int j = 0; j < padded; j += kLanes)
            for (int l = 0; l < kLanes; ++l)
                acc[l] += f[j + l] * row[j + l];
        double sum = 0;
        for (int l = 0; l < kLanes; ++l)
            sum += acc[l];
        out[k] = sum;
    }
}

namespace {

// v in every lane, by one broadcast (the compiler builds a vector from
// lane by lane stores through memory).
inline __attribute__((always_inline)) void broadcast(double v, Lanes4& lanes) {
    lanes = Lanes4{v, v, v, v};
}
inline __attribute__((always_inline)) void broadcast(double v, simd::Lanes8& lanes) {
    const simd::Lanes8 first = {v};
    lanes = __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Chebyshev series c_0 + sum c_k T_k(y) at up to six vectors of points by
// Clenshaw's recurrence, the vectors side by side (enough independent
// chains to hide the latency of each step, few enough to stay in
// registers).  Plain products and sums (no fused operations), so every
// build and every lane width computes the same values.
template <typename Lanes>
inline __attribute__((always_inline)) void clenshawGroups(const double* c, int n, const double* y, int count,
                                                          double* out) {
    constexpr int width = sizeof(Lanes) / sizeof(double), groups = 6, points = groups * width;
    double twice[points];
    for (int p = 0; p < points; ++p)
        twice[p] = p < count ? 2 * y[p] : 0;
    Lanes y2[groups], b1[groups], b2[groups];
    for (int g = 0; g < groups; ++g) {
        std::memcpy(&y2[g], twice + width * g, sizeof y2[g]);
        b1[g] = Lanes{};
        b2[g] = Lanes{};
    }
    // Two steps per pass, each writing over the older of the two partial
    // sums, so that no register is copied between steps.
    int k = n - 1;
    for (; k >= 2; k -= 2) {
        Lanes ck, cNext;
        broadcast(c[k], ck);
        for (int g = 0; g < groups; ++g)
            b2[g] = y2[g] * b1[g] + (ck - b2[g]);
        broadcast(c[k - 1], cNext);
        for (int g = 0; g < groups; ++g)
            b1[g] = y2[g] * b2[g] + (cNext - b1[g]);
    }
    if (k == 1) {
        Lanes c1;
        broadcast(c[1], c1);
        for (int g = 0; g < groups; ++g) {
            const Lanes t = y2[g] * b1[g] + (c1 - b2[g]);
            b2[g] = b1[g];
            b1[g] = t;
        }
    }
    double last[points], beforeLast[points];
    for (int g = 0; g < groups; ++g) {
        std::memcpy(last + width * g, &b1[g], sizeof b1[g]);
        std::memcpy(beforeLast + width * g, &b2[g], sizeof b2[g]);
    }
    for (int p = 0; p < count; ++p)
        out[p] = (y[p] * last[p] - beforeLast[p]) + c[0];
}

// Half a block in four-lane groups.
REMEZ_KERNEL
void clenshawHalfBlock(const double* c, int n, const double* y, int count, double* out) {
    clenshawGroups<Lanes4>(c, n, y, count, out);
}

#if defined(__x86_64__)
// A whole block in eight-lane groups: AVX-512 has the registers for six
// such chains, twice the points per pass.
__attribute__((target("avx512f"))) void clenshawWideBlock(const double* c, int n, const double* y, int count,
                                                          double* out) {
    clenshawGroups<simd::Lanes8>(c, n, y, count, out);
}
#endif

}  // namespace

void clenshawBlock(const double* c, int n, const double* y, int count, double* out) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) {
        clenshawWideBlock(c, n, y, count, out);
        return;
    }
#endif
    constexpr int half = kBlock / 2;
    for (int start = 0; start < count; start += half)
        clenshawHalfBlock(c, n, y + start, count - start < half ? count - start : half, out + start);
}

// Largest |(D_i - P_i) W_i| over n points, and at least `floor`; NaN
// terms are passed over.  Four running maxima side by side (the maximum
// does not depend on the order).
REMEZ_KERNEL
double largestError(const double* D, const double* P, const double* W, int n, double floor) {
    const Lanes4 sign = {-0.0, -0.0, -0.0, -0.0};
    Lanes4 top = {floor, floor, floor, floor};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes4 e;
        weightedErrors(D, P, W, i, e);
        // |e|: clear the sign bits.
        e = (Lanes4)((Index4)e & ~(Index4)sign);
        top = e > top ? e : top;
    }
    double largest = floor;
    for (int l = 0; l < 4; ++l)
        largest = top[l] > largest ? top[l] : largest;
    for (; i < n; ++i) {
        const double e = std::fabs((D[i] - P[i]) * W[i]);
        largest = e > largest ? e : largest;
    }
    return largest;
}

// errorAt's value for one group of ripple `ripple` (not 0) from the
// cached P at n points, with W the weights times the bands' error signs:
// the weighted error beyond the ripple, 0 within it or where the error is
// NaN.  The same operations as errorAt's, so the same values.
REMEZ_KERNEL
void excessBeyond(const double* D, const double* P, const double* W, int n, double ripple, double* out) {
    const double r = std::fabs(ripple);
    const Lanes4 above = {r, r, r, r}, below = -above, zero = {};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes4 e;
        weightedErrors(D, P, W, i, e);
        const Lanes4 v = e > above ? e - above : e < below ? e + above : zero;
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        out[i] = beyondRipple((D[i] - P[i]) * W[i], r);
}

// The double-precision sums of cosineCoefficients: c_n = (2 sum_{k=1..K}
// cosTable[n k mod L] A_k + A_0) / L, L = 2K+1, each with four partial sums
// (term k goes to sum k mod 4).  Four coefficients advance side by side as
// the lanes of one vector: lane q holds coefficient n0 + q, its phase
// (n0 + q) k mod L and its sums, and computes exactly what a scalar loop
// over that coefficient would.
REMEZ_KERNEL
void cosineSums(const double* A, int K, const double* cosTable, double* c) {
    const int L = 2 * K + 1;
    for (int n0 = 0; n0 <= K; n0 += 4) {
        // Lanes past K advance by 0: their phase stays within the table.
        const int a0 = n0, a1 = n0 + 1 <= K ? n0 + 1 : 0, a2 = n0 + 2 <= K ? n0 + 2 : 0, a3 = n0 + 3 <= K ? n0 + 3 : 0;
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
        for (; k <= K; ++k)
            add(k % 4 == 1 ? s1 : k % 4 == 2 ? s2 : s3, k);
        for (int q = 0; q < 4 && n0 + q <= K; ++q) {
            const double acc = (s0[q] + s1[q]) + (s2[q] + s3[q]);
            c[n0 + q] = (2 * acc + A[0]) / L;
        }
    }
}

// Amplitudes of N taps in double precision at four frequencies at once, each
// with a bound on its own rounding error: the quick form of TapAmplitude.
// g holds the pair sums (g_m at angle (first + m) w), alpha = 2 cos w, and
// phi0, phi1 the first two angles' cos or sin (each within a few units of
// rounding).  The bound follows the recurrence: every step's rounding acts
// as a change of its g_m, and the rounded alpha and start values move the
// m-th angle's value by at most eps (m (m - 1) + 6 m); phiGrowth holds
// sum |g_m| (m + 1) (m + 8), which covers the latter for every frequency.
REMEZ_KERNEL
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

}  // namespace kernels
}  // namespace remez
