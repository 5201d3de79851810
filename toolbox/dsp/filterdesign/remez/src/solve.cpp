// Ripple solve for the current extremal set, barycentric evaluation of the
// amplitude polynomial P, and the error measure used by the searches.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "remez/design.h"

namespace remez {

namespace {

// Stride of the interleaved products: taking the factors in m interleaved
// passes, each doubled, keeps long products within double range.
int productStride(int M) { return (M - 1) / 15 + 1; }

// t_k = w_k / (x - x_k) for all nodes: independent divisions, the bulk of a
// design's time.  Built for AVX2 as well where the processor has it; each
// quotient is the same IEEE division either way.
__attribute__((target_clones("avx512f", "avx2", "default")))
void barycentricTerms(const double* w, const double* xn, double x, double* t, int n) {
    for (int k = 0; k < n; ++k) t[k] = w[k] / (x - xn[k]);
}

// P at four abscissae that share the split between front and back nodes.
// Each point's sums run in exactly the order of a single evaluation; the
// four points only advance side by side.
__attribute__((target_clones("avx512f", "avx2", "default")))
void barycentricBatch4(const double* w, const double* xn, const double* P, int n, int split, const double* xs,
                       double* t, double* out) {
    for (int k = 0; k < n; ++k)
        for (int p = 0; p < 4; ++p) t[4 * k + p] = w[k] / (xs[p] - xn[k]);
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
    for (int p = 0; p < 4; ++p) out[p] = (numBack[p] + numFront[p]) / (denBack[p] + denFront[p]);
}

// Four doubles as one value, for the kernels below whose plain loops the
// compiler vectorises badly (it interleaves across iterations and spends
// its time shuffling).  Only element-wise products, sums and quotients are
// used, so each lane computes exactly what the scalar code would.
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));

// Inverse weight products 1 / prod_f 2 (x_k - factorX[f]) for k < count,
// the factors taken in the order given and factor f skipped for node
// skip[f] (its own factor).  Each product runs as one chain
// y <- y * 2 (x_k - x_f); sixteen nodes advance side by side in
// registers, so the chains overlap instead of each factor making a pass
// through memory.
__attribute__((target_clones("avx512f", "avx2", "default")))
void inverseProducts(const double* xs, int count, const double* factorX, const std::int32_t* skip, int factors,
                     double* out) {
    typedef std::int64_t Index4 __attribute__((vector_size(4 * sizeof(std::int64_t))));
    constexpr int groups = 4;
    // Lane p of group g holds node base + 4g + p.
    const Index4 lane[groups] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
    for (int base = 0; base < count; base += 4 * groups) {
        // A whole block loads the abscissae in one piece per group (scalar
        // stores read back as a vector would stall); the last one is padded.
        double padded[4 * groups];
        const double* x = xs + base;
        if (base + 4 * groups > count) {
            for (int p = 0; p < 4 * groups; ++p) padded[p] = base + p < count ? xs[base + p] : 0;
            x = padded;
        }
        Lanes4 xv[groups], y[groups];
        for (int g = 0; g < groups; ++g) {
            std::memcpy(&xv[g], x + 4 * g, sizeof xv[g]);
            xv[g] *= 2;
            y[g] = Lanes4{1, 1, 1, 1};
        }
        // (y * 2) * (x_k - x_f) is y * (2 x_k - 2 x_f) exactly (doubling
        // is exact), with one product on the chain instead of two.
        for (int f = 0; f < factors; ++f) {
            const double xf = 2 * factorX[f];
            const Lanes4 xj = {xf, xf, xf, xf};
            const std::int64_t own = skip[f] - base;
            const Index4 self = {own, own, own, own};
            for (int g = 0; g < groups; ++g) {
                const Lanes4 next = y[g] * (xv[g] - xj);
                y[g] = lane[g] == self ? y[g] : next;
            }
        }
        double product[4 * groups];
        for (int g = 0; g < groups; ++g) std::memcpy(product + 4 * g, &y[g], sizeof y[g]);
        for (int p = 0; p < 4 * groups && base + p < count; ++p) out[base + p] = 1 / product[p];
    }
}

// Points per Clenshaw block: six four-lane chains hide the latency of a step
// (a product and a sum) and, with the coefficient, fit in sixteen registers.
constexpr int kBlock = 24;
constexpr int kLanes = 8;   // partial sums side by side

