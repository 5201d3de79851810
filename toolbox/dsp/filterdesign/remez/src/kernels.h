// The core's vector kernels: the loops that take most of a design's time,
// written over plain arrays so that they can be built for several
// instruction sets (simd.h).  Each computes exactly what its scalar form
// would: sums keep their order, and the lanes only advance side by side.
#ifndef REMEZ_SRC_KERNELS_H
#define REMEZ_SRC_KERNELS_H

#include <cstdint>

#include "simd.h"

namespace remez::kernels {

// Points per Clenshaw block: six chains hide the latency of a step (a
// product and a sum); six eight-lane chains fit in AVX-512's registers, six
// four-lane ones (half a block per pass) in sixteen.
constexpr int kBlock = 48;
// Partial sums side by side in the fill's sums over the nodes.
constexpr int kLanes = 8;

// t_k = w_k / (x - x_k) for the n nodes (weights w, abscissae xn).
void barycentricTerms(const double* w, const double* xn, double x, double* t, int n);

// P at the four abscissae xs that share one split between the front nodes
// (k < split) and the back ones: each point's sums in the order of a single
// evaluation (front from the first node, back from the last); t is scratch
// of 4n doubles.
void barycentricBatch4(const double* w, const double* xn, const double* P, int n, int split, const double* xs,
                       double* t, double* out);

// Inverse weight products 1 / prod_f 2 (x_k - factorX[f]) for k < count,
// the factors taken in the order given and factor f skipped for node
// skip[f] (its own factor).
void inverseProducts(const double* xs, int count, const double* factorX, const std::int32_t* skip, int factors,
                     double* out);

// Second barycentric form over n nodes at x, kLanes partial sums side by
// side (term k goes to sum k mod kLanes; not finite when x is a node).
double barycentricQuotient(const double* w, const double* xn, const double* P, int n, double x);

// out_k = sum_j f_j cos(k theta_j) for k < n over `padded` points (a
// multiple of kLanes, f zero past n), with cos(k theta_j) read from a table
// of one period: cosines[m] = cos(m pi / (2n)), m = k (2j+1) mod 4n kept in
// phase[j] and advanced by step[j] = 2j+1 per row.
void cosineRows(const double* f, const double* cosines, int n, int padded, std::int32_t* phase,
                const std::int32_t* step, double* out);

// The same sums with the cosines read from rows[k * padded + j].
void cosineRowsFromMatrix(const double* f, const double* rows, int n, int padded, double* out);

// Chebyshev series c_0 + sum c_k T_k(y) (n terms) at count <= kBlock points
// by Clenshaw's recurrence.
void clenshawBlock(const double* c, int n, const double* y, int count, double* out);

// Largest |(D_i - P_i) W_i| over n points, and at least `floor`; NaN terms
// are passed over.
double largestError(const double* D, const double* P, const double* W, int n, double floor);

// The part of a weighted error e beyond the ripple r >= 0: e - r above it,
// e + r below -r, 0 within it or where e is NaN.
inline __attribute__((always_inline)) double beyondRipple(double e, double r) {
    return e > r ? e - r : e < -r ? e + r : 0.0;
}

// beyondRipple((D_i - P_i) W_i, |ripple|) for n points.
void excessBeyond(const double* D, const double* P, const double* W, int n, double ripple, double* out);

// c_n = (2 sum_{k=1..K} cosTable[n k mod L] A_k + A_0) / L for n = 0..K,
// L = 2K+1, each with four partial sums (term k goes to sum k mod 4).
void cosineSums(const double* A, int K, const double* cosTable, double* c);

// Amplitudes of taps at four frequencies from their pair sums g (half of
// them), each with a bound on its own rounding error (see the definition).
void quickAmplitudes4(const double* g, int half, double centre, double phiGrowth, const double* alpha,
                      const double* phi0, const double* phi1, double* amplitude, double* bound);

}  // namespace remez::kernels

#endif
