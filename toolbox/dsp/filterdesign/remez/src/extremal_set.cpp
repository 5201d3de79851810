/*
 * Gives the candidate list its cosines, copies it over the current list, and resets the marks that
 * keep a grid point from being listed twice.
 */
#include "extremal_set.h"

#include <algorithm>
#include <cmath>

namespace remez {

ExtremalSet::ExtremalSet(WorkMemory& memory, int records, int points)
    : size(records),
      current(memory, 2 * std::size_t(records)),
      candidates(memory, 2 * std::size_t(records)),
      listed(memory, points) {}

void ExtremalSet::copyCandidatesToCurrent(const Grid& grid) {
    // A record at its grid point's own frequency takes the grid's cosine.
    for (int p = 0; p < size; ++p) {
        ExtremalRecord& r = candidates[p];
        r.x = r.omega == grid.omega[r.index] ? grid.x[r.index] : std::cos(r.omega);
    }
    // The spare records past size are copied too, with x as it stands.
    std::copy(candidates.data(), candidates.data() + 2 * size, current.data());
}

// Leaves candidateCount unchanged.
void ExtremalSet::clearMarks() {
    std::fill(listed.data(), listed.data() + listed.size(), std::uint16_t(0));
}

}  // namespace remez