// Second barycentric form over n nodes at x, eight partial sums side by
// side (term k goes to sum k mod 8; not finite when x is a node).
__attribute__((target_clones("avx512f", "avx2", "default")))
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
__attribute__((target_clones("avx512f", "avx2", "default")))
void cosineRows(const double* f, const double* cosines, int n, int padded, std::int32_t* phase,
                const std::int32_t* step, double* out) {
    const std::int32_t period = 4 * n;
    for (int j = 0; j < padded; ++j) phase[j] = 0;
    for (int k = 0; k < n; ++k) {
        double acc[kLanes] = {};
        for (int j = 0; j < padded; j += kLanes)
            for (int l = 0; l < kLanes; ++l) acc[l] += f[j + l] * cosines[phase[j + l]];
        double sum = 0;
        for (int l = 0; l < kLanes; ++l) sum += acc[l];
        out[k] = sum;
        for (int j = 0; j < padded; ++j) {
            const std::int32_t m = phase[j] + step[j];
            phase[j] = m >= period ? m - period : m;
        }
    }
}

// The same sums with the cosines read from rows[k * padded + j], one row
// per k: every product and sum as in cosineRows, without its table lookups.
__attribute__((target_clones("avx512f", "avx2", "default")))
void cosineRowsFromMatrix(const double* f, const double* rows, int n, int padded, double* out) {
    for (int k = 0; k < n; ++k) {
        const double* row = rows + std::size_t(k) * padded;
        double acc[kLanes] = {};
        for (int j = 0; j < padded; j += kLanes)
            for (int l = 0; l < kLanes; ++l) acc[l] += f[j + l] * row[j + l];
        double sum = 0;
        for (int l = 0; l < kLanes; ++l) sum += acc[l];
        out[k] = sum;
    }
}

// Chebyshev series c_0 + sum c_k T_k(y) at up to kBlock points by Clenshaw's
// recurrence, the points side by side in four-lane groups (enough
// independent chains to hide the latency of each step, few enough to stay
// in registers).  Plain products and sums (no fused operations), so every
// build computes the same values.
__attribute__((target_clones("avx512f", "avx2", "default")))
void clenshawBlock(const double* c, int n, const double* y, int count, double* out) {
    constexpr int groups = kBlock / 4;
    double twice[kBlock];
    for (int p = 0; p < kBlock; ++p) twice[p] = p < count ? 2 * y[p] : 0;
    Lanes4 y2[groups], b1[groups], b2[groups];
    for (int g = 0; g < groups; ++g) {
        std::memcpy(&y2[g], twice + 4 * g, sizeof y2[g]);
        b1[g] = Lanes4{};
        b2[g] = Lanes4{};
    }
    // Two steps per pass, each writing over the older of the two partial
    // sums, so that no register is copied between steps.
    int k = n - 1;
    for (; k >= 2; k -= 2) {
        const Lanes4 ck = {c[k], c[k], c[k], c[k]};
        for (int g = 0; g < groups; ++g) b2[g] = y2[g] * b1[g] + (ck - b2[g]);
        const Lanes4 cNext = {c[k - 1], c[k - 1], c[k - 1], c[k - 1]};
        for (int g = 0; g < groups; ++g) b1[g] = y2[g] * b2[g] + (cNext - b1[g]);
    }
    if (k == 1) {
        const Lanes4 c1 = {c[1], c[1], c[1], c[1]};
        for (int g = 0; g < groups; ++g) {
            const Lanes4 t = y2[g] * b1[g] + (c1 - b2[g]);
            b2[g] = b1[g];
            b1[g] = t;
        }
    }
    double last[kBlock], beforeLast[kBlock];
    for (int g = 0; g < groups; ++g) {
        std::memcpy(last + 4 * g, &b1[g], sizeof b1[g]);
        std::memcpy(beforeLast + 4 * g, &b2[g], sizeof b2[g]);
    }
    for (int p = 0; p < count; ++p) out[p] = (y[p] * last[p] - beforeLast[p]) + c[0];
}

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

// Largest |(D_i - P_i) W_i| over n points, and at least `floor`; NaN
// terms are passed over.  Four running maxima side by side (the maximum
// does not depend on the order).
__attribute__((target_clones("avx512f", "avx2", "default")))
double largestError(const double* D, const double* P, const double* W, int n, double floor) {
    const Lanes4 sign = {-0.0, -0.0, -0.0, -0.0};
    Lanes4 top = {floor, floor, floor, floor};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes4 e;
        weightedErrors(D, P, W, i, e);
        // |e|: clear the sign bits.
        typedef std::int64_t Bits4 __attribute__((vector_size(4 * sizeof(std::int64_t))));
        e = (Lanes4)((Bits4)e & ~(Bits4)sign);
        top = e > top ? e : top;
    }
    double largest = floor;
    for (int l = 0; l < 4; ++l) largest = top[l] > largest ? top[l] : largest;
    for (; i < n; ++i) {
        const double e = std::fabs((D[i] - P[i]) * W[i]);
        largest = e > largest ? e : largest;
    }
    return largest;
}

