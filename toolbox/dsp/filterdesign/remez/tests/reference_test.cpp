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

// A file of committed designs and how closely they are rebuilt.
struct ReferenceFile {
    const char* name;
    const char* path;
    std::size_t designs;     // how many the file holds; 0: at least one
    double tapTolerance;     // of the largest tap
    double rippleTolerance;  // relative to the committed taps' own ripple
};

class CommittedDesigns : public ::testing::TestWithParam<ReferenceFile> {};

TEST_P(CommittedDesigns, TapsAndRippleAreRebuilt) {
    const ReferenceFile& file = GetParam();
    const std::vector<PeerDesign> refs = loadPeerDesigns(file.path);
    if (file.designs > 0) {
        ASSERT_EQ(refs.size(), file.designs) << "fixture " << file.path;
    } else {
        ASSERT_FALSE(refs.empty()) << "fixture " << file.path;
    }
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
        for (int n = 0; n < ref.spec.taps; ++n)
            EXPECT_NEAR(taps[n], ref.taps[n], file.tapTolerance * largest) << "tap " << n;
        const double committedRipple = maxWeightedError(ref.taps, ref.spec.type, grid);
        EXPECT_NEAR(std::fabs(design.delta(0)), committedRipple, file.rippleTolerance * committedRipple);
    }
}

// The published listings come from a single-precision program and print
// eight significant digits: taps agree to 5e-7 of the largest tap, and the
// printed taps' own weighted error on this grid is the design's ripple to
// 1e-4 relative (their rounding moves it by about 1e-5).
INSTANTIATE_TEST_SUITE_P(Reference, CommittedDesigns,
                         ::testing::Values(ReferenceFile{"peer", REMEZ_REFERENCE_FILE, 3, 1e-6, 1e-6},
                                           ReferenceFile{"published", REMEZ_PUBLISHED_FILE, 0, 5e-7, 1e-4}),
                         [](const ::testing::TestParamInfo<ReferenceFile>& file) {
                             return std::string(file.param.name);
                         });

}  // namespace
}  // namespace remez::testing
