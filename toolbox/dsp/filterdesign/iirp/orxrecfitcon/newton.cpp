#include "newton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "iirp/hessian.h"

namespace iirp {

namespace {
constexpr LineSearchRule kNewtonSearch{0.7, 1e-12};
constexpr double kZeroBound = 0.9999999;
constexpr double kPoleCosineBound = 0.999999;
constexpr double kEigenShift = 1.0111;

// Longest step along d (compressed over free) before a free parameter meets
// a bound that is not active; limiting receives the first such parameter
// (compressed index), or -1 when no bound lies in the way.
double stepLimit(const BoundEntry* bounds, const double* x, const int* free, const double* d, int n, int& limiting) {
    double limit = 1e300;
    limiting = -1;
    for (int k = 0; k < n; ++k) {
        const BoundEntry& b = bounds[free[k]];
        double reach = 1e300;
        if (b.hasLower && !b.lowerActive && d[k] < 0.0) reach = (b.lower - x[free[k]]) / d[k];
        if (b.hasUpper && !b.upperActive && d[k] > 0.0) reach = (b.upper - x[free[k]]) / d[k];
        if (reach < limit) {
            limit = reach;
            limiting = k;
        }
    }
    return limit;
}

// Makes active the bound that a parameter moving with direction component dk meets.
void activateBound(BoundEntry& bound, double dk) { (dk < 0.0 ? bound.lowerActive : bound.upperActive) = 1; }
}  // namespace

PoorlyConditionedHessian::PoorlyConditionedHessian()
    : std::runtime_error(
          "Poorly conditioned Hessian matrix. Cannot accurately compute the optimization because either the "
          "approximation error is extremely small (try reducing the number of poles or zeros) or the filter "
          "specifications yield huge magnitude variations, such as mag=[1 1e9 0 0].") {}

void setInitialBounds(const DesignContext& design, double maxRadius, BoundEntry* bounds) {
    const int nb = design.numOrder();
    const int count = design.paramCount();
    bounds[0] = BoundEntry{0, 0, 0, 0, 0, 0.0, 0.0, 0.0};
    for (int i = 1; i < count; ++i) {
        double limit = kZeroBound;
        // Entry 0 is the gain, so numerator parameters are 1 to nb and the denominator starts at
        // nb + 1.
        if (i > nb) limit = design.kinds()[i].kind == kPairCosine ? kPoleCosineBound : maxRadius;
        bounds[i] = BoundEntry{1, 1, 0, 0, 0, -limit, limit, 0.0};
    }
}

int updateActiveSet(BoundEntry* bounds, double* v, double* x, int count, double fNew, double fPrev, int* free) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        BoundEntry& b = bounds[i];
        // With releaseMark 5.2, fPrev 5.0 and fNew 4.5 the decrease 0.5 exceeds 0.2 and release is
        // allowed. When all three are zero the strict comparison is false.
        const bool mayRelease = (fPrev - fNew) > (b.releaseMark - fPrev);
        if (b.lowerActive) {
            // At a lower bound a negative v points out of the range, so the parameter stays pinned
            // there and its v is cleared. The upper bound mirrors this with the sign reversed.
            if (v[i] < 0.0) {
                v[i] = 0.0;
                x[i] = b.lower;
            } else if (mayRelease) {
                b.lowerActive = 0;
                b.releaseMark = fNew;
            }
        } else if (b.upperActive) {
            if (v[i] > 0.0) {
                v[i] = 0.0;
                x[i] = b.upper;
            } else if (mayRelease) {
                b.upperActive = 0;
                b.releaseMark = fNew;
            }
        } else if (b.hasLower && b.lower > x[i]) {
            // A value exactly on its bound does not count as beyond it and stays free.
            x[i] = b.lower;
            b.lowerActive = 1;
        } else if (b.hasUpper && x[i] > b.upper) {
            x[i] = b.upper;
            b.upperActive = 1;
        }
        // Derived from the flags after they were updated, so a parameter released above joins the
        // free list in this same call. The list comes out in ascending index order.
        b.fixed = b.lowerActive || b.upperActive;
        if (!b.fixed) free[n++] = i;
    }
    return n;
}