// The part of a weighted error e beyond the ripple r >= 0: e - r above it,
// e + r below -r, 0 within it or where e is NaN.
inline __attribute__((always_inline)) double beyondRipple(double e, double r) {
    return e > r ? e - r : e < -r ? e + r : 0.0;
}

// errorAt's value for one group of ripple `ripple` (not 0) from the
// cached P at n points, with W the weights times the bands' error signs:
// the weighted error beyond the ripple, 0 within it or where the error is
// NaN.  The same operations as errorAt's, so the same values.
__attribute__((target_clones("avx512f", "avx2", "default")))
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
    for (; i < n; ++i) out[i] = beyondRipple((D[i] - P[i]) * W[i], r);
}

}  // namespace

// Node arrays (records without the ripple-node flag, in list order) and
// their barycentric weights 1 / prod 2 (x_k - x_j), the factors taken in
// the interleaved order of productStride.
void Design::buildNodes() {
    nodeCount_ = 0;
    nodeForced_ = 0;
    for (int j = 0; j < R_; ++j) {
        const ExtremalRecord& r = current_[j];
        if (r.flags & kExtRippleNode) continue;
        nodeX_[nodeCount_] = r.x;
        nodeOmega_[nodeCount_] = r.omega;
        nodeIndex_[nodeCount_] = r.index;
        nodePos_[nodeCount_] = j;
        if (j < F_) ++nodeForced_;
        ++nodeCount_;
    }
    nodesAscending_ = true;
    for (int k = nodeForced_ + 1; k < nodeCount_; ++k)
        if (nodeIndex_[k] <= nodeIndex_[k - 1]) nodesAscending_ = false;

    const int m = productStride(M_);
    int factors = 0;
    for (int l = 0; l < m; ++l) {
        int self = 0;  // node of position j (nodes are in position order)
        for (int j = l; j < R_; j += m) {
            if (current_[j].flags & kExtRippleNode) continue;
            while (nodePos_[self] < j) ++self;
            factorX_[factors] = current_[j].x;
            factorSkip_[factors] = self;
            ++factors;
        }
    }
    inverseProducts(nodeX_.data(), nodeCount_, factorX_.data(), factorSkip_.data(), factors, nodeW_.data());
    ++nodeStamp_;
}

int Design::solve() {
    buildNodes();

    // Row coefficients: ripple term e_j and target t_j of each equation.
    int s = 1;
    for (int j = 0; j < R_; ++j) {
        const ExtremalRecord& r = current_[j];
        const int i = r.index;
        rowCoef_[j] = (r.flags & (kExtForced | kExtBoundBits)) ? 0.0 : sign_[i] * s / Wq_[i];
        if (!(r.flags & kExtForced)) s = -s;
        rowTarget_[j] = (r.flags & kExtOnLower) ? lower_[i] : (r.flags & kExtOnUpper) ? upper_[i] : Dq_[i];
    }

    int status = D_ == 1 ? solveSingleGroup() : in_.fastSolve ? solveDividedDifferences() : solveElimination();
    if (status != kConverged) return status;
    if (D_ == 1 && R_ >= kRefineRecords && std::fabs(deltaNoise_) > kRefineNoise * std::fabs(delta_[0]) &&
        rippleRefinementApplies())
        refineRipple();

    // Node values: the target shifted by the signed ripple of its group.
    // The same value at the ripple nodes is what P should take there; all
    // R values are kept for the check of the finished taps.
    s = 1;
    int k = 0;
    for (int j = 0; j < R_; ++j) {
        const ExtremalRecord& r = current_[j];
        const int i = r.index;
        double v;
        if (r.flags & kExtOnLower)
            v = lower_[i];
        else if (r.flags & kExtOnUpper)
            v = upper_[i];
        else if ((r.flags & kExtForced) || single_[i] == 4)
            v = Dq_[i];
        else
            v = Dq_[i] - sign_[i] * s * delta_[group_[i]] / Wq_[i];
        if (!(r.flags & kExtRippleNode)) nodeP_[k++] = v;
        solvedIndex_[j] = i;
        solvedP_[j] = v;
        if (!(r.flags & kExtForced)) s = -s;
    }
    solvedCount_ = R_;

    for (int g = 0; g < D_; ++g)
        if (std::isnan(delta_[g])) return kNaNRipple;
    if (in_.minOrderTest && std::fabs(delta_[0]) > 1.1) return kOrderTooLow;
    fillGrid();
    return kConverged;
}

