// Quasi-Newton optimiser and root reflection on plain memory, and whole
// designs run through the continuation as the module runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "design_cases.h"
#include "quasi_newton.h"
#include "reflection.h"

namespace iirp {
namespace {

using testing::DesignCase;

TEST(BfgsUpdate, MeetsSecantConditionAndRestartsOnNegativeCurvature) {
    const int n = 3;
    std::vector<double> H = {2.0, 0.5, 0.0, 0.5, 1.0, 0.2, 0.0, 0.2, 3.0};
    const std::vector<double> s = {0.1, -0.2, 0.3};
    const std::vector<double> y = {0.4, -0.1, 0.5};
    std::vector<double> Hy(n), yH(n);
    ASSERT_TRUE(bfgsInverseUpdate(H.data(), s.data(), y.data(), Hy.data(), yH.data(), n));
    for (int i = 0; i < n; ++i) {
        double Hyi = 0.0;
        for (int j = 0; j < n; ++j) Hyi += H[i * n + j] * y[j];
        EXPECT_NEAR(Hyi, s[i], 1e-14) << "row " << i;  // the updated H maps y onto s
        for (int j = 0; j < n; ++j) EXPECT_NEAR(H[i * n + j], H[j * n + i], 1e-14);
    }
    for (const std::vector<double>& badY : {std::vector<double>{-0.4, 0.1, -0.5}, std::vector<double>{0.0, 0.0, 0.0}}) {
        ASSERT_FALSE(bfgsInverseUpdate(H.data(), s.data(), badY.data(), Hy.data(), yH.data(), n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) EXPECT_EQ(H[i * n + j], i == j ? 1.0 : 0.0);
    }
}

TEST(Reflection, MovesRootsInsideAndKeepsTheMagnitude) {
    // Numerator: pair r = 1.25, two real roots 2 and 0.5 as a pair (|gamma| >= 1),
    // real root -4.  Denominator: pair r = -1.25 (same roots as r = 1.25), real 0.5.
    std::vector<double> x = {1.5, 0.3, 1.25, 1.25, 1.0, -4.0, 0.2, -1.25, 0.5};
    const std::vector<ParamKind> kinds = {{0, 0},          {1, kPairCosine}, {1, kPairRadius},
                                          {2, kPairCosine}, {2, kPairRadius}, {3, kRealRoot},
                                          {4, kPairCosine}, {4, kPairRadius}, {5, kRealRoot}};
    const int nb = 5, na = 3;
    auto sections = [&](std::vector<double> params) {
        std::vector<double> num(params.begin() + 1, params.begin() + 1 + nb);
        std::vector<double> den(params.begin() + 1 + nb, params.end());
        toSections(num.data(), nb, kinds.data() + 1);
        toSections(den.data(), na, kinds.data() + 1 + nb);
        return std::pair{num, den};
    };
    const auto [numBefore, denBefore] = sections(x);
    reflectIntoUnitCircle(x.data(), kinds.data(), nb, na);
    const auto [numAfter, denAfter] = sections(x);
    EXPECT_LT(testing::largestRootModulus(numAfter), 1.0 + 1e-12);
    EXPECT_LT(testing::largestRootModulus(denAfter), 1.0 + 1e-12);
    for (double w = 0.0; w <= 3.14; w += 0.1) {
        const double before = testing::sectionMagnitude(numBefore, denBefore, 1.5, w);
        const double after = testing::sectionMagnitude(numAfter, denAfter, x[0], w);
        EXPECT_NEAR(after, before, 1e-12 * before) << "omega " << w;
    }
    EXPECT_NEAR(x[7], -0.8, 1e-15);
}

TEST(QuasiNewton, FirstStepOfADesignMovesTheGainOnly) {
    const DesignCase c = testing::lowpass(4, 4);
    HeapWorkMemory memory;
    DesignContext design(memory, c.spec());
    ASSERT_EQ(design.initialise(1.0, {}, {}, kZeroRadiusScale, kPoleRadiusScale), InitStatus::ok);
    for (int run = 0; run < 2; ++run) {
        std::vector<std::vector<double>> steps;
        quasiNewtonOptimize(design, 2, nullptr, [&](const double* s, int n) { steps.emplace_back(s, s + n); });
        ASSERT_GE(steps.size(), 2u);
        bool othersMoved = false;
        for (std::size_t i = 1; i < steps[0].size(); ++i) othersMoved |= steps[0][i] != 0.0;
        EXPECT_EQ(othersMoved, run == 1) << "run " << run;  // only the first run of a design
        if (run == 0) {
            EXPECT_NE(steps[0][0], 0.0);
        }
    }
}

// One automatic design run through the p continuation, as the module runs it.
struct DesignRun {
    DesignRun(const DesignCase& c, int p0, int p1) : design(memory, c.spec()) {
        status = design.initialise(1.0, {}, {}, kZeroRadiusScale, kPoleRadiusScale);
        if (status != InitStatus::ok) return;
        lpError = pContinuation(p0, p1, [&](int p) {
            QuasiNewtonStats stats;
            const double f = quasiNewtonOptimize(design, p, &stats);
            perP.push_back(f);
            limitConsistent &= (f == -1.0) == (stats.evaluations > kEvaluationLimit);
            return f;
        });
    }
    HeapWorkMemory memory;
    DesignContext design;
    InitStatus status;
    std::vector<double> perP;  // optimised p-norm per p
    double lpError = 0.0;
    bool limitConsistent = true;  // -1 exactly when an optimisation passed the evaluation limit
};

class Designs : public ::testing::TestWithParam<DesignCase> {};

TEST_P(Designs, ConvergeInsideTheCircleAndMeetTheReportedError) {
    const DesignCase& c = GetParam();
    DesignRun r(c, 2, 128);
    ASSERT_EQ(r.status, InitStatus::ok);
    DesignContext* d = &r.design;
    ASSERT_GT(r.lpError, 0.0) << "no evaluation-limit failure";
    EXPECT_TRUE(r.limitConsistent);
    // The p-norm error falls as p doubles (-1 marks a p that ran out of evaluations).
    double previous = INFINITY;
    for (std::size_t i = 0; i < r.perP.size(); ++i) {
        if (r.perP[i] < 0.0) continue;
        EXPECT_LE(r.perP[i], previous * (1 + 1e-9)) << "step " << i;
        previous = r.perP[i];
    }

    double* x = d->params();
    const int nb = d->numOrder(), na = d->denOrder();
    reflectIntoUnitCircle(x, d->kinds(), nb, na);
    // The core's magnitude from the reflected parameters ...
    std::vector<double> coreMag(d->sampleCount());
    for (int s = 0; s < d->sampleCount(); ++s) {
        d->errorAtSample(x, s);
        coreMag[s] = std::fabs(d->sampleMagnitude()[s]);
    }
    // Reflection keeps |H| (the gain may change sign with a negative root).
    double emax = 0.0;
    for (int s = 0; s < d->sampleCount(); ++s)
        emax = std::max(emax, d->sampleWeight()[s] * std::fabs(coreMag[s] - d->sampleDesired()[s]));
    double sum = 0.0;
    for (int s = 0; s < d->sampleCount(); ++s)
        sum += std::pow(d->sampleWeight()[s] * std::fabs(coreMag[s] - d->sampleDesired()[s]) / emax, 128);
    EXPECT_NEAR(std::pow(sum, 1.0 / 128) * emax, r.lpError, 1e-9 * r.lpError) << "reflection keeps the error";
    // ... equals the magnitude of the returned sections, relative to the
    // response's peak: near a zero on the circle both forms lose digits.
    const double peak = *std::max_element(coreMag.begin(), coreMag.end());
    std::vector<double> num(x + 1, x + 1 + nb), den(x + 1 + nb, x + 1 + nb + na);
    toSections(num.data(), nb, d->kinds() + 1);
    toSections(den.data(), na, d->kinds() + 1 + nb);
    for (int s = 0; s < d->sampleCount(); ++s) {
        const double fromSections = testing::sectionMagnitude(num, den, x[0], d->sampleOmega()[s]);
        EXPECT_NEAR(fromSections, coreMag[s], 1e-12 * peak) << "sample " << s;
    }
    EXPECT_LT(testing::largestRootModulus(den), 1.0) << "every pole inside the unit circle";
    EXPECT_LE(testing::largestRootModulus(num), 1.0 + 1e-12);
    // The response on the whole grid meets the target response within the
    // reported error (it is only optimised at the samples, so allow 5 %).
    const double pi = 4.0 * std::atan(1.0);
    for (std::size_t i = 0; i < c.freq.size(); ++i) {
        const double mag = testing::sectionMagnitude(num, den, x[0], pi * c.freq[i]);
        EXPECT_LE(c.weight[i] * std::fabs(mag - c.desired[i]), 1.05 * r.lpError) << "f " << c.freq[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Designs,
                         ::testing::Values(testing::lowpass(4, 4), testing::lowpass(7, 6), testing::lowpass(10, 10),
                                           testing::bandpass(6, 6), testing::bandpass(8, 8),
                                           testing::slopedPassband(5, 4), testing::slopedPassband(8, 8),
                                           testing::lowpass(0, 6)),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace iirp