double scaledRcond(const double* H, int n, MatrixFunctions& host, WorkMemory& memory) {
    const std::size_t un = static_cast<std::size_t>(n);
    // Power-of-two factors near 1/sqrt|H_ii| (1 for a zero or non-finite
    // diagonal), so that the scaling itself adds no rounding.
    WorkArray<int> exponent(memory, un);
    for (std::size_t i = 0; i < un; ++i) {
        const double h = std::fabs(H[i * un + i]);
        // Halving the binary exponent brings each finite non-zero diagonal magnitude between 0.5
        // and 4 after scaling. For 1e-12 ilogb gives -40, the factor is 2^20 and the scaled
        // diagonal is about 1.1.
        exponent[i] = h > 0.0 && std::isfinite(h) ? -(std::ilogb(h) / 2) : 0;
    }
    WorkArray<double> scaled(memory, un * un);
    for (std::size_t i = 0; i < un; ++i)
        for (std::size_t j = 0; j < un; ++j) scaled[i * un + j] = std::ldexp(H[i * un + j], exponent[i] + exponent[j]);
    return host.rcond(scaled.data(), n);
}

void invertHessian(double* H, int n, MatrixFunctions& host, WorkMemory& memory) {
    const double rc = scaledRcond(H, n, host, memory);
    // NaN needs its own test because rc < eps is false for it.
    if (std::isnan(rc) || rc < host.eps()) throw PoorlyConditionedHessian();
    const double lambda = host.smallestEigenvalue(H, n);
    if (lambda < 0.0)
        for (int i = 0; i < n; ++i) H[static_cast<std::size_t>(i) * n + i] -= kEigenShift * lambda;
    if (!host.invert(H, n)) throw PoorlyConditionedHessian();
}

