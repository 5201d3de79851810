// Agreement with an independent equiripple designer: the committed taps of
// three designs (made by bench/remez/make_reference.py) are rebuilt on the
// same grid; the optimum is unique, so taps agree to 1e-6 of the largest tap
// and the ripple to 1e-6 relative.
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

}  // namespace
}  // namespace remez::testing
