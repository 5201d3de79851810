#include "fill.h"

#include <cmath>
#include <limits>

#include "kernels.h"
#include "ripple_solve.h"

namespace remez {

GridFill::GridFill(WorkMemory& memory, int records, int points)
    : value(memory, points),
      valueVersion(memory, points),
      excess(memory, points),
      cosines_(memory, std::size_t(records + 8) + 4 * std::size_t(records)),
      coefficients_(memory, records),
      samples_(memory, records + 8),
      phase_(memory, 2 * std::size_t(records + 8)),
      cosineMatrix_(memory, records <= kMatrixNodes ? std::size_t(records) * (records + 8) : 0) {}

// The node values themselves are kept exactly.
void GridFill::fill(const Grid& grid, const Interpolant& p, const RippleSolve& ripple, const ExtremalSet& set,
                    const BandRecord* bands, int bandCount) {
    const bool afterRefusal = lastRefused_;
    lastRefused_ = true;  // until the fill is accepted
    const int n = p.count;
    if (n < 2 || grid.mapHalfWidth <= 0) return;
    double smallest = std::numeric_limits<double>::infinity();
    for (int g = 0; g < ripple.groups; ++g)
        smallest = std::fmin(smallest, std::fabs(ripple.delta[g]));
    if (!(smallest > 0) || !std::isfinite(smallest)) return;

    // Chebyshev points y_j = cos(theta_j), theta_j = (2j+1) pi / (2n), and
    // the table cos(m pi / (2n)) for m in [0, 4n).  Arrays are padded to
    // whole lanes.
    const int padded = (n + kernels::kLanes - 1) / kernels::kLanes * kernels::kLanes;
    double* cosTheta = cosines_.data();
    double* cosines = cosTheta + padded;
    std::int32_t* phase = phase_.data();
    std::int32_t* step = phase + padded;
    double* f = samples_.data();
    // The row matrix exists only for designs of at most kMatrixNodes
    // records; it then holds every node count's rows.  (A design of 257
    // records has 256 nodes but no matrix.)
    const bool byRows = cosineMatrix_.size() != 0;
    if (tableTerms_ != n) {
        const double quarter = 2 * std::atan(1.0) / n;  // pi / (2n)
        // A quarter period from the library, the rest by symmetry
        // (cos(pi - a) = -cos a, cos(2 pi - a) = cos a): a quarter of the
        // calls, and no rounding of large angles m * quarter.
        for (int m = 0; m <= n; ++m)
            cosines[m] = std::cos(m * quarter);
        for (int m = n + 1; m <= 2 * n; ++m)
            cosines[m] = -cosines[2 * n - m];
        for (int m = 2 * n + 1; m < 4 * n; ++m)
            cosines[m] = cosines[4 * n - m];
        for (int j = 0; j < padded; ++j) {
            cosTheta[j] = j < n ? cosines[2 * j + 1] : 1;
            step[j] = j < n ? 2 * j + 1 : 0;
        }
        if (byRows)
            for (int j = 0; j < padded; ++j) {
                // k (2j + 1) mod 4n, advanced row by row without a division.
                int m = 0;
                for (int k = 0; k < n; ++k) {
                    cosineMatrix_[std::size_t(k) * padded + j] = j < n ? cosines[m] : 0;
                    m += step[j];
                    if (m >= 4 * n) m -= 4 * n;
                }
            }
        tableTerms_ = n;
    }
    for (int j = 0; j < padded; ++j)
        f[j] = j < n ? p.sampleAt(grid.mapCentre + grid.mapHalfWidth * cosTheta[j]) : 0;
    // c_k = (2/n) sum_j f_j cos(k theta_j), c_0 halved.
    if (byRows)
        kernels::cosineRowsFromMatrix(f, cosineMatrix_.data(), n, padded, coefficients_.data());
    else
        kernels::cosineRows(f, cosines, n, padded, phase, step, coefficients_.data());
    double size = 0;
    for (int k = 0; k < n; ++k) {
        coefficients_[k] *= (k == 0 ? 1.0 : 2.0) / n;
        size += std::fabs(coefficients_[k]);
    }
    // The searches need P to a small share of the error they compare
    // against: the ripple near convergence, the (larger) error curve in the
    // first iterations, but never more than kSpread times the ripple.
    const double coarsest = kTolerance * kSpread * smallest;
    if (!(std::numeric_limits<double>::epsilon() * size * grid.largestWeight <= coarsest)) return;
    // After a refusal the series is first summed at the nodes alone, against
    // the largest share the check below can allow (the same product, so no
    // rounding can make it smaller): a node it misses by more fails that
    // check as well, since each point's sum does not depend on its place in
    // a block, and the sums over the whole grid are skipped.
    if (afterRefusal && !seriesMeetsNodes(grid, p, kTolerance * (kSpread * smallest))) return;

    for (int start = 0; start < grid.points; start += kernels::kBlock) {
        const int count = grid.points - start < kernels::kBlock ? grid.points - start : kernels::kBlock;
        kernels::clenshawBlock(coefficients_.data(), n, grid.y.data() + start, count, value.data() + start);
    }
    const double largest =
        kernels::largestError(grid.target.data(), value.data(), grid.weight.data(), grid.points, smallest);
    const double allowed = kTolerance * std::fmin(largest, kSpread * smallest);
    // The series must pass through the node values: samples taken where
    // the quotient is not to be trusted would show here.
    for (int k = 0; k < n; ++k) {
        const int i = p.gridIndex[k];
        if (!(std::fabs(value[i] - p.value[k]) * std::fabs(grid.weight[i]) <= allowed)) return;
    }
    lastRefused_ = false;
    const std::int32_t stamp = p.version;  // a local: the stores cannot change it
    std::fill(valueVersion.data(), valueVersion.data() + grid.points, stamp);
    for (int k = 0; k < n; ++k)
        value[p.gridIndex[k]] = p.value[k];
    // The searches' errors at once: without bounds they depend on P alone
    // (the ripple is not 0 here: the fill is refused for a ripple of 0).
    if (ripple.groups == 1 && grid.lower == nullptr && grid.upper == nullptr) {
        kernels::excessBeyond(grid.target.data(), value.data(), grid.signedWeight.data(), grid.points, ripple.delta[0],
                              excess.data());
        excessVersion = stamp;
        if (withinRippleOffRecords(grid, set, bands, bandCount)) quietVersion = stamp;
    }
}

// True when the series in coefficients_ meets every node value to within
// `allowed`, weighted.
bool GridFill::seriesMeetsNodes(const Grid& grid, const Interpolant& p, double allowed) const {
    const int n = p.count;
    double ys[kernels::kBlock], sums[kernels::kBlock];
    for (int start = 0; start < n; start += kernels::kBlock) {
        const int count = n - start < kernels::kBlock ? n - start : kernels::kBlock;
        for (int k = 0; k < count; ++k)
            ys[k] = grid.y[p.gridIndex[start + k]];
        kernels::clenshawBlock(coefficients_.data(), n, ys, count, sums);
        for (int k = 0; k < count; ++k) {
            const int i = p.gridIndex[start + k];
            if (!(std::fabs(sums[k] - p.value[start + k]) * std::fabs(grid.weight[i]) <= allowed)) return false;
        }
    }
    return true;
}

// True when the design is plain enough for the exchange's shortcut (no
// forced points, the records in ascending grid order, every searched
// position a record) and no grid point other than the records has an
// excess error in excess (one group, no bounds: the caller's case).
// Nothing can then qualify in any search: each looks only at points between
// the records.
bool GridFill::withinRippleOffRecords(const Grid& grid, const ExtremalSet& set, const BandRecord* bands,
                                      int bandCount) const {
    if (set.forcedCount != 0) return false;
    for (int j = 1; j < set.size; ++j)
        if (set.current[j].index <= set.current[j - 1].index) return false;
    for (int b = 0; b < bandCount; ++b)
        if (bands[b].lastExtremal >= set.size) return false;
    // The records' own errors equal the ripple up to rounding; they are
    // passed over (in ascending order, as checked above).  Until the design
    // settles the first point beyond the ripple comes early.
    int next = 0;  // the first record not passed yet
    for (int i = 0; i < grid.points; ++i) {
        if (next < set.size && set.current[next].index == i) {
            ++next;
            continue;
        }
        if (excess[i] != 0) return false;
    }
    return true;
}

}  // namespace remez
