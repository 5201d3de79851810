// Agreement with an independent equiripple designer: the committed taps of
// three designs (made by bench/remez/make_reference.py) are rebuilt on the
// same grid; the optimum is unique, so taps agree to 1e-6 of the largest tap
// and the ripple to 1e-6 relative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "design_grid.h"

namespace remez::testing {
namespace {

struct Reference {
    std::string name;
    BandSpec spec;
    std::vector<double> taps;
};

std::vector<double> numbers(std::istringstream& line) {
    std::vector<double> v;
    for (double x; line >> x;) v.push_back(x);
    return v;
}

std::vector<Reference> loadReferences() {
    std::ifstream file(REMEZ_REFERENCE_FILE);
    std::vector<Reference> refs;
    Reference r;
    bool antisymmetric = false;
    for (std::string text; std::getline(file, text);) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        if (key == "design") {
            r = Reference{};
            line >> r.name;
        } else if (key == "taps") {
            line >> r.spec.taps;
        } else if (key == "differentiator") {
            int d = 0;
            line >> d;
            r.spec.differentiator = d != 0;
        } else if (key == "antisymmetric") {
            int a = 0;
            line >> a;
            antisymmetric = a != 0;
        } else if (key == "edges") {
            r.spec.edges = numbers(line);
        } else if (key == "desired") {
            r.spec.desired = numbers(line);
        } else if (key == "weight") {
            r.spec.weight = numbers(line);
        } else if (key == "coefficients") {
            r.taps = numbers(line);
        } else if (key == "end") {
            const bool odd = r.spec.taps % 2 == 1;
            r.spec.type = antisymmetric ? (odd ? 3 : 4) : (odd ? 1 : 2);
            // The peer writes antisymmetric filters time-reversed (the
            // negated taps); compare in this design's tap order.
            if (antisymmetric) std::reverse(r.taps.begin(), r.taps.end());
            refs.push_back(r);
        }
    }
    return refs;
}

TEST(PeerReference, TapsAndRippleAgreeWithCommittedDesigns) {
    const std::vector<Reference> refs = loadReferences();
    ASSERT_EQ(refs.size(), 3u) << "fixture " << REMEZ_REFERENCE_FILE;
    for (const Reference& ref : refs) {
        SCOPED_TRACE(ref.name);
        ASSERT_EQ(ref.taps.size(), static_cast<std::size_t>(ref.spec.taps));
        const DesignArrays grid = classicGrid(ref.spec);
        CountingAllocator memory;
        Design design(memory, grid.input(ref.spec.taps, ref.spec.type));
        design.setup();
        ASSERT_EQ(design.initialPlacement(), kConverged);
        ASSERT_EQ(design.iterate(), kConverged);
        std::vector<double> taps(ref.spec.taps);
        design.impulseResponse(taps.data());
        double largest = 0;
        for (double t : ref.taps) largest = std::max(largest, std::fabs(t));
        for (int n = 0; n < ref.spec.taps; ++n) EXPECT_NEAR(taps[n], ref.taps[n], 1e-6 * largest) << "tap " << n;
        const double peerRipple = maxWeightedError(ref.taps, ref.spec.type, grid);
        EXPECT_NEAR(std::fabs(design.delta(0)), peerRipple, 1e-6 * peerRipple);
    }
}

}  // namespace
}  // namespace remez::testing
