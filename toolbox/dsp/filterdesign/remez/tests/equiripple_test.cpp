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
};

INSTANTIATE_TEST_SUITE_P(StandardDesigns, Equiripple, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace remez::testing
