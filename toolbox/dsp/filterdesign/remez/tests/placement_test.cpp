// Design context ownership, setup and the initial extremal set.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "design_grid.h"

namespace remez::testing {
namespace {

const double kPi = 4 * std::atan(1.0);

// Uniform grid over [0, 1] (normalised) with the given bands and a
// piecewise-constant desired response.
DesignArrays uniformGrid(int points, const std::vector<double>& edges, const std::vector<double>& desired) {
    DesignArrays a;
    for (int i = 0; i < points; ++i) {
        const double f = double(i) / (points - 1);
        std::size_t band = 0;
        for (std::size_t b = 0; b < desired.size(); ++b)
            if (f >= edges[2 * b]) band = b;
        a.freq.push_back(f);
        a.desired.push_back(desired[band]);
        a.weight.push_back(1);
        a.group.push_back(1);
    }
    a.edges = edges;
    a.bandWeights.assign(desired.size(), 1);
    a.edgeCodes.assign(edges.size(), 0);
    return a;
}

TEST(DesignContext, EveryBlockIsReleasedOnceOnEveryExit) {
    const DesignArrays a = classicGrid(BandSpec{21, 1, {0, 0.2, 0.3, 0.5}, {1, 0}, {1, 1}, false, 16});
    {
        CountingAllocator memory;
        std::optional<Design> d(std::in_place, memory, a.input(21, 5));
        EXPECT_THROW(d->setup(), DesignError);
        EXPECT_GT(memory.allocated, 0);
        EXPECT_EQ(memory.released, 0);
        d.reset();  // as the module does before raising the error
        EXPECT_EQ(memory.released, memory.allocated);
    }
    // An allocation that fails part-way releases what was already taken.
    for (int failAt : {0, 1, 5, 12, 20}) {
        CountingAllocator memory;
        memory.failAfter = failAt;
        EXPECT_THROW(Design(memory, a.input(21, 1)), filterdesign::WorkMemoryExhausted) << failAt;
        EXPECT_EQ(memory.released, memory.allocated) << failAt;
    }
}

TEST(DesignContext, UnknownTypeRaisesItsText) {
    const DesignArrays a = classicGrid(BandSpec{21, 1, {0, 0.2, 0.3, 0.5}, {1, 0}, {1, 1}, false, 16});
    CountingAllocator memory;
    Design d(memory, a.input(21, 0));
    try {
        d.setup();
        FAIL() << "no error";
    } catch (const DesignError& e) {
        EXPECT_EQ(e.id, "Signal:remez");
        EXPECT_STREQ(e.what(), "Unknown filter type");
    }
}

// The grid's cosines against the extended-precision cosine: the ends and
// the switch points of the reduction (pi/4, pi/2, 3pi/4 and their
// neighbours), then a dense sweep whose length leaves a partial group.
TEST(GridCosines, StayWithinOneAndAHalfUnitsInTheLastPlace) {
    std::vector<double> w = {0, kPi, kPi / 4, kPi / 2, 3 * kPi / 4};
    for (double edge : {kPi / 4, kPi / 2, 3 * kPi / 4})
        for (int step = 1; step <= 3; ++step) {
            w.push_back(std::nextafter(edge, 0.0) - (step - 1) * 1e-16);
            w.push_back(std::nextafter(edge, 4.0) + (step - 1) * 1e-16);
        }
    for (int i = 0; i <= 100002; ++i) w.push_back(kPi * i / 100002);
    ASSERT_NE(w.size() % 4, 0u);
    std::vector<double> x(w.size());
    halfTurnCosines(w.data(), static_cast<int>(w.size()), x.data());
    for (std::size_t i = 0; i < w.size(); ++i) {
        const long double exact = std::cos(static_cast<long double>(w[i]));
        const double rounded = static_cast<double>(exact);
        const double unit = std::nextafter(std::fabs(rounded), 2.0) - std::fabs(rounded);
        const double error = static_cast<double>(std::fabs(x[i] - exact)) / unit;
        ASSERT_LE(error, 1.5) << "w = " << w[i];
    }
}

TEST(InitialPlacement, OneBandSpreadsRPointsWithTheMiddleAsRippleNode) {
    DesignArrays a = uniformGrid(101, {0, 1}, {1});
    a.desired[40] = 2;  // differs only between the spread points
    CountingAllocator memory;
    Design d(memory, a.input(11, 1, 3));  // three groups asked, one band
    d.setup();
    ASSERT_EQ(d.initialPlacement(), kConverged);
    // One ripple group throughout: M + 1 positions, every point in group 1.
    EXPECT_EQ(d.D(), 1);
    EXPECT_EQ(d.R(), 6 + 1);
    const int R = d.R();
    for (int k = 0; k < R; ++k) {
        const int spread = static_cast<int>(std::trunc(100.0 * k / (R - 1)));
        // Spread: 0 16 33 50 66 ...; the targets there are all equal, so
        // the first record at or after the first differing point (50, at
        // position 3) moves onto that point.
        const int expected = k == 3 ? 40 : spread;
        EXPECT_EQ(d.current(k).index, expected) << k;
        EXPECT_EQ(d.current(k).flags, k == R / 2 ? kExtRippleNode : 0) << k;
    }
}

// Several bands: where the first and last extremals sit depends on whether
// Q vanishes at 0 (types 3, 4) and at pi (types 2, 3).
TEST(InitialPlacement, EndExtremalsFollowTheFilterType) {
    struct Case {
        int taps, type;
        bool atZero, atPi;
    };
    for (const Case& c : {Case{21, 1, true, true}, Case{20, 2, true, false}, Case{21, 3, false, false},
                          Case{20, 4, false, true}}) {
        SCOPED_TRACE(c.type);
        const DesignArrays a = uniformGrid(201, {0, 0.4, 0.5, 1}, {0, 1});
        CountingAllocator memory;
        Design d(memory, a.input(c.taps, c.type));
        d.setup();
        ASSERT_EQ(d.initialPlacement(), kConverged);
        EXPECT_EQ(d.current(0).index == 0, c.atZero);
        const ExtremalRecord& last = d.current(d.R() - 1);
        EXPECT_EQ(last.index == 200, c.atPi);
        if (c.atPi) {
            EXPECT_EQ(last.omega, kPi);
        }
        // The list is in ascending frequency and has R distinct points.
        for (int p = 1; p < d.R(); ++p) EXPECT_LT(d.current(p - 1).index, d.current(p).index);
    }
}

// An interior band entered and left in opposite directions gets an odd
// share of extremals, a monotone one an even share (before its two edge
// extremals are added).
// A band whose share of the extremals exceeds its (weighted) grid points
// cannot be placed: two targets fall on one point.  With every weight
// non-zero and with a point of weight 0 among them.
TEST(InitialPlacement, BandWithFewerPointsThanItsShareFails) {
    for (bool zeroWeight : {false, true}) {
        SCOPED_TRACE(zeroWeight);
        DesignArrays a = uniformGrid(41, {0, 0.4, 0.5, 1}, {1, 0});
        // The second band keeps 4 of its 21 points, one of weight 0 on request.
        std::vector<double> freq, desired, weight, group;
        for (std::size_t i = 0; i < a.freq.size(); ++i) {
            const bool kept = a.freq[i] < 0.45 || a.freq[i] == 0.5 || a.freq[i] == 0.675 || a.freq[i] == 0.825 ||
                              a.freq[i] == 1;
            if (!kept) continue;
            freq.push_back(a.freq[i]);
            desired.push_back(a.desired[i]);
            weight.push_back(zeroWeight && a.freq[i] == 0.675 ? 0.0 : a.weight[i]);
            group.push_back(a.group[i]);
        }
        a.freq = freq;
        a.desired = desired;
        a.weight = weight;
        a.group = group;
        CountingAllocator memory;
        Design d(memory, a.input(31, 1));
        d.setup();
        EXPECT_EQ(d.initialPlacement(), kPlacedTwice);
    }
}

TEST(InitialPlacement, InteriorShareParityFollowsTheBandShape) {
    struct Case {
        std::vector<double> desired;
        std::int32_t flag;
        int parity;
    };
    for (const Case& c : {Case{{0, 1, 0}, kBandOddWanted, 1}, Case{{1, 0, 1}, kBandOddWanted, 1},
                          Case{{1, 0.5, 0}, kBandEvenWanted, 0}}) {
        for (int taps : {31, 41, 52}) {
            const DesignArrays a = uniformGrid(401, {0, 0.3, 0.35, 0.65, 0.7, 1}, c.desired);
            CountingAllocator memory;
            Design d(memory, a.input(taps, taps % 2 ? 1 : 2));
            d.setup();
            ASSERT_EQ(d.initialPlacement(), kConverged);
            const BandRecord& mid = d.band(1);
            EXPECT_TRUE(mid.flags & c.flag) << taps;
            EXPECT_EQ((mid.count - 2) % 2, c.parity) << taps;
            EXPECT_EQ(mid.lastExtremal - mid.firstExtremal + 1, mid.count) << taps;
        }
    }
}

TEST(Evaluation, NodeGridPointReturnsNodeValueAndCountsOnce) {
    const DesignArrays a = classicGrid(BandSpec{31, 1, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 1}, false, 16});
    CountingAllocator memory;
    Design d(memory, a.input(31, 1));
    d.setup();
    ASSERT_EQ(d.initialPlacement(), kConverged);
    ASSERT_EQ(d.solve(), kConverged);
    const int before = d.evaluations();
    int k = 0;
    for (int p = 0; p < d.R(); ++p) {
        if (d.current(p).flags & kExtRippleNode) continue;
        EXPECT_EQ(d.evaluateAt(d.current(p).index), d.nodeValue(k)) << p;
        ++k;
    }
    EXPECT_EQ(d.evaluations(), before + k);
    const double p = d.evaluateAtFrequency(1.0);
    EXPECT_EQ(d.evaluations(), before + k);
    EXPECT_TRUE(std::isfinite(p));
}

}  // namespace
}  // namespace remez::testing
