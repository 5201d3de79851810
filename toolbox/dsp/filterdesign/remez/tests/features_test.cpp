// Ripple groups, forced points and amplitude bounds through the module.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "equirip_call.h"

namespace remez::testing {
namespace {

const double kPi = 4 * std::atan(1.0);

// Largest weighted error over the grid points of one group (1-based),
// skipping the grid indices listed in skip.
double groupError(const std::vector<double>& taps, int type, const DesignArrays& a, int group,
                  const std::vector<std::size_t>& skip = {}) {
    double worst = 0;
    for (std::size_t i = 0; i < a.freq.size(); ++i) {
        if (a.group[i] != group) continue;
        bool skipped = false;
        for (std::size_t s : skip) skipped = skipped || s == i;
        if (skipped) continue;
        const double e = a.weight[i] * (a.desired[i] - amplitude(taps, type, a.freq[i] * kPi));
        worst = std::fmax(worst, std::fabs(e));
    }
    return worst;
}

BandSpec bandpass(int taps) {
    BandSpec s;
    s.taps = taps;
    s.type = 1;
    s.edges = {0, 0.1, 0.15, 0.3, 0.35, 0.5};
    s.desired = {0, 1, 0};
    s.weight = {1, 1, 1};
    return s;
}

// Stopbands in group 1, passband in group 2: each group is equiripple with
// its own ripple, and both solves of the ripples agree.
TEST(RippleGroups, FastAndFullSolveAgreeAndEachGroupIsEquiripple) {
    struct Case {
        int taps;
        double passbandWeight;
    };
    for (const Case& c : {Case{41, 1}, Case{61, 1}, Case{61, 10}}) {
        SCOPED_TRACE(c.taps);
        DesignArrays a = classicGrid(bandpass(c.taps));
        for (std::size_t i = 0; i < a.freq.size(); ++i) {
            const bool passband = a.freq[i] > 0.25 && a.freq[i] < 0.65;
            a.group[i] = passband ? 2 : 1;
            if (passband) a.weight[i] = c.passbandWeight;
        }
        std::vector<double> ripples[2];
        for (int fast : {0, 1}) {
            ModuleInputs in = ModuleInputs::from(a, c.taps, 1);
            in.options["dof"] = 2;
            in.options["fast"] = fast;
            const ModuleResult r = callEquirip(in);
            ASSERT_EQ(r.rc, 0) << r.errorText;
            ASSERT_EQ(r.outputs[3], std::vector<double>{0}) << "fast " << fast;
            ripples[fast] = r.outputs[1];
            for (int g = 1; g <= 2; ++g) {
                const double d = std::fabs(r.outputs[1][g - 1]);
                EXPECT_NEAR(groupError(r.outputs[0], 1, a, g), d, 1e-6 * d) << "group " << g << " fast " << fast;
            }
        }
        for (int g = 0; g < 2; ++g) EXPECT_NEAR(ripples[0][g], ripples[1][g], 1e-9 * std::fabs(ripples[0][g]));
    }
}

// Edge code -1 makes the edge a forced point: the amplitude meets the
// desired value there exactly, and the rest stays equiripple.  The error
// changes sign across a forced point, so the band edge after it carries a
// non-zero code (a forced lower edge is such an edge itself).
TEST(ForcedPoints, ForcedEdgesAreMetExactly) {
    struct Case {
        const char* name;
        std::vector<double> edges, desired, codes;
        double forcedAt;  // normalised frequency of the forced edge
    };
    const Case cases[] = {
        {"passband edge", {0, 0.2, 0.25, 0.5}, {1, 0}, {0, -1, 1, 0}, 0.4},
        {"stopband edge", {0, 0.2, 0.25, 0.5}, {1, 0}, {0, 0, -1, 0}, 0.5},
        {"bandpass lower passband edge", {0, 0.1, 0.15, 0.3, 0.35, 0.5}, {0, 1, 0}, {0, 0, -1, 0, 0, 0}, 0.3},
    };
    for (int taps : {41, 61}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << taps << " taps");
            BandSpec s;
            s.taps = taps;
            s.type = 1;
            s.edges = c.edges;
            s.desired = c.desired;
            s.weight.assign(c.desired.size(), 1);
            DesignArrays a = classicGrid(s);
            a.edgeCodes = c.codes;
            const ModuleResult r = callEquirip(ModuleInputs::from(a, s.taps, 1));
            ASSERT_EQ(r.rc, 0) << r.errorText;
            ASSERT_EQ(r.outputs[3], std::vector<double>{0});
            // The forced grid point is the first extremal of the list.
            const std::size_t forced = static_cast<std::size_t>(r.outputs[2][0]) - 1;
            EXPECT_DOUBLE_EQ(a.freq[forced], c.forcedAt);
            EXPECT_NEAR(amplitude(r.outputs[0], 1, a.freq[forced] * kPi), a.desired[forced], 1e-12);
            const double d = std::fabs(r.outputs[1][0]);
            EXPECT_NEAR(groupError(r.outputs[0], 1, a, 1, {forced}), d, 1e-6 * d);
        }
    }
}

