#include "extremal_set.h"

#include <algorithm>
#include <cmath>

namespace remez {

ExtremalSet::ExtremalSet(WorkMemory& memory, int records, int points)
    : size(records),
      current(memory, 2 * std::size_t(records)),
      candidates(memory, 2 * std::size_t(records)),
      listed(memory, points) {}

void ExtremalSet::append(int index, double value, std::int32_t flags, const Grid& grid) {
    if (candidateCount >= 2 * size) throw DesignError("Signal:remez", "Too many maxima.  Due to numerical inaccuracy.");
    if (listed[index] != 0) return;
    listed[index] = 1;
    ExtremalRecord& r = candidates[candidateCount];
    r.index = index;
    r.value = value;
    r.flags = (current[candidateCount].flags & ~kExtBoundBits) | flags;
    r.omega = grid.omega[index];
    ++candidateCount;
}

void ExtremalSet::copyCandidatesToCurrent(const Grid& grid) {
    // A record at its grid point's own frequency takes the grid's cosine.
    for (int p = 0; p < size; ++p) {
        ExtremalRecord& r = candidates[p];
        r.x = r.omega == grid.omega[r.index] ? grid.x[r.index] : std::cos(r.omega);
    }
    std::copy(candidates.data(), candidates.data() + 2 * size, current.data());
}

void ExtremalSet::clearMarks() {
    std::fill(listed.data(), listed.data() + listed.size(), std::uint16_t(0));
}

}  // namespace remez
