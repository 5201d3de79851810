// The fill: P at every grid point at once, from the Chebyshev series of P in
// the grid's mapped variable y (sampled at the n Chebyshev points of the
// node count, exact for P's degree) summed by Clenshaw's recurrence, many
// points side by side.  Per point that costs a few products and sums per
// node where the barycentric quotient costs a division.  The fill also holds
// what the searches read: P at grid points (from the fill or computed point
// by point) and, for one ripple group without bounds, every point's excess
// error beyond the ripple, each valid while its version equals P's.
#ifndef REMEZ_SRC_FILL_H
#define REMEZ_SRC_FILL_H

#include <cstdint>

#include "extremal_set.h"
#include "grid.h"
#include "interpolant.h"

namespace remez {

class RippleSolve;

class GridFill {
public:
    // The fill is used only while it reproduces the node values to this
    // share of the weighted error: the smallest ripple, or the largest error
    // on the grid where that is larger, up to kSpread times the ripple.
    // Otherwise P is evaluated point by point.
    static constexpr double kTolerance = 1e-4;
    static constexpr double kSpread = 1e3;

    GridFill(WorkMemory& memory, int records, int points);

    // Fills value (and excess) for the current P, or leaves them as they are
    // when the series misses the node values (P huge between the bands, say,
    // where the samples lose digits).
    void fill(const Grid& grid, const Interpolant& p, const RippleSolve& ripple, const ExtremalSet& set,
              const BandRecord* bands, int bandCount);

    bool knows(int gridIndex, std::int32_t version) const { return valueVersion[gridIndex] == version; }

    WorkArray<double> value;  // P at grid points
    WorkArray<std::int32_t> valueVersion;
    WorkArray<double> excess;  // errorAt's value at grid points
    std::int32_t excessVersion = 0;
    // Equals P's version when no grid point other than the records has an
    // excess error (see withinRippleOffRecords): the searches then find
    // nothing.
    std::int32_t quietVersion = 0;

private:
    bool seriesMeetsNodes(const Grid& grid, const Interpolant& p, double allowed) const;
    bool withinRippleOffRecords(const Grid& grid, const ExtremalSet& set, const BandRecord* bands, int bandCount) const;

    // Up to this many nodes the cosines of the sums are kept row by row (n
    // by padded); larger series read the table through phase_.
    static constexpr int kMatrixNodes = 256;

    // Cosines of the sample angles followed by a cosine table of one period,
    // coefficients, samples, the table index and its step per sample.
    WorkArray<double> cosines_, coefficients_, samples_;
    WorkArray<std::int32_t> phase_;
    WorkArray<double> cosineMatrix_;
    int tableTerms_ = 0;  // node count the tables were made for
    // The last fill was refused (or none was tried yet): the next one first
    // checks the series at the nodes alone.
    bool lastRefused_ = true;
};

}  // namespace remez

#endif