// One group, every record an equation of the ripple (no forced points,
// single-frequency bands or bounds).
bool Design::rippleRefinementApplies() const {
    if (F_ != 0 || lower_ != nullptr || upper_ != nullptr) return false;
    for (int b = 0; b < B_; ++b)
        if (bands_[b].flags & kBandSinglePoint) return false;
    return true;
}

// With a thousand records and more, the classic quotient for delta cancels
// down from terms far larger than itself (deltaNoise_), and P through the
// nodes then misses the ripple node by that noise times the interpolant's
// growth there: 1e-11 to 1e-9 for 2001 to 8001 taps, beyond what the check
// of the finished taps allows.  Delta is taken again from the condition
// that P through the nodes meets the ripple node, in extended precision:
// with I_t and I_c the interpolants of the targets t and the ripple
// coefficients c at the ripple node, I_t - delta I_c = t_r - delta c_r.
void Design::refineRipple() {
    int r = -1;
    for (int j = 0; j < R_; ++j)
        if (current_[j].flags & kExtRippleNode) r = j;
    if (r < 0) return;
    const std::vector<long double> weights = extendedWeights();
    const long double x = current_[r].x;
    long double den = 0, targets = 0, coefficients = 0;
    for (int k = 0; k < nodeCount_; ++k) {
        const long double dx = x - nodeX_[k];
        if (dx == 0) return;
        const long double t = weights[k] / dx;
        den += t;
        targets += t * rowTarget_[nodePos_[k]];
        coefficients += t * rowCoef_[nodePos_[k]];
    }
    const long double refined = (rowTarget_[r] - targets / den) / (rowCoef_[r] - coefficients / den);
    // A value far from the classic one (beyond its noise) is not trusted.
    if (!(std::fabs(refined - delta_[0]) <= kRefineReach * deltaNoise_)) return;
    delta_[0] = static_cast<double>(refined);
}

// P at any x by the barycentric quotient over all nodes (uncounted, not
// cached); the node value at a node.
double Design::sampleAt(double x) const {
    const double p = barycentricQuotient(nodeW_.data(), nodeX_.data(), nodeP_.data(), nodeCount_, x);
    if (std::isfinite(p)) return p;
    for (int k = 0; k < nodeCount_; ++k)
        if (nodeX_[k] == x) return nodeP_[k];
    return p;
}