// A design of one band spreads its points over the whole grid and holds no
// forced point: such a design fails with status -8, whether the module
// merged the bands or there was one band with an edge coded -1.
TEST(ForcedPoints, OneBandDesignsCannotHoldThemAndSayItByStatus) {
    struct Case {
        const char* name;
        int taps;
        std::vector<double> edges, desired, codes;  // edges in cycles/sample; codes empty: all 0
        double newFeatures;
    };
    const Case cases[] = {
        {"a single frequency merged as a narrow band", 61, {0, 0.2, 0.3, 0.3, 0.35, 0.5}, {1, 0, 0}, {}, 0},
        {"a single frequency merged as more edges than half the length", 11, {0, 0.2, 0.3, 0.3, 0.35, 0.5},
         {1, 0, 0}, {}, 1},
        {"one band with a forced upper edge", 41, {0, 0.3}, {1}, {0, -1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandSpec s;
        s.taps = c.taps;
        s.type = 1;
        s.edges = c.edges;
        s.desired = c.desired;
        s.weight.assign(c.desired.size(), 1);
        DesignArrays a = classicGrid(s);
        if (!c.codes.empty()) a.edgeCodes = c.codes;
        ModuleInputs in = ModuleInputs::from(a, s.taps, 1);
        in.options["newFeatures"] = c.newFeatures;
        const ModuleResult r = callEquirip(in);
        ASSERT_EQ(r.rc, 0) << r.errorText;
        EXPECT_EQ(r.shapes[4].first, 2u);  // designed as one band
        EXPECT_EQ(r.outputs[3], std::vector<double>{kBeyondRipple});
    }
}

// A lower bound of zeros on the stopband: the amplitude never goes below
// it, the points where it rests on the bound are reported by output 7, and
// the amplitude there is zero.
TEST(AmplitudeBounds, LowerBoundOfZerosIsContactedAndReported) {
    for (int taps : {31, 41}) {
        SCOPED_TRACE(taps);
        BandSpec s;
        s.taps = taps;
        s.type = 1;
        s.edges = {0, 0.2, 0.28, 0.5};
        s.desired = {1, 0};
        s.weight = {1, 1};
        DesignArrays a = classicGrid(s);
        a.lower.assign(a.freq.size(), -10);
        for (std::size_t i = 0; i < a.freq.size(); ++i)
            if (a.freq[i] >= 0.56) a.lower[i] = 0;
        ModuleInputs in = ModuleInputs::from(a, taps, 1);
        in.options["minPhase"] = 1;
        const ModuleResult r = callEquirip(in);
        ASSERT_EQ(r.rc, 0) << r.errorText;
        ASSERT_GE(r.outputs[3][0], 0);
        const std::vector<double>& zeros = r.outputs[6];
        ASSERT_FALSE(zeros.empty());
        EXPECT_EQ(r.shapes[6].second, 1u);
        for (double w : zeros) {
            EXPECT_GE(w, 0.56 * kPi - 1e-12);
            EXPECT_LE(w, kPi);
            EXPECT_NEAR(amplitude(r.outputs[0], 1, w), 0, 1e-9);
        }
        for (std::size_t i = 0; i < a.freq.size(); ++i) {
            if (a.lower[i] == 0) {
                EXPECT_GE(amplitude(r.outputs[0], 1, a.freq[i] * kPi), -1e-9) << a.freq[i];
            }
        }
    }
}

}  // namespace
}  // namespace remez::testing
