// The bounded Newton optimiser of orxrecfitcon on plain memory: exact
// Hessian, bounds and active set, the Hessian inversion through the host's
// matrix functions, and whole runs within the pole radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "design_cases.h"
#include "host_matrix.h"
#include "iirp/hessian.h"
#include "lapack_matrix.h"
#include "newton.h"

namespace iirp {
namespace {

using testing::DesignCase;

struct HessianPoint {
    std::string name;
    DesignCase spec;
    std::vector<double> num, den;  // sections
    double gain;
    int p;
    std::vector<int> free;  // empty: every parameter
};

void PrintTo(const HessianPoint& c, std::ostream* os) { *os << c.name; }

class NewtonHessian : public ::testing::TestWithParam<HessianPoint> {};

// d2 pNorm / dx dx against central differences of the analytic gradient,
// 1e-5 relative to the Hessian's largest entry.
TEST_P(NewtonHessian, MatchesFiniteDifferencesOfTheGradient) {
    const HessianPoint& c = GetParam();
    HeapWorkMemory memory;
    DesignContext design(memory, c.spec.spec());
    ASSERT_EQ(design.initialise(c.gain, c.num, c.den, kZeroRadiusScale, kPoleRadiusScale), InitStatus::ok);
    const int count = design.paramCount();
    std::vector<int> free = c.free;
    if (free.empty())
        for (int i = 0; i < count; ++i) free.push_back(i);
    const int n = static_cast<int>(free.size());
    std::vector<double> x(design.params(), design.params() + count);
    std::vector<double> H(static_cast<std::size_t>(n) * n);
    pNormHessian(design, x.data(), c.p, free.data(), n, H.data());
    double largest = 0.0;
    for (double h : H) largest = std::max(largest, std::fabs(h));
    ASSERT_GT(largest, 0.0);

    std::vector<double> gPlus(count), gMinus(count);
    for (int j = 0; j < n; ++j) {
        const double h = 1e-6 * std::max(1.0, std::fabs(x[free[j]]));
        std::vector<double> xp = x, xm = x;
        xp[free[j]] += h;
        xm[free[j]] -= h;
        design.pNorm(xp.data(), c.p, gPlus.data());
        design.pNorm(xm.data(), c.p, gMinus.data());
        for (int k = 0; k < n; ++k) {
            const double fd = (gPlus[free[k]] - gMinus[free[k]]) / (2.0 * h);
            EXPECT_NEAR(H[static_cast<std::size_t>(k) * n + j], fd, 1e-5 * largest)
                << "d2/dx" << free[k] << " dx" << free[j];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, NewtonHessian,
    ::testing::Values(
        // Numerator: pair and lone real root; denominator: pair and two real roots.
        HessianPoint{"pairsAndRealRoots", testing::lowpass(3, 4), {-0.6, 0.7, 0.4}, {-0.9, 0.5, 0.3, -0.1}, 0.8, 4, {}},
        HessianPoint{"realRootsHighP", testing::bandpass(4, 4), {0.5, 0.06, -0.2, 0.9}, {-1.2, 0.6, 0.5, 0.06}, 1.3, 16, {}},
        HessianPoint{"pairsOnly", testing::slopedPassband(4, 4), {0.3, 0.8, 1.0, 0.5}, {-1.0, 0.4, 0.2, 0.3}, 0.6, 2, {}},
        // A free subset that skips parameters of a pair and the gain's neighbour.
        HessianPoint{"freeSubset", testing::lowpass(3, 4), {-0.6, 0.7, 0.4}, {-0.9, 0.5, 0.3, -0.1}, 0.8, 8,
                     {0, 2, 3, 5, 7}}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// Records what invertHessian passes to the host.
class RecordingHost final : public MatrixFunctions {
public:
    double eps() override { return host.eps(); }
    double rcond(const double* m, int n) override { return host.rcond(m, n); }
    double smallestEigenvalue(const double* m, int n) override { return host.smallestEigenvalue(m, n); }
    bool invert(double* m, int n) override {
        inverted.assign(m, m + static_cast<std::size_t>(n) * n);
        return host.invert(m, n);
    }
    HostMatrixFunctions host;
    std::vector<double> inverted;
};

TEST(NewtonInverse, NegativeEigenvalueShiftsTheDiagonalBeforeInversion) {
    RecordingHost host;
    EXPECT_EQ(host.eps(), 0x1p-52);
    // Eigenvalues -2 and 3 (rotated): the diagonal grows by 1.0111 * 2 = 2.0222.
    const double c = std::cos(0.3), s = std::sin(0.3);
    std::vector<double> H = {-2 * c * c + 3 * s * s, -5 * c * s, -5 * c * s, -2 * s * s + 3 * c * c};
    const std::vector<double> original = H;
    HeapWorkMemory memory;
    invertHessian(H.data(), 2, host, memory);
    ASSERT_EQ(host.inverted.size(), 4u);
    EXPECT_NEAR(host.inverted[0], original[0] + 2.0222, 1e-12);
    EXPECT_NEAR(host.inverted[3], original[3] + 2.0222, 1e-12);
    EXPECT_EQ(host.inverted[1], original[1]);
    // H is now the inverse of the shifted matrix.
    const std::vector<double>& M = host.inverted;
    EXPECT_NEAR(M[0] * H[0] + M[1] * H[2], 1.0, 1e-9);
    EXPECT_NEAR(M[0] * H[1] + M[1] * H[3], 0.0, 1e-9);
    // A positive definite Hessian goes to the host unchanged.
    std::vector<double> P = {2.0, 0.5, 0.5, 1.0};
    invertHessian(P.data(), 2, host, memory);
    EXPECT_EQ(host.inverted, (std::vector<double>{2.0, 0.5, 0.5, 1.0}));
}

TEST(NewtonInverse, PoorlyConditionedOrNaNHessianIsRefused) {
    HostMatrixFunctions host;
    HeapWorkMemory memory;
    for (const std::vector<double>& H : {std::vector<double>{1.0, 1.0, 1.0, 1.0}, std::vector<double>{0.0, 0.0, 0.0, 0.0},
                                         std::vector<double>{1.0, 0.0, 0.0, 0.0},
                                         std::vector<double>{1e12, 1e6, 1e6, 1.0 + 0x1p-60},
                                         std::vector<double>{std::nan(""), 0.0, 0.0, 1.0}}) {
        std::vector<double> m = H;
        EXPECT_THROW(invertHessian(m.data(), 2, host, memory), PoorlyConditionedHessian) << H[0] << " " << H[3];
    }
}

// A gain near 1e-6 beside radii near 1 gives a Hessian whose plain rcond is
// below eps although the scaled matrix is well conditioned: it is inverted.
TEST(NewtonInverse, BadlyScaledButSoundHessianIsInverted) {
    HostMatrixFunctions host;
    HeapWorkMemory memory;
    const std::vector<double> H = {1e18, 1e8, 0.0, 1e8, 0.08, 0.01, 0.0, 0.01, 0.05};
    std::vector<double> m = H;
    EXPECT_LT(host.rcond(m.data(), 3), host.eps());
    EXPECT_GT(scaledRcond(m.data(), 3, host, memory), 0.1);
    EXPECT_EQ(m, H);
    invertHessian(m.data(), 3, host, memory);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double product = 0.0;
            for (int k = 0; k < 3; ++k) product += H[i * 3 + k] * m[k * 3 + j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-6) << i << "," << j;
        }
}

TEST(NewtonBounds, InitialBoundsAndActiveSetUpdate) {
    DesignCase c = testing::lowpass(3, 3);
    HeapWorkMemory memory;
    DesignContext design(memory, c.spec());
    // Zeros: pair r 0.5, real 0.2; poles: pair r 0.95 (above R = 0.9), real root -1.2.
    ASSERT_EQ(design.initialise(1.0, std::vector<double>{-0.5, 0.25, -0.2}, std::vector<double>{-1.0, 0.9025, 1.2},
                                kZeroRadiusScale, kPoleRadiusScale),
              InitStatus::ok);
    const int count = design.paramCount();
    std::vector<BoundEntry> bounds(count);
    setInitialBounds(design, 0.9, bounds.data());
    EXPECT_FALSE(bounds[0].hasLower || bounds[0].hasUpper);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(bounds[i].upper, 0.9999999) << i;
    EXPECT_EQ(bounds[4].upper, 0.999999);  // pole pair cosine
    EXPECT_EQ(bounds[5].upper, 0.9);       // pole pair radius
    EXPECT_EQ(bounds[6].lower, -0.9);      // real pole

    std::vector<double> x(design.params(), design.params() + count);
    std::vector<double> v(count, 0.0);
    std::vector<int> free(count);
    int n = updateActiveSet(bounds.data(), v.data(), x.data(), count, 0.0, 0.0, free.data());
    EXPECT_EQ(x[5], 0.9);
    EXPECT_EQ(x[6], -0.9);
    EXPECT_TRUE(bounds[5].upperActive && bounds[5].fixed);
    EXPECT_TRUE(bounds[6].lowerActive && bounds[6].fixed);
    EXPECT_EQ(n, count - 2);
    EXPECT_EQ(std::find(free.begin(), free.begin() + n, 5), free.begin() + n);

    // Held while the gradient pushes outward; released once the last decrease
    // (fPrev - fNew) exceeds the drop since the previous release.
    v[5] = 1.0;
    updateActiveSet(bounds.data(), v.data(), x.data(), count, 1.0, 1.1, free.data());
    EXPECT_TRUE(bounds[5].upperActive);
    EXPECT_EQ(v[5], 0.0);
    v[5] = -1.0;  // now pointing inward: released (0.1 > 0 - 1.1), mark = 1.0
    updateActiveSet(bounds.data(), v.data(), x.data(), count, 1.0, 1.1, free.data());
    EXPECT_FALSE(bounds[5].upperActive);
    EXPECT_EQ(bounds[5].releaseMark, 1.0);
    bounds[5].upperActive = 1;  // pushed onto the bound again
    v[5] = -1.0;
    updateActiveSet(bounds.data(), v.data(), x.data(), count, 0.88, 0.9, free.data());
    EXPECT_TRUE(bounds[5].upperActive) << "decrease 0.02 is not above the drop 0.1 since the release";
    updateActiveSet(bounds.data(), v.data(), x.data(), count, 0.5, 0.9, free.data());
    EXPECT_FALSE(bounds[5].upperActive) << "decrease 0.4 exceeds 1.0 - 0.9";
}

// Largest pole modulus of the denominator parameters of x.
double largestPoleRadius(const DesignContext& design, const double* x) {
    double largest = 0.0;
    for (int i = design.numOrder() + 1; i < design.paramCount(); ++i)
        if (design.kinds()[i].kind != kPairCosine) largest = std::max(largest, std::fabs(x[i]));
    return largest;
}

TEST(NewtonRun, PolesStayWithinTheRadiusThroughTheWholeRun) {
    struct Case {
        DesignCase spec;
        std::vector<double> den;  // empty: automatic placement
    };
    for (const Case& c : {Case{testing::lowpass(6, 6), {}}, Case{testing::bandpass(6, 6), {}},
                          Case{testing::lowpass(4, 4), {-1.2, 0.9025, -0.2, 0.99}}}) {
        const double R = 0.9;
        HeapWorkMemory memory;
        HostMatrixFunctions host;
        DesignContext design(memory, c.spec.spec());
        const std::vector<double> num(static_cast<std::size_t>(c.spec.numOrder), 0.0);
        ASSERT_EQ(design.initialise(1.0, c.den.empty() ? std::vector<double>{} : num, c.den, kZeroRadiusScale,
                                    kPoleRadiusScale * R),
                  InitStatus::ok);
        if (c.den.empty()) {
            EXPECT_LE(largestPoleRadius(design, design.params()), 0.95 * R + 1e-15);
        }
        std::vector<BoundEntry> bounds(design.paramCount());
        setInitialBounds(design, R, bounds.data());
        int steps = 0;
        double worst = 0.0;
        const double error = pContinuation(2, 128, [&](int p) {
            return newtonOptimize(design, p, bounds.data(), host, nullptr, [&](const double* x, int) {
                ++steps;
                worst = std::max(worst, largestPoleRadius(design, x));
            });
        });
        EXPECT_GT(error, 0.0) << c.spec.name;
        EXPECT_GT(steps, 5);
        EXPECT_LE(worst, R) << c.spec.name;
    }
}

// Parameters that end one p on their bound start the next p free; the first
// Newton directions push them outward.  They must rejoin the active set
// without a step of length zero, and a p must not end before the iterate has
// moved (counting such steps, the sloped 5/4 design stalled at 0.1065).
TEST(NewtonRun, ParametersOnTheirBoundsRejoinTheActiveSetWithoutAZeroStep) {
    const DesignCase c = testing::slopedPassband(5, 4);
    HeapWorkMemory memory;
    HostMatrixFunctions host;
    DesignContext design(memory, c.spec());
    ASSERT_EQ(design.initialise(1.0, {}, {}, kZeroRadiusScale, kPoleRadiusScale), InitStatus::ok);
    const int count = design.paramCount();
    std::vector<BoundEntry> bounds(count);
    setInitialBounds(design, 1.0, bounds.data());
    const int minIterations = (c.numOrder + c.denOrder) / 2;
    std::vector<double> previous(design.params(), design.params() + count);
    int startsOnBound = 0;
    const double error = pContinuation(2, 128, [&](int p) {
        for (int i = 1; i < count; ++i)
            startsOnBound += design.params()[i] == bounds[i].lower || design.params()[i] == bounds[i].upper;
        int moves = 0, zeroSteps = 0;
        NewtonStats stats;
        const double f = newtonOptimize(design, p, bounds.data(), host, &stats, [&](const double* x, int n) {
            const bool moved = !std::equal(x, x + n, previous.begin());
            moves += moved;
            zeroSteps += !moved;
            previous.assign(x, x + n);
        });
        EXPECT_EQ(zeroSteps, 0) << "p = " << p;
        EXPECT_GT(moves, minIterations) << "p = " << p;
        EXPECT_EQ(stats.iterations, moves) << "p = " << p;
        return f;
    });
    EXPECT_GT(startsOnBound, 0) << "the case no longer starts a p with parameters on their bounds";
    // A general bounded minimiser (bench/iirp/compare_bounded.py) reaches
    // 0.06187 from the same start with the same bounds.
    EXPECT_GT(error, 0.0);
    EXPECT_LT(error, 0.0625);
}

// LAPACK called directly answers as the host's functions do: on symmetric
// matrices (well and badly conditioned, indefinite, singular, not finite)
// the same rcond, smallest eigenvalue and inverse, bit for bit.
TEST(LapackMatrixFunctions, AnswerAsTheHostOnSymmetricMatrices) {
    const double nan = std::nan("");
    const struct {
        const char* name;
        std::vector<double> m;
    } cases[] = {
        {"positive_definite", {4.0, 1.0, 0.5, 1.0, 3.0, 0.25, 0.5, 0.25, 2.0}},
        {"indefinite", {1.0, 2.0, 2.0, -3.0}},
        {"badly_scaled", {1e18, 1e8, 0.0, 1e8, 0.08, 0.01, 0.0, 0.01, 0.05}},
        {"singular", {1.0, 1.0, 1.0, 1.0}},
        {"not_finite", {nan, 0.0, 0.0, 1.0}},
    };
    HostMatrixFunctions host;
    LapackMatrixFunctions lapack;
    EXPECT_EQ(lapack.eps(), host.eps());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(std::lround(std::sqrt(double(c.m.size()))));
        const double rcond = lapack.rcond(c.m.data(), n);
        EXPECT_TRUE(rcond == host.rcond(c.m.data(), n) || (std::isnan(rcond) && std::isnan(host.rcond(c.m.data(), n))));
        if (std::isnan(c.m[0])) continue;
        EXPECT_EQ(lapack.smallestEigenvalue(c.m.data(), n), host.smallestEigenvalue(c.m.data(), n));
        if (rcond == 0) {
            std::vector<double> m = c.m;
            EXPECT_FALSE(lapack.invert(m.data(), n));
            continue;
        }
        std::vector<double> ours = c.m, theirs = c.m;
        ASSERT_TRUE(lapack.invert(ours.data(), n));
        ASSERT_TRUE(host.invert(theirs.data(), n));
        EXPECT_EQ(ours, theirs);
    }
}

TEST(LapackMatrixFunctions, BoundedDesignEndsAsWithTheHost) {
    const DesignCase c = testing::lowpass(6, 6);
    std::vector<double> ends[2];
    double errors[2];
    for (int k = 0; k < 2; ++k) {
        HeapWorkMemory memory;
        HostMatrixFunctions host;
        LapackMatrixFunctions lapack;
        MatrixFunctions& functions = k == 0 ? static_cast<MatrixFunctions&>(host) : lapack;
        DesignContext design(memory, c.spec());
        ASSERT_EQ(design.initialise(1.0, {}, {}, kZeroRadiusScale, kPoleRadiusScale * 0.9), InitStatus::ok);
        std::vector<BoundEntry> bounds(design.paramCount());
        setInitialBounds(design, 0.9, bounds.data());
        errors[k] = pContinuation(2, 128, [&](int p) { return newtonOptimize(design, p, bounds.data(), functions); });
        ends[k].assign(design.params(), design.params() + design.paramCount());
    }
    EXPECT_GT(errors[0], 0.0);
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_EQ(ends[1], ends[0]);
}

}  // namespace
}  // namespace iirp