// P at every grid point at once: the Chebyshev series of P over the grid's
// x range (from samples at n Chebyshev points, n = node count: exact for
// the degree of P) summed by Clenshaw's recurrence, many points side by
// side.  Per point that costs a few multiply-adds per node instead of a
// division, so the searches that follow read P from the cache.  The node
// values themselves are kept exactly.  When the series misses the node
// values by more than a small share of the error (P huge between the bands,
// say, where the samples lose digits) nothing is filled and the searches
// evaluate the quotient point by point.
void Design::fillGrid() {
    const bool afterRefusal = fillRefused_;
    fillRefused_ = true;  // until the fill is accepted
    const int n = nodeCount_;
    if (n < 2 || chebHalf_ <= 0) return;
    double smallest = std::numeric_limits<double>::infinity();
    for (int g = 0; g < D_; ++g) smallest = std::fmin(smallest, std::fabs(delta_[g]));
    if (!(smallest > 0) || !std::isfinite(smallest)) return;

    // Chebyshev points y_j = cos(theta_j), theta_j = (2j+1) pi / (2n), and
    // the table cos(m pi / (2n)) for m in [0, 4n).  Arrays are padded to
    // whole lanes.
    const int padded = (n + kLanes - 1) / kLanes * kLanes;
    double* cosTheta = chebCos_.data();
    double* cosines = cosTheta + padded;
    std::int32_t* phase = chebPhase_.data();
    std::int32_t* step = phase + padded;
    double* f = chebSample_.data();
    // The row matrix exists only for designs of at most kCosineMatrixNodes
    // records; it then holds every node count's rows.  (A design of 257
    // records has 256 nodes but no matrix.)
    const bool byRows = chebRows_.size() != 0;
    if (chebTerms_ != n) {
        const double quarter = 2 * std::atan(1.0) / n;  // pi / (2n)
        // A quarter period from the library, the rest by symmetry
        // (cos(pi - a) = -cos a, cos(2 pi - a) = cos a): a quarter of the
        // calls, and no rounding of large angles m * quarter.
        for (int m = 0; m <= n; ++m) cosines[m] = std::cos(m * quarter);
        for (int m = n + 1; m <= 2 * n; ++m) cosines[m] = -cosines[2 * n - m];
        for (int m = 2 * n + 1; m < 4 * n; ++m) cosines[m] = cosines[4 * n - m];
        for (int j = 0; j < padded; ++j) {
            cosTheta[j] = j < n ? cosines[2 * j + 1] : 1;
            step[j] = j < n ? 2 * j + 1 : 0;
        }
        if (byRows)
            for (int j = 0; j < padded; ++j) {
                // k (2j + 1) mod 4n, advanced row by row without a division.
                int m = 0;
                for (int k = 0; k < n; ++k) {
                    chebRows_[std::size_t(k) * padded + j] = j < n ? cosines[m] : 0;
                    m += step[j];
                    if (m >= 4 * n) m -= 4 * n;
                }
            }
        chebTerms_ = n;
    }
    for (int j = 0; j < padded; ++j) f[j] = j < n ? sampleAt(chebCentre_ + chebHalf_ * cosTheta[j]) : 0;
    // c_k = (2/n) sum_j f_j cos(k theta_j), c_0 halved.
    if (byRows)
        cosineRowsFromMatrix(f, chebRows_.data(), n, padded, chebCoef_.data());
    else
        cosineRows(f, cosines, n, padded, phase, step, chebCoef_.data());
    double size = 0;
    for (int k = 0; k < n; ++k) {
        chebCoef_[k] *= (k == 0 ? 1.0 : 2.0) / n;
        size += std::fabs(chebCoef_[k]);
    }
    // The searches need P to a small share of the error they compare
    // against: the ripple near convergence, the (larger) error curve in the
    // first iterations, but never more than kFillSpread times the ripple.
    const double coarsest = kFillTolerance * kFillSpread * smallest;
    if (!(std::numeric_limits<double>::epsilon() * size * maxWq_ <= coarsest)) return;
    // After a refusal the series is first summed at the nodes alone, against
    // the largest share the check below can allow (the same product, so no
    // rounding can make it smaller): a node it misses by more fails that
    // check as well, since each point's sum does not depend on its place in
    // a block, and the sums over the whole grid are skipped.
    if (afterRefusal && !seriesMeetsNodes(kFillTolerance * (kFillSpread * smallest))) return;

    for (int start = 0; start < G_; start += kBlock) {
        const int count = G_ - start < kBlock ? G_ - start : kBlock;
        clenshawBlock(chebCoef_.data(), n, yGrid_.data() + start, count, pCache_.data() + start);
    }
    const double largest = largestError(Dq_.data(), pCache_.data(), Wq_.data(), G_, smallest);
    const double allowed = kFillTolerance * std::fmin(largest, kFillSpread * smallest);
    // The series must pass through the node values: samples taken where
    // the quotient is not to be trusted would show here.
    for (int k = 0; k < n; ++k) {
        const int i = nodeIndex_[k];
        if (!(std::fabs(pCache_[i] - nodeP_[k]) * std::fabs(Wq_[i]) <= allowed)) return;
    }
    fillRefused_ = false;
    const std::int32_t stamp = nodeStamp_;  // a local: the stores cannot change it
    std::fill(pStamp_.data(), pStamp_.data() + G_, stamp);
    for (int k = 0; k < n; ++k) pCache_[nodeIndex_[k]] = nodeP_[k];
    // The searches' errors at once: without bounds they depend on P alone
    // (the ripple is not 0 here: the fill is refused for a ripple of 0).
    if (D_ == 1 && lower_ == nullptr && upper_ == nullptr) {
        excessBeyond(Dq_.data(), pCache_.data(), signedWq_.data(), G_, delta_[0], excess_.data());
        excessStamp_ = stamp;
        if (withinRippleOffRecords()) quietStamp_ = stamp;
    }
}

// True when the series in chebCoef_ meets every node value to within
// `allowed`, weighted.
bool Design::seriesMeetsNodes(double allowed) const {
    const int n = nodeCount_;
    double y[kBlock], p[kBlock];
    for (int start = 0; start < n; start += kBlock) {
        const int count = n - start < kBlock ? n - start : kBlock;
        for (int k = 0; k < count; ++k) y[k] = yGrid_[nodeIndex_[start + k]];
        clenshawBlock(chebCoef_.data(), n, y, count, p);
        for (int k = 0; k < count; ++k) {
            const int i = nodeIndex_[start + k];
            if (!(std::fabs(p[k] - nodeP_[start + k]) * std::fabs(Wq_[i]) <= allowed)) return false;
        }
    }
    return true;
}

