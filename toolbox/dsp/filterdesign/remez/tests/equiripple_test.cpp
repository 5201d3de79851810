// Equiripple property of finished designs: on a dense grid (16 points per
// cosine term) the design converges and the largest weighted error over the
// grid equals |delta| to 1e-6 relative.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design_grid.h"

namespace remez::testing {
namespace {

struct EquirippleCase {
    std::string name;
    BandSpec spec;
};

std::ostream& operator<<(std::ostream& os, const EquirippleCase& c) { return os << c.name; }

class Equiripple : public ::testing::TestWithParam<EquirippleCase> {};

TEST_P(Equiripple, ConvergesWithLargestErrorEqualToRipple) {
    const BandSpec& spec = GetParam().spec;
    const DesignArrays arrays = classicGrid(spec);
    CountingAllocator memory;
    {
        Design design(memory, arrays.input(spec.taps, spec.type));
        design.setup();
        ASSERT_EQ(design.initialPlacement(), kConverged);
        ASSERT_EQ(design.iterate(), kConverged);
        std::vector<double> taps(spec.taps);
        ASSERT_EQ(design.impulseResponse(taps.data()), kConverged);
        const double ripple = std::fabs(design.delta(0));
        ASSERT_GT(ripple, 0);
        EXPECT_NEAR(maxWeightedError(taps, spec.type, arrays), ripple, 1e-6 * ripple);
        // Linear phase: symmetric taps for types 1 and 2, antisymmetric for 3 and 4.
        const double parity = spec.type <= 2 ? 1 : -1;
        for (int n = 0; n < spec.taps; ++n) EXPECT_EQ(taps[n], parity * taps[spec.taps - 1 - n]);
        if (spec.type == 3) {
            EXPECT_EQ(taps[spec.taps / 2], 0.0);
        }
    }
    EXPECT_EQ(memory.allocated, memory.released);
}

const EquirippleCase kCases[] = {
    {"lowpass_type1_n51", bandSpec(51, 1, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1})},
    {"lowpass_type1_n101_weighted", bandSpec(101, 1, {0, 0.15, 0.18, 0.5}, {1, 0}, {1, 10})},
    {"lowpass_type2_n50", bandSpec(50, 2, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1})},
    {"highpass_type1_n41", bandSpec(41, 1, {0, 0.2, 0.27, 0.5}, {0, 1}, {1, 1})},
    {"bandpass_type1_n61", bandSpec(61, 1, {0, 0.1, 0.15, 0.3, 0.35, 0.5}, {0, 1, 0}, {1, 1, 1})},
    {"bandstop_type1_n61", bandSpec(61, 1, {0, 0.1, 0.15, 0.3, 0.35, 0.5}, {1, 0, 1}, {1, 2, 1})},
    {"bandpass_type2_n60", bandSpec(60, 2, {0, 0.1, 0.15, 0.3, 0.35, 0.5}, {0, 1, 0}, {3, 1, 3})},
    {"hilbert_type3_n41", bandSpec(41, 3, {0.05, 0.45}, {1}, {1})},
    {"hilbert_type4_n40", bandSpec(40, 4, {0.05, 0.5}, {1}, {1})},
    {"differentiator_type3_n31", bandSpec(31, 3, {0, 0.4}, {2 * 3.141592653589793}, {1}, true)},
    {"differentiator_type4_n32", bandSpec(32, 4, {0, 0.5}, {2 * 3.141592653589793}, {1}, true)},
    {"highpass_type4_n40", bandSpec(40, 4, {0, 0.2, 0.25, 0.5}, {0, 1}, {1, 1})},
    {"bandpass_type3_n45", bandSpec(45, 3, {0.02, 0.1, 0.15, 0.3, 0.35, 0.48}, {0, 1, 0}, {1, 1, 1})},
    // 257 extremals and 256 nodes: one record more than the fill's cosine
    // matrix serves, which the fill then wrote without having it.
    {"lowpass_type1_n511", bandSpec(511, 1, {0, 0.2, 0.205, 0.5}, {1, 0}, {1, 1})},
    {"lowpass_type2_n512", bandSpec(512, 2, {0, 0.2, 0.205, 0.5}, {1, 0}, {1, 1})},
};

