// Agreement with independent equiripple designers: the committed taps of
// three designs (made by bench/remez/make_reference.py) are rebuilt on the
// same grid; the optimum is unique, so taps agree to 1e-6 of the largest tap
// and the ripple to 1e-6 relative.  Designs printed in the literature
// (data/published_designs.txt) are rebuilt the same way, to the precision
// they were printed with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "peer_file.h"

namespace remez::testing {
namespace {

TEST(PeerReference, TapsAndRippleAgreeWithCommittedDesigns) {
    const std::vector<PeerDesign> refs = loadPeerDesigns(REMEZ_REFERENCE_FILE);
    ASSERT_EQ(refs.size(), 3u) << "fixture " << REMEZ_REFERENCE_FILE;
    for (const PeerDesign& ref : refs) {
        SCOPED_TRACE(ref.name);
        ASSERT_EQ(ref.taps.size(), static_cast<std::size_t>(ref.spec.taps));
        const DesignArrays grid = classicGrid(ref.spec);
        CountingAllocator memory;
        Design design(memory, grid.input(ref.spec.taps, ref.spec.type));
        design.setup();
        ASSERT_EQ(design.initialPlacement(), kConverged);
        ASSERT_EQ(design.iterate(), kConverged);
        std::vector<double> taps(ref.spec.taps);
        ASSERT_EQ(design.impulseResponse(taps.data()), kConverged);
        double largest = 0;
        for (double t : ref.taps) largest = std::max(largest, std::fabs(t));
        for (int n = 0; n < ref.spec.taps; ++n) EXPECT_NEAR(taps[n], ref.taps[n], 1e-6 * largest) << "tap " << n;
        const double peerRipple = maxWeightedError(ref.taps, ref.spec.type, grid);
        EXPECT_NEAR(std::fabs(design.delta(0)), peerRipple, 1e-6 * peerRipple);
    }
}

// The published listings come from a single-precision program and print
// eight significant digits: taps agree to 5e-7 of the largest tap, and the
// printed taps' own weighted error on this grid is the design's ripple to
// 1e-4 relative (their rounding moves it by about 1e-5).
TEST(PublishedReference, TapsAgreeWithPrintedDesigns) {
    const std::vector<PeerDesign> refs = loadPeerDesigns(REMEZ_PUBLISHED_FILE);
    ASSERT_FALSE(refs.empty()) << "fixture " << REMEZ_PUBLISHED_FILE;
    for (const PeerDesign& ref : refs) {
        SCOPED_TRACE(ref.name);
        ASSERT_EQ(ref.taps.size(), static_cast<std::size_t>(ref.spec.taps));
        const DesignArrays grid = classicGrid(ref.spec);
        CountingAllocator memory;
        Design design(memory, grid.input(ref.spec.taps, ref.spec.type));
        design.setup();
        ASSERT_EQ(design.initialPlacement(), kConverged);
        ASSERT_EQ(design.iterate(), kConverged);
        std::vector<double> taps(ref.spec.taps);
        ASSERT_EQ(design.impulseResponse(taps.data()), kConverged);
        double largest = 0;
        for (double t : ref.taps) largest = std::max(largest, std::fabs(t));
        for (int n = 0; n < ref.spec.taps; ++n) EXPECT_NEAR(taps[n], ref.taps[n], 5e-7 * largest) << "tap " << n;
        const double printedRipple = maxWeightedError(ref.taps, ref.spec.type, grid);
        EXPECT_NEAR(std::fabs(design.delta(0)), printedRipple, 1e-4 * printedRipple);
    }
}

}  // namespace
}  // namespace remez::testing