// True when the design is plain enough for the exchange's shortcut (no
// forced points, the records in ascending grid order, every searched
// position a record) and no grid point other than the records has an
// excess error in excess_ (one group, no bounds: the caller's case).
// Nothing can then qualify in any search: each looks only at points between
// the records.
bool Design::withinRippleOffRecords() const {
    if (F_ != 0) return false;
    for (int j = 1; j < R_; ++j)
        if (current_[j].index <= current_[j - 1].index) return false;
    for (int b = 0; b < B_; ++b)
        if (bands_[b].lastExt >= R_) return false;
    // The records' own errors equal the ripple up to rounding; they are
    // passed over (in ascending order, as checked above).  Until the design
    // settles the first point beyond the ripple comes early.
    int next = 0;  // the first record not passed yet
    for (int i = 0; i < G_; ++i) {
        if (next < R_ && current_[next].index == i) {
            ++next;
            continue;
        }
        if (excess_[i] != 0) return false;
    }
    return true;
}

// One group: delta = sum c_j t_j / sum c_j e_j with the classic weights
// c_j = 1 / prod 2 (x_j - x_l) over all R records.
int Design::solveSingleGroup() {
    const int m = productStride(M_);
    double* xs = multipliers_.data();  // record abscissae, contiguous
    for (int j = 0; j < R_; ++j) xs[j] = current_[j].x;
    int factors = 0;
    for (int l = 0; l < m; ++l)
        for (int q = l; q < R_; q += m) {
            factorX_[factors] = xs[q];
            factorSkip_[factors] = q;
            ++factors;
        }
    inverseProducts(xs, R_, factorX_.data(), factorSkip_.data(), factors, classic_.data());
    double num = 0, den = 0, size = 0;
    bool contributes = false;
    int s = 1;
    for (int j = 0; j < R_; ++j) {
        const ExtremalRecord& r = current_[j];
        const int i = r.index;
        num += classic_[j] * rowTarget_[j];
        size += std::fabs(classic_[j] * rowTarget_[j]);
        if (!(r.flags & (kExtForced | kExtBoundBits)) && single_[i] == 0) {
            den += classic_[j] * sign_[i] * s / Wq_[i];
            contributes = true;
        }
        if (!(r.flags & kExtForced)) s = -s;
    }
    if (!contributes) return kNoRippleEquation;
    delta_[0] = num / den;
    // The numerator cancels down from terms of this size: its rounding
    // error, carried through the quotient, is the noise level of delta.
    deltaNoise_ = std::fabs(size / den) * std::numeric_limits<double>::epsilon() * R_;
    return kConverged;
}

// Several groups: Gaussian elimination with partial pivoting on the full
// R x (R+1) system [cos(k w_j) | ripple columns | target].
int Design::solveElimination() {
    const int W = R_ + 1;
    for (int j = 0; j < R_; ++j) {
        double* row = matrix_.data() + std::size_t(j) * W;
        const double w = current_[j].omega;
        for (int k = 0; k < M_; ++k) row[k] = std::cos(k * w);
        for (int g = 0; g < D_; ++g) row[M_ + g] = 0;
        row[M_ + group_[current_[j].index]] = rowCoef_[j];
        row[R_] = rowTarget_[j];
        rowRefs_[j] = row;
    }
    for (int g = 0; g < D_; ++g) {
        bool any = false;
        for (int j = 0; j < R_ && !any; ++j) any = rowRefs_[j][M_ + g] != 0;
        if (!any) return kNoRippleEquation;
    }
    double** a = rowRefs_.data();
    for (int c = 0; c < R_; ++c) {
        int pivot = c;
        double best = std::fabs(a[c][c]);
        for (int r = c + 1; r < R_; ++r)
            if (std::fabs(a[r][c]) > best) {
                best = std::fabs(a[r][c]);
                pivot = r;
            }
        if (best == 0) continue;
        std::swap(a[c], a[pivot]);
        for (int r = c + 1; r < R_; ++r) multipliers_[r] = a[r][c] / a[c][c];
        for (int r = c + 1; r < R_; ++r) {
            const double f = multipliers_[r];
            for (int col = c + 1; col <= R_; ++col) a[r][col] -= f * a[c][col];
        }
    }
    // Back substitution for the ripple components only, last first.
    for (int g = D_ - 1; g >= 0; --g) {
        const int row = M_ + g;
        double rhs = a[row][R_];
        for (int h = g + 1; h < D_; ++h) rhs -= delta_[h] * a[row][M_ + h];
        delta_[g] = rhs / a[row][row];
    }
    return kConverged;
}