INSTANTIATE_TEST_SUITE_P(StandardDesigns, Equiripple, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// Grid points of weight 0 ask nothing of the design, which must come out
// as on the grid without them.  Before, an extremal placed on one gave a
// row that divides by the weight: the ripple came out 0 and the taps NaN.
TEST(ZeroWeights, DesignAsIfThePointsWereNotOnTheGrid) {
    struct Case {
        const char* name;
        BandSpec spec;
        double lo, hi;  // the weights of the grid points in [lo, hi] are 0
    };
    const BandSpec lowpass51 = bandSpec(51, 1, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1});
    const Case cases[] = {
        {"inside_the_passband", lowpass51, 0.1, 0.15},
        {"inside_the_stopband_even", bandSpec(50, 2, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1}), 0.6, 0.7},
        {"at_f_0", lowpass51, 0.0, 0.05},
        {"at_the_grid_end", lowpass51, 0.9, 1.0},
        {"at_a_band_edge", lowpass51, 0.38, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignArrays zeroed = classicGrid(c.spec);
        DesignArrays removed = zeroed;
        removed.freq.clear();
        removed.desired.clear();
        removed.weight.clear();
        removed.group.clear();
        for (std::size_t i = 0; i < zeroed.freq.size(); ++i) {
            if (zeroed.freq[i] >= c.lo && zeroed.freq[i] <= c.hi) {
                zeroed.weight[i] = 0;
                continue;
            }
            removed.freq.push_back(zeroed.freq[i]);
            removed.desired.push_back(zeroed.desired[i]);
            removed.weight.push_back(zeroed.weight[i]);
            removed.group.push_back(zeroed.group[i]);
        }
        ASSERT_LT(removed.freq.size(), zeroed.freq.size());
        // A band edge among the removed points moves to its band's nearest
        // remaining point: the band table expects the edges on the grid.
        for (std::size_t e = 0; e < removed.edges.size(); ++e) {
            double& edge = removed.edges[e];
            if (edge < c.lo || edge > c.hi) continue;
            const double other = removed.edges[e ^ 1];  // the band's other edge
            double best = other;
            for (double f : removed.freq)
                if ((f - edge) * (f - other) <= 0 && std::fabs(f - edge) < std::fabs(best - edge)) best = f;
            edge = best;
        }
        ASSERT_TRUE(zeroed.lower.empty() && zeroed.upper.empty());
        double ripple[2];
        std::vector<double> taps[2];
        const DesignArrays* grids[2] = {&zeroed, &removed};
        for (int g = 0; g < 2; ++g) {
            CountingAllocator memory;
            Design d(memory, grids[g]->input(c.spec.taps, c.spec.type));
            d.setup();
            ASSERT_EQ(d.initialPlacement(), kConverged);
            ASSERT_EQ(d.iterate(), kConverged);
            taps[g].resize(c.spec.taps);
            ASSERT_EQ(d.impulseResponse(taps[g].data()), kConverged);
            ripple[g] = std::fabs(d.delta(0));
        }
        EXPECT_NEAR(ripple[0], ripple[1], 1e-9 * ripple[1]);
        EXPECT_NEAR(maxWeightedError(taps[0], c.spec.type, zeroed), ripple[0], 1e-6 * ripple[0]);
        for (int n = 0; n < c.spec.taps; ++n) EXPECT_NEAR(taps[0][n], taps[1][n], 1e-10) << "tap " << n;
    }
}

// A caller's cancel request ends the design at the next ask with
// DesignCancelled and every work array released; a request that never comes
// changes nothing.  A long plain design asks first within the shorter design
// it starts from, which must not take the cancel for its own failure.
struct CancelCase {
    const char* name;
    BandSpec spec;
    int cancelAtAsk;  // 0: never
};

std::ostream& operator<<(std::ostream& os, const CancelCase& c) { return os << c.name; }

class Cancel : public ::testing::TestWithParam<CancelCase> {};

struct CancelCounter {
    int asks = 0;
    int cancelAt = 0;
    static bool ask(void* context) {
        auto* self = static_cast<CancelCounter*>(context);
        return ++self->asks == self->cancelAt;
    }
};

TEST_P(Cancel, EndsAtTheAskedStepWithEveryArrayReleased) {
    const CancelCase& c = GetParam();
    const DesignArrays arrays = classicGrid(c.spec);
    CancelCounter counter{0, c.cancelAtAsk};
    DesignInput input = arrays.input(c.spec.taps, c.spec.type);
    input.cancelRequested = &CancelCounter::ask;
    input.cancelContext = &counter;
    CountingAllocator memory;
    std::vector<double> taps(c.spec.taps), plain(c.spec.taps);
    {
        Design design(memory, input);
        design.setup();
        ASSERT_EQ(design.initialPlacement(), kConverged);
        if (c.cancelAtAsk > 0) {
            EXPECT_THROW(design.iterate(), DesignCancelled);
            EXPECT_EQ(counter.asks, c.cancelAtAsk);
        } else {
            ASSERT_EQ(design.iterate(), kConverged);
            EXPECT_EQ(counter.asks, design.iterations());
            ASSERT_EQ(design.impulseResponse(taps.data()), kConverged);
        }
    }
    EXPECT_EQ(memory.allocated, memory.released);
    if (c.cancelAtAsk > 0) return;
    Design design(memory, arrays.input(c.spec.taps, c.spec.type));
    design.setup();
    ASSERT_EQ(design.initialPlacement(), kConverged);
    ASSERT_EQ(design.iterate(), kConverged);
    ASSERT_EQ(design.impulseResponse(plain.data()), kConverged);
    EXPECT_EQ(taps, plain);
}

const CancelCase kCancelCases[] = {
    {"at_the_first_ask", bandSpec(51, 1, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1}), 1},
    {"at_the_third_ask", bandSpec(51, 1, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1}), 3},
    {"never", bandSpec(51, 1, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1}), 0},
    {"inside_the_shorter_design", bandSpec(1001, 1, {0, 0.2, 0.22, 0.5}, {1, 0}, {1, 1}), 1},
};

INSTANTIATE_TEST_SUITE_P(CallerRequests, Cancel, ::testing::ValuesIn(kCancelCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace remez::testing
