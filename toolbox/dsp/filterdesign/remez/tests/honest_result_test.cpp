// Honest results of orxequirip: for every design of a table the taps' real
// weighted error over the grid equals the reported |delta| (to 1e-6 relative
// plus the rounding level of the taps), or the status is non-zero.  The
// table holds the committed peer designs (bench/remez/make_peer_designs.py):
// bands that reach neither end of the frequency range, Hilbert transformers
// whose optimum ripple is near rounding level, and a random sweep of
// ordinary specifications.  Against the peer: the same ripple, and the same
// taps to 1e-12 of the largest tap where the taps are well determined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "equirip_call.h"
#include "peer_file.h"

namespace remez::testing {
namespace {

const double kEps = std::numeric_limits<double>::epsilon();
const double kPi = 4 * std::atan(1.0);

double sumAbs(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += std::fabs(x);
    return s;
}

double maxAbs(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s = std::fmax(s, std::fabs(x));
    return s;
}

// Rounding level of the weighted amplitude of N taps on this grid: eps
// times (N times the largest desired amplitude plus the taps' sum), at the
// largest weight.
double roundingLevel(const std::vector<double>& taps, const DesignArrays& grid) {
    const double n = static_cast<double>(taps.size());
    return 16 * kEps * (n * maxAbs(grid.desired) + sumAbs(taps)) * maxAbs(grid.weight);
}

// Designs spec through orxequirip and expects status 0 with taps whose real
// weighted error on the grid is the reported ripple (to 1e-6 of it plus the
// taps' rounding level); returns that ripple (0 after a failed expectation).
double expectFinishedAtItsRipple(const BandSpec& spec) {
    const DesignArrays grid = classicGrid(spec);
    const ModuleResult r = callEquirip(ModuleInputs::from(grid, spec.taps, spec.type));
    EXPECT_EQ(r.rc, 0) << r.errorText;
    if (r.rc != 0) return 0;
    EXPECT_EQ(r.outputs[3][0], 0);
    const double ripple = std::fabs(r.outputs[1][0]);
    EXPECT_NEAR(maxWeightedError(r.outputs[0], spec.type, grid), ripple,
                1e-6 * ripple + roundingLevel(r.outputs[0], grid));
    return r.outputs[3][0] == 0 ? ripple : 0;
}

class PeerDesigns : public ::testing::TestWithParam<PeerDesign> {};

TEST_P(PeerDesigns, TapsErrorIsTheReportedRippleAndMatchesThePeer) {
    const PeerDesign& peer = GetParam();
    const DesignArrays grid = classicGrid(peer.spec);
    const ModuleResult r = callEquirip(ModuleInputs::from(grid, peer.spec.taps, peer.spec.type));
    ASSERT_EQ(r.rc, 0) << r.errorText;
    const double status = r.outputs[3][0];
    const std::vector<double>& taps = r.outputs[0];
    const double ripple = std::fabs(r.outputs[1][0]);
    const double error = maxWeightedError(taps, peer.spec.type, grid);
    // The peer converged on every design of the table; so must we.
    ASSERT_EQ(status, 0) << "ripple " << ripple << ", taps' error " << error;
    EXPECT_NEAR(error, ripple, 1e-6 * ripple + roundingLevel(taps, grid));

    // The same optimum as the peer where the peer's own taps have the
    // ripple (to the same tolerance).
    const double peerError = maxWeightedError(peer.taps, peer.spec.type, grid);
    const double slack = roundingLevel(taps, grid) + roundingLevel(peer.taps, grid);
    if (std::fabs(peerError - ripple) <= 1e-6 * ripple + slack) {
        // Taps are well determined when they are not much larger than the
        // response they make and the ripple is far above rounding level;
        // then they agree to 1e-12 of the largest tap.
        const bool determined = sumAbs(peer.taps) <= 100 * maxAbs(grid.desired) && ripple >= 1e5 * slack;
        const bool fullBand = peer.spec.edges.front() == 0 && peer.spec.edges.back() == 0.5;
        if (determined && fullBand) {
            const double largest = maxAbs(peer.taps);
            for (std::size_t n = 0; n < taps.size(); ++n)
                EXPECT_NEAR(taps[n], peer.taps[n], 1e-12 * largest) << "tap " << n;
        }
        // Bands inside the frequency range: both convert coefficients from
        // a mapped variable, the peer in double precision, and the taps may
        // differ by more; our error at the extremals is as level as the
        // peer's (to rounding), or more.
        if (!fullBand) {
            const std::vector<double>& extremals = r.outputs[2];
            double ours = 0, theirs = 0;
            for (double index : extremals) {
                if (index < 1) continue;
                const std::size_t i = static_cast<std::size_t>(index) - 1;
                const double w = grid.freq[i] * kPi;
                ours = std::fmax(ours, std::fabs(std::fabs(grid.weight[i] * (grid.desired[i] - amplitude(taps, peer.spec.type, w))) - ripple));
                theirs = std::fmax(theirs, std::fabs(std::fabs(grid.weight[i] * (grid.desired[i] - amplitude(peer.taps, peer.spec.type, w))) - ripple));
            }
            EXPECT_LE(ours, theirs + slack);
        }
    } else {
        // The peer missed its own ripple; ours must not be worse.
        EXPECT_LE(error, peerError + slack);
    }
}

INSTANTIATE_TEST_SUITE_P(Committed, PeerDesigns, ::testing::ValuesIn(loadPeerDesigns(REMEZ_PEER_FILE)),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// Several ripple groups on a call whose bands are merged into one: one
// group throughout, so the reported ripple is the taps' error.
TEST(MergedDesign, SeveralGroupsDesignOneRipple) {
    BandSpec s;
    s.taps = 7;
    s.type = 1;
    s.edges = {0, 0.1, 0.2, 0.5};  // 4 edges > 7 / 2: merged
    s.desired = {1, 0};
    s.weight = {1, 1};
    DesignArrays grid = classicGrid(s);
    for (std::size_t i = 0; i < grid.freq.size(); ++i) grid.group[i] = grid.freq[i] < 0.3 ? 1 : 2;
    ModuleInputs in = ModuleInputs::from(grid, 7, 1);
    in.options["dof"] = 2;
    const ModuleResult r = callEquirip(in);
    ASSERT_EQ(r.rc, 0) << r.errorText;
    ASSERT_EQ(r.outputs[3], std::vector<double>{0});
    EXPECT_EQ(r.shapes[4].first, 2u);  // merged
    const double ripple = std::fabs(r.outputs[1][0]);
    EXPECT_EQ(r.outputs[1][1], 0);
    // Merged over [0, 0.5]: the design fits the desired values as given
    // point by point, so measure on the grid it was given.
    EXPECT_NEAR(maxWeightedError(r.outputs[0], 1, grid), ripple, 1e-6 * ripple);
    // R = M + 1 = 5 extremals in use; the sixth position (M + dof) is 0.
    ASSERT_EQ(r.outputs[2].size(), 6u);
    for (int p = 0; p < 5; ++p) EXPECT_GT(r.outputs[2][p], 0) << p;
    EXPECT_EQ(r.outputs[2][5], 0);
}

// Short filters that the peer designs.  In the first two the last
// exchanges move nothing while an end of the grid holds an error of the
// other sign beyond the ripple: the searches around the extremals cannot
// see it, so the ends are searched once more before the design counts as
// converged.  Before, both came back with status 0, a ripple 0.1 to 1 per
// cent too small and other taps than the peer's.
TEST(HonestStatus, ShortDesignsReachThePeersRipple) {
    struct Case {
        const char* name;
        BandSpec spec;
        double peerRipple;  // scipy.signal.remez on the same grid
    };
    const Case cases[] = {
        {"lowpass_11", bandSpec(11, 1, {0, 0.2, 0.3, 0.5}, {1, 0}, {1, 1}), 0.05086064},
        {"bandpass_11", bandSpec(11, 1, {0.1, 0.2, 0.3, 0.4}, {1, 0}, {1, 1}), 0.02997332},
        // The last band ends below half the sampling rate: the first set
        // put a node at pi, where no grid point is, its ripple came out
        // too large (0.158 for 0.089) and the next one "shrank" (-2).
        {"narrow_stop_9", bandSpec(9, 1, {0, 0.1607, 0.204, 0.2371}, {1, 0}, {1, 1}), 0.09704737},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignArrays grid = classicGrid(c.spec);
        const ModuleResult r = callEquirip(ModuleInputs::from(grid, c.spec.taps, 1));
        ASSERT_EQ(r.rc, 0) << r.errorText;
        ASSERT_EQ(r.outputs[3][0], 0);
        const double ripple = std::fabs(r.outputs[1][0]);
        EXPECT_NEAR(maxWeightedError(r.outputs[0], 1, grid), ripple, 1e-6 * ripple + roundingLevel(r.outputs[0], grid));
        EXPECT_NEAR(ripple, c.peerRipple, 1e-8);
    }
}

// Very short filters over more bands than their length carries (the
// module merges such bands; the core designs them as given).  From the
// bands' shares of extremals the exchange settles on a set whose error
// elsewhere on the grid is many times the ripple: 15 times in the first
// case, with a ripple of 0 in the third.  The peer designs them all from
// points spread evenly over the grid.
struct StuckCase {
    const char* name;
    BandSpec spec;
    double peerRipple;  // scipy.signal.remez on the same grid
};

const StuckCase kStuckCases[] = {
    {"three_bands_4", bandSpec(4, 2, {0.0616, 0.1311, 0.2321, 0.3311, 0.4066, 0.4437}, {1, 0, 0}, {10, 1, 1}),
     0.649629903833},
    {"three_bands_5", bandSpec(5, 1, {0.0522, 0.1054, 0.1915, 0.3055, 0.3493, 0.5}, {0, 0, 1}, {1, 2, 1}),
     0.429301788012},
    // Settles with a ripple of exactly 0 and all-zero taps: no point
    // qualifies in any search then, and only the grid check sees the error
    // of 2.
    {"zero_ripple_7", bandSpec(7, 1, {0.016, 0.2599, 0.29, 0.3442, 0.3787, 0.5}, {0, 0, 1}, {1, 10, 2}),
     1.07476386834},
    // The initial shares over-fill the list by one position, which takes no
    // part in the solve; it swapped between two grid points on every
    // exchange and kept the settled design "moving" (status 1 after 50
    // exchanges, taps with 10^4 times the ripple).
    {"overfilled_13", bandSpec(13, 1, {0.0662, 0.1043, 0.1448, 0.2103, 0.345, 0.5}, {1, 0, 0}, {1, 10, 1}),
     0.393229480495},
    {"three_bands_11", bandSpec(11, 1, {0, 0.1015, 0.2669, 0.2992, 0.3782, 0.5}, {1, 0, 1}, {1, 1, 1}),
     0.0771411836841},
    {"three_bands_12", bandSpec(12, 2, {0, 0.1635, 0.2046, 0.2546, 0.4069, 0.5}, {1, 1, 0}, {1, 2, 1}),
     0.0248391375613},
};

// The exchange run by hand from the bands' shares settles (nothing moves),
// and the check of the whole grid refutes the set.
TEST(HonestStatus, GridCheckRefutesASettledSetBeyondItsRipple) {
    for (const StuckCase& c : kStuckCases) {
        SCOPED_TRACE(c.name);
        const DesignArrays grid = classicGrid(c.spec);
        CountingAllocator memory;
        Design d(memory, grid.input(c.spec.taps, c.spec.type));
        d.setup();
        ASSERT_EQ(d.initialPlacement(), kConverged);
        int moved = 1;
        for (int it = 0; it < Design::kMaxIterations && moved > 0; ++it) {
            ASSERT_EQ(d.solve(), kConverged);
            moved = d.exchange();
        }
        ASSERT_EQ(moved, 0);
        EXPECT_FALSE(d.rippleHoldsOnGrid()) << "ripple " << d.delta(0);
    }
}

// The whole design starts once more from the even spread and reaches the
// peer's ripple, with taps that have it.
TEST(HonestStatus, StuckDesignStartsAgainFromAnEvenSpread) {
    for (const StuckCase& c : kStuckCases) {
        SCOPED_TRACE(c.name);
        const DesignArrays grid = classicGrid(c.spec);
        CountingAllocator memory;
        Design d(memory, grid.input(c.spec.taps, c.spec.type));
        d.setup();
        int status = d.initialPlacement();
        if (status == kConverged) status = d.iterate();
        std::vector<double> taps(c.spec.taps);
        const int tapCheck = d.impulseResponse(taps.data());
        ASSERT_EQ(status, kConverged);
        EXPECT_EQ(tapCheck, kConverged);
        const double ripple = std::fabs(d.delta(0));
        EXPECT_NEAR(maxWeightedError(taps, c.spec.type, grid), ripple, 1e-6 * ripple + roundingLevel(taps, grid));
        EXPECT_NEAR(ripple, c.peerRipple, 1e-9);
    }
}

// Longer designs with wide free regions that ended stuck from the bands'
// shares (-2 after a shrink, or still moving after 50 exchanges) and that
// the even restart finishes through the module, at least as well as the
// peer does (to the taps' rounding level).
TEST(HonestStatus, ModuleFinishesStuckDesignsFromAnEvenSpread) {
    struct Case {
        const char* name;
        BandSpec spec;
        double peerError;  // scipy.signal.remez's taps on the same grid
    };
    const Case cases[] = {
        {"shrank_85", bandSpec(85, 1, {0, 0.23677381554066523, 0.35829100387134133, 0.405810399307902}, {0, 1}, {1, 1}),
         5.274151138e-09},
        {"moving_103",
         bandSpec(103, 1, {0.0979459828950241, 0.16336056404005617, 0.21911325619544664, 0.4925065158570849}, {0, 1},
                  {2, 2}),
         6.16633039e-06},
        {"moving_147",
         bandSpec(147, 1,
                  {0.021061021431787674, 0.05172451981038517, 0.09876130725000476, 0.21135741043113782,
                   0.30690564495758893, 0.44484110787727627},
                  {0, 1, 1}, {1, 1, 10}),
         0.0001280635995},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignArrays grid = classicGrid(c.spec);
        const ModuleResult r = callEquirip(ModuleInputs::from(grid, c.spec.taps, 1));
        ASSERT_EQ(r.rc, 0) << r.errorText;
        ASSERT_EQ(r.outputs[3][0], 0);
        const double ripple = std::fabs(r.outputs[1][0]);
        const double error = maxWeightedError(r.outputs[0], 1, grid);
        EXPECT_NEAR(error, ripple, 1e-6 * ripple + roundingLevel(r.outputs[0], grid));
        // Taps that sum to 1e8 (the 103-tap case) carry their rounding.
        EXPECT_LE(error, c.peerError * (1 + 1e-6) + roundingLevel(r.outputs[0], grid));
    }
}

// Two-band designs whose bands sit unevenly in x = cos w (one band near w = 0
// or pi, a wide free region elsewhere): both starts that spread the points
// evenly in frequency give one band far too many of them, every ripple stays
// at the rounding level and the exchange wanders there.  The peer gives up on
// all three ("failure to converge"); the start spread evenly in angle
// finishes them, and their taps keep to the ripple.
TEST(HonestStatus, ModuleFinishesDesignsThatWanderAtTheRoundingLevel) {
    const BandSpec specs[] = {
        bandSpec(61, 1, {0.12019142456844745, 0.19217022728902172, 0.35796315353978686, 0.49327335895989943}, {0, 1},
                 {1, 1}),
        bandSpec(134, 2, {0.0, 0.24227814474152753, 0.32615410927541455, 0.4305310730733552}, {1, 0}, {1, 1}),
        bandSpec(189, 1, {0.0, 0.24974834613678387, 0.31333872960727877, 0.45283115029809556}, {1, 0}, {1, 1}),
    };
    for (const BandSpec& spec : specs) {
        SCOPED_TRACE(spec.taps);
        EXPECT_GT(expectFinishedAtItsRipple(spec), 1e-11);  // climbed off the rounding level
    }
}

// Designs with a wide free region between their bands: the interpolant grows
// there by 10^8 and more, and samples taken in extended precision lose enough
// digits that the taps missed the ripple by ten to a hundred times their own
// rounding (-7).  Samples in quad precision give taps that keep to it.  One
// design reaches both ends of the frequency range, one does not (its samples
// lie in the mapped variable).
TEST(HonestStatus, TapsFromQuadSamplesKeepToTheRippleAcrossAWideFreeRegion) {
    const BandSpec specs[] = {
        bandSpec(130, 2,
                 {0, 0.24134542571375078, 0.33887975400357412, 0.39348848482869481, 0.4528068112429135, 0.5},
                 {1, 1, 0}, {10, 1, 1}),
        bandSpec(172, 2,
                 {0.037374410002773029, 0.13502662227717688, 0.22090528265519233, 0.28217660211406681,
                  0.32053399065838106, 0.5},
                 {1, 0, 0}, {1, 10, 1}),
    };
    for (const BandSpec& spec : specs) {
        SCOPED_TRACE(spec.taps);
        expectFinishedAtItsRipple(spec);
    }
}

// A specification the peer cannot design either (a highpass of even
// symmetric taps asked for gain at half the sampling rate inside narrow
// bands) never comes back as status 0 with taps that miss the ripple.
// Taps that miss the designed response (-7) are warned about, with what
// to try; no other status gives that warning.
TEST(HonestStatus, HopelessDesignIsNotReportedConverged) {
    const DesignArrays grid = classicGrid(bandSpec(201, 1, {0.05, 0.1, 0.15, 0.45}, {0, 1}, {1, 1}));
    const ModuleResult r = callEquirip(ModuleInputs::from(grid, 201, 1));
    ASSERT_EQ(r.rc, 0) << r.errorText;
    const double ripple = std::fabs(r.outputs[1][0]);
    const double error = maxWeightedError(r.outputs[0], 1, grid);
    EXPECT_NE(r.outputs[3][0], 0) << "ripple " << ripple << ", taps' error " << error;
    const bool warned = r.console.find("Warning: orxequirip: designStatus -7: the 201 taps do not reproduce the "
                                       "designed response") != std::string::npos &&
                        r.console.find("Try fewer taps, wider transition bands or a denser grid.") != std::string::npos;
    EXPECT_EQ(warned, r.outputs[3][0] == static_cast<double>(kTapsMismatch))
        << "status " << r.outputs[3][0] << ", console: " << r.console;
}

// Transition bands left free where the response explodes: the taps' sum
// runs to 1e15, and a rounding allowance in proportion to it let taps with
// a hundred times the ripple pass as converged.
TEST(HonestStatus, TapsOfAnExplodingDesignMatchTheRippleOrFail) {
    struct Case {
        const char* name;
        BandSpec spec;
    };
    const Case cases[] = {
        {"multiband_140", bandSpec(140, 2, {0, 0.1113, 0.1309, 0.21825, 0.40655, 0.42845, 0.45815, 0.5},
                                   {1, 0, 1, 0}, {10.52, 15.51, 7.19, 11.34})},
        {"hilbert_99", bandSpec(99, 3, {0.025, 0.02675, 0.04005, 0.13335, 0.3687, 0.4413, 0.45165, 0.5},
                                {1, 1, 1, 1}, {7.9, 7.36, 19.12, 1.83})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignArrays grid = classicGrid(c.spec);
        const ModuleResult r = callEquirip(ModuleInputs::from(grid, c.spec.taps, c.spec.type));
        ASSERT_EQ(r.rc, 0) << r.errorText;
        const double ripple = std::fabs(r.outputs[1][0]);
        const double error = maxWeightedError(r.outputs[0], c.spec.type, grid);
        if (r.outputs[3][0] == 0) {
            EXPECT_LE(error, 1.1 * ripple) << "status 0 with ripple " << ripple;
        }
    }
}

// Desired values and bounds near the top of the double range make the
// ripple infinite, which every later check measures by: such a design ends
// with status -1 and is never reported as converged.
TEST(HonestStatus, InfiniteRippleEndsWithStatusMinusOne) {
    struct Case {
        const char* name;
        void (*spoil)(ModuleInputs&);
    };
    static const Case cases[] = {
        {"lower_bound_at_largest_double",
         [](ModuleInputs& in) { in.gridLower = {std::numeric_limits<double>::max(), -1, -1, -1, -1, -1}; }},
        {"upper_bound_at_lowest_double",
         [](ModuleInputs& in) { in.gridUpper = {std::numeric_limits<double>::lowest(), 1, 1, 1, 1, 1}; }},
        {"desired_1e308", [](ModuleInputs& in) { in.gridDesired[0] = 1e308; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleInputs in;
        in.filterLength = {3};
        in.bandEdges = {0, 0.2, 0.6, 1};
        in.gridFreq = {0, 0.1, 0.2, 0.6, 0.8, 1};
        in.gridDesired = {1, 1, 1, 0, 0, 0};
        in.gridWeight = in.gridGroup = {1, 1, 1, 1, 1, 1};
        in.bandWeights = {1, 1};
        in.edgeCodes = {0, 0, 0, 0};
        c.spoil(in);
        const ModuleResult r = callEquirip(in);
        ASSERT_EQ(r.rc, 0) << r.errorText;
        EXPECT_EQ(r.outputs[3][0], static_cast<double>(kNaNRipple)) << "ripple " << r.outputs[1][0];
    }
}

// The check of the finished taps first measures in double precision with a
// bound on its own rounding and passes the taps only when that bound leaves
// room; otherwise the extended-precision measure decides.  Taps moved just
// beyond the allowed difference must fail, and taps moved just short of it
// pass, for all four filter types.
TEST(HonestStatus, TapCheckVerdictHoldsAtItsLimit) {
    const BandSpec specs[] = {
        bandSpec(101, 1, {0, 0.2, 0.25, 0.5}, {1, 0}, {1, 3}),
        bandSpec(64, 2, {0, 0.15, 0.2, 0.5}, {1, 0}, {1, 1}),
        bandSpec(75, 3, {0.05, 0.45}, {1}, {1}),
        bandSpec(60, 4, {0, 0.45}, {kPi}, {1}, true),
    };
    for (const BandSpec& spec : specs) {
        SCOPED_TRACE("type " + std::to_string(spec.type) + ", N = " + std::to_string(spec.taps));
        const DesignArrays grid = classicGrid(spec);
        CountingAllocator memory;
        Design d(memory, grid.input(spec.taps, spec.type));
        d.setup();
        ASSERT_EQ(d.initialPlacement(), kConverged);
        ASSERT_EQ(d.iterate(), kConverged);
        std::vector<double> taps(spec.taps);
        ASSERT_EQ(d.impulseResponse(taps.data()), kConverged);
        // Strict: every point may differ by a millionth of the ripple.
        const double allowed = Design::kTapTolerance * std::fabs(d.delta(0));
        // A symmetric (or antisymmetric) change of the second tap pair keeps
        // the taps' phase; find its size where the difference reaches allowed.
        const double pairSign = spec.type <= 2 ? 1 : -1;
        auto moved = [&](double c) {
            std::vector<double> h = taps;
            h[1] += c;
            h[spec.taps - 2] += pairSign * c;
            return h;
        };
        double below = 0, above = allowed;
        while (d.tapDeviation(moved(above).data()) <= allowed) above *= 2;
        for (int step = 0; step < 60; ++step) {
            const double mid = (below + above) / 2;
            (d.tapDeviation(moved(mid).data()) <= allowed ? below : above) = mid;
        }
        const std::vector<double> inside = moved(below * (1 - 1e-6)), outside = moved(above * (1 + 1e-6));
        ASSERT_LE(d.tapDeviation(inside.data()), allowed);
        ASSERT_GT(d.tapDeviation(outside.data()), allowed);
        EXPECT_EQ(d.checkTaps(inside.data(), true), kConverged);
        EXPECT_EQ(d.checkTaps(outside.data(), true), kTapsMismatch);
    }
}

// Largest weighted error over the grid of symmetric taps of odd length, the
// cosine series summed by Clenshaw's recurrence in extended precision.
long double oddSymmetricGridError(const std::vector<double>& h, const DesignArrays& grid) {
    const int centre = (static_cast<int>(h.size()) - 1) / 2;
    long double worst = 0;
    for (std::size_t i = 0; i < grid.freq.size(); ++i) {
        const long double x = std::cos(static_cast<long double>(kPi * grid.freq[i]));
        long double b1 = 0, b2 = 0;
        for (int m = centre; m >= 1; --m) {
            const long double b = 2.0L * h[centre + m] + 2 * x * b1 - b2;
            b2 = b1;
            b1 = b;
        }
        const long double amplitude = h[centre] + x * b1 - b2;
        worst = std::max(worst, std::fabs(grid.weight[i] * (amplitude - grid.desired[i])));
    }
    return worst;
}

// Long designs at the edge of double precision.  With a thousand records
// and more, the classic quotient for the ripple cancels down from terms far
// larger than itself, and P through the nodes missed the ripple node by
// more than the check of the taps allows (-7 with taps that keep to their
// ripple); the double-precision quotient that the grid check evaluates is
// off by about as much as that check allows (-8 likewise).  Which designs
// failed changed with edges 10^-9 apart (relative); these three failed in
// one or the other way.  They must converge, with taps that keep to the
// ripple.
TEST(HonestStatus, LongDesignsConvergeWithTapsThatKeepToTheirRipple) {
    const double widths[] = {0.004, 0.004 * (1 + 4e-9), 0.0042 * (1 + 4e-9)};
    for (double width : widths) {
        SCOPED_TRACE("transition band " + std::to_string(width));
        const BandSpec spec = bandSpec(2001, 1, {0, 0.1, 0.1 + width, 0.5}, {1, 0}, {1, 1});
        const DesignArrays grid = classicGrid(spec);
        CountingAllocator memory;
        Design d(memory, grid.input(spec.taps, spec.type));
        d.setup();
        ASSERT_EQ(d.initialPlacement(), kConverged);
        EXPECT_EQ(d.iterate(), kConverged);
        std::vector<double> taps(spec.taps);
        EXPECT_EQ(d.impulseResponse(taps.data()), kConverged);
        const double ripple = std::fabs(d.delta(0));
        EXPECT_NEAR(static_cast<double>(oddSymmetricGridError(taps, grid)), ripple,
                    1e-6 * ripple + roundingLevel(taps, grid));
    }
}

// A 4001-tap lowpass from the usual start: the first ripple lies far below
// the rounding level, and the exchange was still moving after both runs.
// From the optimum of the shorter design it converges.
TEST(HonestStatus, LongDesignStartsFromTheOptimumOfAShorterOne) {
    const BandSpec spec = bandSpec(4001, 1, {0, 0.1, 0.1 + 0.002 * (1 + 8e-9), 0.5}, {1, 0}, {1, 1});
    const DesignArrays grid = classicGrid(spec);
    CountingAllocator memory;
    Design d(memory, grid.input(spec.taps, spec.type));
    const int own = memory.allocated;
    d.setup();
    ASSERT_EQ(d.initialPlacement(), kConverged);
    EXPECT_EQ(d.iterate(), kConverged);
    // The shorter designs ran on the same memory and gave it all back.
    EXPECT_GT(memory.allocated, own);
    EXPECT_EQ(memory.allocated - memory.released, own);
    std::vector<double> taps(spec.taps);
    EXPECT_EQ(d.impulseResponse(taps.data()), kConverged);
    const double ripple = std::fabs(d.delta(0));
    EXPECT_NEAR(static_cast<double>(oddSymmetricGridError(taps, grid)), ripple,
                1e-6 * ripple + roundingLevel(taps, grid));
}

}  // namespace
}  // namespace remez::testing
