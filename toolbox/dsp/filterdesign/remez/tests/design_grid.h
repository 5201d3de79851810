// Test helpers: dense design grids built from a band specification, a
// counting work allocator, and weighted-error measures of a finished design.
#ifndef REMEZ_TESTS_DESIGN_GRID_H
#define REMEZ_TESTS_DESIGN_GRID_H

#include <cstddef>
#include <vector>

#include "remez/design.h"

namespace remez::testing {

// A filter specification in cycles/sample (edges 0..0.5), the peers' units.
struct BandSpec {
    int taps = 0;
    int type = 1;                  // 1..4
    std::vector<double> edges;     // [lo, hi] per band, cycles/sample
    std::vector<double> desired;   // one per band (constant over the band)
    std::vector<double> weight;    // one per band
    bool differentiator = false;   // desired rises as slope*f, weight / f
    int density = 16;              // grid points per cosine term
};

// A specification from its parts.
BandSpec bandSpec(int taps, int type, std::vector<double> edges, std::vector<double> desired,
                  std::vector<double> weight, bool differentiator = false);

// Grid and band arrays for one design (normalised: 1 is half the sampling
// rate), in the shapes the design input wants.
struct DesignArrays {
    std::vector<double> freq, desired, weight, group, lower, upper;
    std::vector<double> edges, bandWeights, edgeCodes;
    DesignInput input(int taps, int type, int groups = 1, bool fast = false) const;
};

// The classic equiripple grid rule: step 0.5 / (density * M) from each lower
// edge, the upper edge itself as the band's last point, the first point
// moved off f = 0 for antisymmetric types and the last point off f = 0.5
// where Q(pi) = 0 (types 2 and 3).
DesignArrays classicGrid(const BandSpec& spec);

// Plain calloc/free work memory that counts blocks.
class CountingAllocator : public WorkMemory {
public:
    void* allocate(std::size_t count, std::size_t size) override;
    void release(void* block) noexcept override;
    int allocated = 0;
    int released = 0;
    int failAfter = -1;  // fail the allocation after this many (-1: never)
};

// Amplitude of the linear-phase taps h at w radians (zero-phase form).
double amplitude(const std::vector<double>& h, int type, double w);
// Largest |weight * (desired - amplitude)| over the grid.
double maxWeightedError(const std::vector<double>& h, int type, const DesignArrays& a);

}  // namespace remez::testing

#endif