// Determinant of the size x size block in detBlock_ by the elimination of
// solveElimination: product of the pivots, negated per row exchange.
double Design::eliminationDeterminant(int size) {
    double** a = rowRefs_.data();
    for (int r = 0; r < size; ++r) a[r] = detBlock_.data() + std::size_t(r) * size;
    double det = 1;
    for (int c = 0; c < size; ++c) {
        int pivot = c;
        double best = std::fabs(a[c][c]);
        for (int r = c + 1; r < size; ++r)
            if (std::fabs(a[r][c]) > best) {
                best = std::fabs(a[r][c]);
                pivot = r;
            }
        if (best == 0) continue;
        if (pivot != c) {
            std::swap(a[c], a[pivot]);
            det = -det;
        }
        for (int r = c + 1; r < size; ++r) multipliers_[r] = a[r][c] / a[c][c];
        for (int r = c + 1; r < size; ++r)
            for (int col = c + 1; col < size; ++col) a[r][col] -= multipliers_[r] * a[c][col];
    }
    for (int c = 0; c < size; ++c) det *= a[c][c];
    return det;
}

// Several groups, fast: divided differences eliminate P, leaving D+1
// equations for (leading coefficient, ripples), solved by Cramer's rule.
int Design::solveDividedDifferences() {
    const int W = R_ + 1;
    const int rows = D_ + 2;
    auto row = [&](int r) { return work_.data() + std::size_t(r) * W; };
    for (int j = 0; j < R_; ++j) {
        row(0)[j] = current_[j].x;
        for (int g = 0; g < D_; ++g) row(1 + g)[j] = 0;
        row(1 + group_[current_[j].index])[j] = rowCoef_[j];
        row(D_ + 1)[j] = rowTarget_[j];
    }
    for (int g = 0; g < D_; ++g) {
        bool any = false;
        for (int j = 0; j < R_ && !any; ++j) any = row(1 + g)[j] != 0;
        if (!any) return kNoRippleEquation;
    }
    // Interleave the columns so neighbouring points are far apart in the
    // difference table; column R of each row is scratch for the reorder.
    const int q = D_ + 1, h = R_ / q, rest = R_ % q;
    for (int r = 0; r < rows; ++r) {
        double* v = row(r);
        double* reordered = multipliers_.data();
        for (int k = 0; k < rest; ++k) reordered[k] = v[R_ - 1 - k];
        for (int t = 0; t < h; ++t)
            for (int u = 0; u <= D_; ++u) reordered[rest + t * q + u] = v[t + u * h];
        for (int k = 0; k < R_; ++k) v[k] = reordered[k];
    }
    const double* x = row(0);
    for (int j = 1; j < M_; ++j)
        for (int k = j; k < R_; ++k) {
            const double dx = x[k] - x[j - 1];
            for (int r = 1; r <= D_ + 1; ++r) {
                double* v = row(r);
                v[k] = (v[k] - v[j - 1]) / dx;
            }
        }
    for (int k = M_ - 1; k < R_; ++k) row(0)[k] = 1;

    const int n = D_ + 1;
    auto loadBlock = [&](int replaced) {
        for (int r = 0; r < n; ++r) {
            const double* src = row(r == replaced ? D_ + 1 : r);
            for (int c = 0; c < n; ++c) detBlock_[std::size_t(r) * n + c] = src[M_ - 1 + c];
        }
    };
    loadBlock(-1);
    const double det0 = eliminationDeterminant(n);
    for (int g = 0; g < D_; ++g) {
        loadBlock(g + 1);
        delta_[g] = eliminationDeterminant(n) / det0;
    }
    return kConverged;
}

// P at grid point i when the cache does not hold it, kept in the cache.
double Design::evaluateAndCache(int gridIndex) {
    const double p = evaluateUncounted(gridIndex);
    pCache_[gridIndex] = p;
    pStamp_[gridIndex] = nodeStamp_;
    return p;
}