double newtonOptimize(DesignContext& design, int p, BoundEntry* bounds, MatrixFunctions& host, NewtonStats* stats,
                      const IterateObserver& onStep) {
    const int count = design.paramCount();
    const std::size_t uc = static_cast<std::size_t>(count);
    WorkMemory& memory = design.memory();
    WorkArray<double> H(memory, uc * uc), g(memory, uc), v(memory, uc), gc(memory, uc), d(memory, uc);
    WorkArray<double> s(memory, uc), trial(memory, uc);
    WorkArray<int> free(memory, uc);
    double* x = design.params();

    // Free set, compressed gradient and the inverse Hessian at x.
    auto prepare = [&](double fNew, double fPrev) {
        for (int i = 0; i < count; ++i) v[i] = -g[i];
        const int n = updateActiveSet(bounds, v.data(), x, count, fNew, fPrev, free.data());
        for (int k = 0; k < n; ++k) gc[k] = g[free[k]];
        return n;
    };
    auto inverseHessian = [&](int n) {
        pNormHessian(design, x, p, free.data(), n, H.data());
        invertHessian(H.data(), n, host, memory);
    };

    double f = design.pNorm(x, p, g.data());
    for (int i = 0; i < count; ++i) {
        bounds[i].fixed = bounds[i].lowerActive = bounds[i].upperActive = 0;
        bounds[i].releaseMark = 0.0;
    }
    int n = prepare(0.0, 0.0);
    if (design.takeGainOnlyFlag()) {
        std::fill(H.data(), H.data() + static_cast<std::size_t>(n) * n, 0.0);
        for (int k = 0; k < n; ++k) {
            H[static_cast<std::size_t>(k) * n + k] = 1.0;
            if (free[k] != 0) gc[k] = 0.0;
        }
    } else {
        inverseHessian(n);
    }
    int evaluations = 2;
    double fPrev = f;
    double delta = f;
    int iterations = 0;
    const int minIterations = (design.numOrder() + design.denOrder()) / 2;

    for (;;) {
        const std::size_t un = static_cast<std::size_t>(n);
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            for (int j = 0; j < n; ++j) sum += H[k * un + j] * gc[j];
            d[k] = -sum;
        }
        // A free parameter on a bound that d points beyond would cut every
        // step to length zero: its bound becomes active and the direction is
        // formed again over the smaller free set, before any trial point.
        int limiting = -1;
        if (stepLimit(bounds, x, free.data(), d.data(), n, limiting) <= 0.0) {
            BoundEntry& held = bounds[free[limiting]];
            activateBound(held, d[limiting]);
            held.fixed = 1;
            std::copy(free.data() + limiting + 1, free.data() + n, free.data() + limiting);
            std::copy(gc.data() + limiting + 1, gc.data() + n, gc.data() + limiting);
            --n;
            inverseHessian(n);
            continue;
        }
        const double slope = dot(gc.data(), d.data(), n);
        double alpha = -2.0 * delta / slope;
        if (std::fabs(slope) <= 1e-10 || !(alpha > 0.0) || alpha > 1.0) alpha = 1.0;

        const LineSearchResult search = searchLine(design, p, kNewtonSearch, x, free.data(), n, d.data(), alpha, f,
                                                   slope, evaluations, trial.data(), g.data());
        alpha = search.alpha;

        // Step limit: the first bound the step would cross becomes active.
        const double limit = stepLimit(bounds, x, free.data(), d.data(), n, limiting);
        if (limiting >= 0 && limit < alpha) {
            alpha = std::max(limit, 0.0);
            activateBound(bounds[free[limiting]], d[limiting]);
        } else {
            limiting = -1;
        }

        std::fill(s.data(), s.data() + count, 0.0);
        for (int k = 0; k < n; ++k) s[free[k]] = alpha * d[k];
        for (int i = 0; i < count; ++i) x[i] += s[i];
        if (limiting >= 0) {
            const BoundEntry& b = bounds[free[limiting]];
            x[free[limiting]] = d[limiting] < 0.0 ? b.lower : b.upper;  // exactly on the bound it reached
        }
        // Every iterate lies within the bounds; rounding must not carry one past them.
        for (int i = 0; i < count; ++i) {
            if (bounds[i].hasLower) x[i] = std::max(x[i], bounds[i].lower);
            if (bounds[i].hasUpper) x[i] = std::min(x[i], bounds[i].upper);
        }
        if (onStep) onStep(x, count);
        // The decrease is measured at the point taken, not at the line
        // search's last trial point: after a step the bound limit shortened,
        // that point lay beyond the bound, where the objective can be far
        // below its value on the bound (a pole just outside the unit circle
        // against one on it).  Measured there, the 8/8 lowpass ran into a
        // Hessian too poorly conditioned to invert; the other bench designs
        // end the same either way.
        double fTaken = search.ft;
        if (limiting >= 0) {
            fTaken = design.pNorm(x, p);
            ++evaluations;
        }
        delta = fPrev - fTaken;
        // Only a step that moved counts, and only one can end the optimisation.
        const bool moved = alpha > 0.0;
        if (moved) ++iterations;
        if (moved && iterations > minIterations && std::sqrt(dot(s.data(), s.data(), count)) < 0.001 &&
            std::fabs(delta) < 0.001)
            break;

        fPrev = fTaken;
        f = design.pNorm(x, p, g.data());
        n = prepare(f, fPrev);
        inverseHessian(n);
        if (evaluations > kEvaluationLimit) break;
    }

    if (stats != nullptr) *stats = NewtonStats{evaluations, iterations};
    if (evaluations > kEvaluationLimit) return -1.0;
    return design.pNorm(x, p);
}

}  // namespace iirp
