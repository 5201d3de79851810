// The extremal set: the current list, whose positions 0..size-1 the solve
// reads, and the candidate list that an exchange builds, 2 * size records
// each.  Positions below forcedCount hold the forced points; the searched
// extremals follow in ascending frequency.  A grid point is marked while it
// is on the candidate list, so that an exchange lists it once.
#ifndef REMEZ_SRC_EXTREMAL_SET_H
#define REMEZ_SRC_EXTREMAL_SET_H

#include <cstdint>

#include "grid.h"

namespace remez {

struct ExtremalSet {
    ExtremalSet(WorkMemory& memory, int records, int points);

    // Appends a point to the candidate list unless its grid point is already
    // there; bits 0x01, 0x02, 0x04 stay with the list position.  Throws
    // DesignError when the list is full.
    void append(int index, double value, std::int32_t flags, const Grid& grid) {
        if (candidateCount >= 2 * size)
            throw DesignError("Signal:remez", "Too many maxima.  Due to numerical inaccuracy.");
        if (listed[index] != 0) return;
        listed[index] = 1;
        ExtremalRecord& r = candidates[candidateCount];
        r.index = index;
        r.value = value;
        r.flags = (current[candidateCount].flags & ~kExtBoundBits) | flags;
        r.omega = grid.omega[index];
        ++candidateCount;
    }
    // The current list takes a copy of the candidate list, every record at
    // the cosine of its frequency.
    void copyCandidatesToCurrent(const Grid& grid);
    void clearMarks();
    // Both lists hold `record` at `position`.
    void place(int position, const ExtremalRecord& record) { current[position] = candidates[position] = record; }
    // Both lists emptied from `position` to the end of their 2 R records.
    void clearFrom(int position) {
        for (int p = position; p < 2 * size; ++p)
            place(p, ExtremalRecord{});
    }

    int size;  // R: records in use (M + D, or M + 1 for one band)
    int forcedCount = 0;
    int candidateCount = 0;
    WorkArray<ExtremalRecord> current, candidates;
    WorkArray<std::uint16_t> listed;  // per grid point: on the candidate list
};

}  // namespace remez

#endif
