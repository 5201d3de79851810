/*
 * Minimises the p-norm for one p by repeated steps along d = -H g, where H approximates the
 * inverse Hessian. Each pass searches along d, moves the design's parameters, then feeds the step
 * and the gradient change to bfgsInverseUpdate for the next direction. The gradient buffer g
 * doubles as scratch for searchLine, so the old gradient is saved first. Parameters are changed in
 * place, so a following call for a larger p starts from the point reached here.
 */
#include "quasi_newton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace iirp {

namespace {
// Plain line search: every parameter moves, curvature factor 0.6.
constexpr LineSearchRule kQuasiNewtonSearch{0.6, 0.0};

void setIdentity(double* H, int n) {
    std::fill(H, H + static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) H[static_cast<std::size_t>(i) * n + i] = 1.0;
}
}  // namespace

bool bfgsInverseUpdate(double* H, const double* s, const double* y, double* Hy, double* yH, int n) {
    const std::size_t un = static_cast<std::size_t>(n);
    const double sy = dot(s, y, n);
    // A positive s.y is what keeps H positive definite and d a descent direction; the negated test
    // also restarts on NaN.
    if (!(sy > 0.0)) {
        setIdentity(H, n);
        return false;
    }
    const double rho = 1.0 / sy;
    // Both products must be complete before the loop below changes H.
    for (int i = 0; i < n; ++i) {
        double row = 0.0, col = 0.0;
        for (int j = 0; j < n; ++j) {
            row += H[i * un + j] * y[j];
            col += y[j] * H[j * un + i];
        }
        Hy[i] = row;
        yH[i] = col;
    }
    const double q = dot(y, Hy, n);
    const double c = (q * rho + 1.0) * rho;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double& h = H[i * un + j];
            // For n = 1 with H = 1, s = 1, y = 2: rho = 0.5, q = 4, c = 1.5, and h = 1 + 1.5 - 1 -
            // 1 = 0.5, which is s / y.
            h = ((h + c * s[i] * s[j]) + (-rho * s[i]) * yH[j]) + Hy[i] * (-rho * s[j]);
        }
    return true;
}

double quasiNewtonOptimize(DesignContext& design, int p, QuasiNewtonStats* stats, const StepObserver& onStep) {
    const int n = design.paramCount();
    const int K = n - 1;
    const std::size_t un = static_cast<std::size_t>(n);
    WorkMemory& memory = design.memory();
    WorkArray<double> H(memory, un * un);
    WorkArray<double> g(memory, un), gPrev(memory, un), d(memory, un), s(memory, un);
    WorkArray<double> trial(memory, un), Hy(memory, un), yH(memory, un), y(memory, un);
    WorkArray<int> all(memory, un);
    for (int i = 0; i < n; ++i) all[i] = i;
    double* x = design.params();

    setIdentity(H.data(), n);
    double f = design.pNorm(x, p, g.data());
    // With H still the identity, a gradient of zeros beyond entry 0 gives a first direction that
    // moves the gain alone.
    if (design.takeGainOnlyFlag()) std::fill(g.data() + 1, g.data() + n, 0.0);
    int evaluations = 2;
    double delta = f;
    int iterations = 0;
    int resets = 0;

    for (;;) {
        std::copy(g.data(), g.data() + n, gPrev.data());
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int j = 0; j < n; ++j) sum += H[i * un + j] * g[j];
            d[i] = -sum;
        }
        const double slope = dot(g.data(), d.data(), n);
        // Guesses the step from the last decrease: delta 8 and slope -32 give 0.5. A flat slope, a
        // non-positive or NaN guess, or one above 1 falls back to the full step.
        double alpha = -2.0 * delta / slope;
        if (std::fabs(slope) <= 1e-10 || !(alpha > 0.0) || alpha > 1.0) alpha = 1.0;

        const LineSearchResult search = searchLine(design, p, kQuasiNewtonSearch, x, all.data(), n, d.data(), alpha,
                                                   f, slope, evaluations, trial.data(), g.data());
        const double ft = search.ft;
        // triedAlpha, not alpha, is the step at which ft was measured, so x and ft stay in
        // agreement.
        for (int i = 0; i < n; ++i) s[i] = search.triedAlpha * d[i];

        for (int i = 0; i < n; ++i) x[i] += s[i];
        if (onStep) onStep(s.data(), n);
        delta = f - ft;
        ++iterations;
        // Small steps or small relative gains count as convergence only after paramCount()
        // iterations.
        if (iterations > K && (std::sqrt(dot(s.data(), s.data(), n)) < 0.001 || std::fabs(delta / ft) < 1e-6))
            break;

        f = design.pNorm(x, p, g.data());
        for (int i = 0; i < n; ++i) y[i] = g[i] - gPrev[i];
        if (!bfgsInverseUpdate(H.data(), s.data(), y.data(), Hy.data(), yH.data(), n)) ++resets;
        if (evaluations > kEvaluationLimit) break;
    }

    if (stats != nullptr) *stats = QuasiNewtonStats{evaluations, iterations, resets};
    // The negative value tells pContinuation not to compare this result with the previous one.
    if (evaluations > kEvaluationLimit) return -1.0;
    return design.pNorm(x, p);
}

}  // namespace iirp