// First searched node at or above grid index i (nodes ascending).
int Design::nodeSplit(int gridIndex) const {
    int lo = nodeForced_, hi = nodeCount_;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (nodeIndex_[mid] < gridIndex)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// P at grid point i: the node value at a node, else the barycentric
// quotient.  The front sum runs over the forced nodes and the nodes below i
// in list order, the back sum over the nodes above i from the last node
// down; the two sums are accumulated side by side.
double Design::evaluateUncounted(int gridIndex) {
    const double x = xGrid_[gridIndex];
    if (!nodesAscending_) return evaluateAnyOrder(gridIndex, x);
    for (int k = 0; k < nodeForced_; ++k)
        if (nodeIndex_[k] == gridIndex) return nodeP_[k];
    const int split = nodeSplit(gridIndex);
    if (split < nodeCount_ && nodeIndex_[split] == gridIndex) return nodeP_[split];

    double* t = terms_.data();
    const double* w = nodeW_.data();
    const double* xn = nodeX_.data();
    const double* P = nodeP_.data();
    const int n = nodeCount_;
    barycentricTerms(w, xn, x, t, n);
    double numFront = 0, denFront = 0, numBack = 0, denBack = 0;
    int f = 0, b = n - 1;
    const int common = split < n - split ? split : n - split;
    for (int c = 0; c < common; ++c, ++f, --b) {
        denFront += t[f];
        numFront += P[f] * t[f];
        denBack += t[b];
        numBack += P[b] * t[b];
    }
    for (; f < split; ++f) {
        denFront += t[f];
        numFront += P[f] * t[f];
    }
    for (; b >= split; --b) {
        denBack += t[b];
        numBack += P[b] * t[b];
    }
    return (numBack + numFront) / (denBack + denFront);
}

// Computes P ahead (uncounted) at the four grid points from, from+step, ...
// that a scan is about to visit, when they lie within limit, are not nodes,
// share one split and are not known yet.  The scan's own evaluations then
// find them cached and count as usual.
void Design::prefetch(int from, int step, int limit) {
    const int last = from + 3 * step;
    if (!nodesAscending_ || nodeForced_ > 0) return;
    if (step > 0 ? last > limit : last < limit) return;
    if (from < 0 || from >= G_ || last < 0 || last >= G_) return;
    const int low = step > 0 ? from : last, high = step > 0 ? last : from;
    for (int i = low; i <= high; ++i)
        if (pStamp_[i] == nodeStamp_) return;
    const int split = nodeSplit(low);
    if (split < nodeCount_ && nodeIndex_[split] <= high) return;  // a node among them
    const double xs[4] = {xGrid_[low], xGrid_[low + 1], xGrid_[low + 2], xGrid_[low + 3]};
    double out[4];
    barycentricBatch4(nodeW_.data(), nodeX_.data(), nodeP_.data(), nodeCount_, split, xs, terms_.data(), out);
    for (int p = 0; p < 4; ++p) {
        pCache_[low + p] = out[p];
        pStamp_[low + p] = nodeStamp_;
    }
}

// The same sums for a node list that is not in ascending order (only after
// an exchange that could not fill every position).
double Design::evaluateAnyOrder(int gridIndex, double x) const {
    double numFront = 0, denFront = 0, numBack = 0, denBack = 0;
    for (int k = 0; k < nodeCount_; ++k) {
        const int index = nodeIndex_[k];
        if (index == gridIndex) return nodeP_[k];
        if (nodePos_[k] < F_ || index < gridIndex) {
            const double t = nodeW_[k] / (x - nodeX_[k]);
            denFront += t;
            numFront += nodeP_[k] * t;
        }
    }
    for (int k = nodeCount_ - 1; k >= 0; --k) {
        if (nodePos_[k] >= F_ && nodeIndex_[k] > gridIndex) {
            const double t = nodeW_[k] / (x - nodeX_[k]);
            denBack += t;
            numBack += nodeP_[k] * t;
        }
    }
    return (numBack + numFront) / (denBack + denFront);
}

double Design::evaluateAtFrequency(double omega) const { return evaluateAtFrequency(omega, std::cos(omega)); }

double Design::evaluateAtFrequency(double omega, double x) const {
    for (int k = 0; k < nodeCount_; ++k)
        if (std::fabs(nodeOmega_[k] - omega) < 1e-8) return nodeP_[k];
    return barycentricQuotient(nodeW_.data(), nodeX_.data(), nodeP_.data(), nodeCount_, x);
}

PointError Design::errorFromP(int gridIndex, int sign) {
    const int i = gridIndex;
    const double p = evaluateAt(i);
    const double d = delta_[group_[i]];
    PointError result;
    if (d != 0) result.value = beyondRipple(signedError(i, p), std::fabs(d));
    // A point already resting on a bound at the position being filled keeps
    // its bound flag; otherwise a violated bound wins when it is larger.
    const bool slotValid = candCount_ < 2 * R_;
    const ExtremalRecord* slot = slotValid ? &current_[candCount_] : nullptr;
    if (lower_ != nullptr) {
        if (slot && slot->index == i && (slot->flags & kExtOnLower)) {
            result.flags = kExtOnLower;
        } else if (lower_[i] >= p) {
            const double t = (lower_[i] - p) * sign_[i];
            if (std::fabs(t) >= std::fabs(result.value)) {
                result.value = t;
                result.flags = kExtOnLower;
            }
        }
    }
    if (upper_ != nullptr) {
        if (slot && slot->index == i && (slot->flags & kExtOnUpper)) {
            result.flags = kExtOnUpper;
        } else if (p >= upper_[i]) {
            const double t = -(p - upper_[i]) * sign_[i];
            if (std::fabs(t) >= std::fabs(result.value)) {
                result.value = t;
                result.flags = kExtOnUpper;
            }
        }
    }
    (void)sign;
    return result;
}

}  // namespace remez
