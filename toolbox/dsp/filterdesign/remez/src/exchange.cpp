// One multiple exchange: a local search around every extremal and a search
// beyond the ends of every ripple group, building the next candidate list.
#include <algorithm>
#include <cmath>

#include "design_context.h"

namespace remez {

bool DesignContext::qualifies(int index, int sign, PointError& error) {
    error = errorAt(index);
    return error.value * sign > 0;
}

// Climbs from a qualifying point while the error keeps growing, staying
// within limit and, with group >= 0, visiting only that group's points;
// returns the top.  index ends one step before the first point that does
// not grow (the top itself when every point is visited), or at the last
// point reached.
PointError DesignContext::climb(int& index, PointError top, int sign, int step, int limit, int group) {
    for (int k = index + step; step > 0 ? k <= limit : k >= limit; k += step) {
        if (group >= 0 && grid_.group[k] != group) continue;
        // Where the fill holds no P (the first iteration, mostly), four
        // points at once cost little more than one.
        if (group < 0 && !fill_.knows(k, interpolant_.version)) prefetch(k, step, limit);
        const PointError e = errorAt(k);
        if (!(e.value * sign > top.value * sign)) {
            index = k - step;
            return top;
        }
        index = k;
        top = e;
    }
    return top;
}

// Computes P ahead (uncounted) at the four grid points from, from+step, ...
// that a scan is about to visit, when they lie within limit, are not nodes,
// share one split and are not known yet.  The scan's own evaluations then
// find them in the fill and count as usual.
void DesignContext::prefetch(int from, int step, int limit) {
    const int last = from + 3 * step;
    if (!interpolant_.ascending || interpolant_.forced > 0) return;
    if (step > 0 ? last > limit : last < limit) return;
    if (from < 0 || from >= grid_.points || last < 0 || last >= grid_.points) return;
    const int low = step > 0 ? from : last, high = step > 0 ? last : from;
    for (int i = low; i <= high; ++i)
        if (fill_.valueVersion[i] == interpolant_.version) return;
    const int split = interpolant_.split(low);
    if (split < interpolant_.count && interpolant_.gridIndex[split] <= high) return;  // a node among them
    const double xs[4] = {grid_.x[low], grid_.x[low + 1], grid_.x[low + 2], grid_.x[low + 3]};
    double out[4];
    interpolant_.atFourPoints(xs, split, out);
    for (int p = 0; p < 4; ++p) {
        fill_.value[low + p] = out[p];
        fill_.valueVersion[low + p] = interpolant_.version;
    }
}

// The grid point after index in the direction step (+1 or -1), past the
// points of single-frequency bands.
int DesignContext::stepOver(int index, int step) const {
    index += step;
    while (index >= 0 && index < grid_.points && grid_.singlePoint[index] != 0)
        index += step;
    return index;
}

int DesignContext::localSearch(int position, int sign, int changes) {
    const int i0 = extremals_.current[position].index;
    const PointError r0 = errorAt(i0);
    // When no point between the records exceeds the ripple (see
    // withinRippleOffRecords) the scans below would visit every point up to
    // the neighbouring records and find nothing: the record stays, and
    // nothing has moved before it.
    if ((extremals_.current[position].flags & kExtFixed) || fill_.quietVersion == interpolant_.version) {
        extremals_.append(i0, r0.value, r0.flags, grid_);
        return 0;
    }
    const int low = position == extremals_.forcedCount ? 0
                                                       : 1 + std::max(extremals_.current[position - 1].index,
                                                                      extremals_.candidates[position - 1].index);
    // Positions past R-1 exist only when the initial shares over-fill the
    // list; they search up to the grid's end like the last position.
    const int high = position >= extremals_.size - 1 ? grid_.points - 1 : extremals_.current[position + 1].index - 1;

    // The first probes on either side step over a single frequency, as
    // over the gap between two bands: P meets its target there, so it
    // never qualifies, and stopping at it would keep every extremal on its
    // side of the point.
    const int above = stepOver(i0, +1), below = stepOver(i0, -1);
    PointError e;
    if (above <= high && qualifies(above, sign, e)) {
        int top = above;
        e = climb(top, e, sign, +1, high);
        extremals_.append(top, e.value, e.flags, grid_);
        return changes + 1;
    }
    if (below >= low) {
        for (int i = below; i >= low; --i) {
            if (changes == 0) prefetch(i, -1, low);
            if (qualifies(i, sign, e)) {
                int top = i;
                e = climb(top, e, sign, -1, low);
                extremals_.append(top, e.value, e.flags, grid_);
                return changes + 1;
            }
            if (changes > 0) {
                e = errorAt(i0);
                extremals_.append(i0, e.value, e.flags, grid_);
                return changes;
            }
        }
    }
    if (changes > 0) {
        e = errorAt(i0);
        extremals_.append(i0, e.value, e.flags, grid_);
        return changes + 1;
    }
    for (int i = above + 1; i <= high; ++i) {
        prefetch(i, +1, high);
        if (qualifies(i, sign, e)) {
            int top = i;
            e = climb(top, e, sign, +1, high);
            extremals_.append(top, e.value, e.flags, grid_);
            return 1;
        }
    }
    e = errorAt(i0);
    extremals_.append(i0, e.value, e.flags, grid_);
    return 0;
}

// Scans the points of the group from `from` towards `to` (step +1 or -1)
// for the first whose error times sign exceeds floor, then climbs on from
// it over points of the group only or over every point (anyGroup).  Returns
// false when no point exceeds floor; else the top's grid index and error
// (its value times sign) in index and top.
bool DesignContext::scanAndClimb(int group, int from, int to, int step, int sign, double floor, bool anyGroup,
                                 int& index, PointError& top) {
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
        prefetch(i, step, to);
        if (grid_.group[i] != group) continue;
        const PointError e = errorAt(i);
        if (!(e.value * sign > floor)) continue;
        index = i;
        const PointError t = climb(index, e, sign, step, to, anyGroup ? -1 : group);
        top = {t.value * sign, t.flags};
        return true;
    }
    return false;
}

int DesignContext::groupEndSearch(int group, int changes, double floor) {
    int firstCandidate = -1, lastCandidate = -1;
    for (int p = extremals_.forcedCount; p < extremals_.candidateCount; ++p)
        if (grid_.group[extremals_.candidates[p].index] == group) {
            if (firstCandidate < 0) firstCandidate = p;
            lastCandidate = p;
        }
    if (firstCandidate < 0) return changes;

    int start = 0;
    for (int b = 0; b < bandCount_; ++b)
        if (grid_.group[bands_[b].first] == group) {
            start = bands_[b].first;
            break;
        }
    int lowEnd = grid_.points;
    for (int p = extremals_.forcedCount; p < extremals_.candidateCount; ++p)
        if (grid_.group[extremals_.current[p].index] == group) {
            lowEnd = extremals_.current[p].index - 1;
            break;
        }
    if (extremals_.candidates[firstCandidate].index < lowEnd) lowEnd = extremals_.candidates[firstCandidate].index - 1;
    lowEnd = std::min(lowEnd, grid_.points - 1);

    int endStart = -1;
    for (int b = bandCount_ - 1; b >= 0; --b)
        if (grid_.group[bands_[b].last] == group) {
            endStart = bands_[b].last;
            break;
        }
    const int highEnd = std::min(extremals_.candidates[lastCandidate].index + 1, grid_.points - 1);

    bool found = false;
    int resultIndex = 0;
    PointError result;  // value already multiplied by its sign

    // Once the design has settled the excess of an end candidate is about
    // 0 and its sign says nothing; the sign of its error itself does.
    const bool settled = floor > 0;
    auto oppositeOf = [&](int index) { return grid_.signedError(index, evaluateAt(index)) >= 0 ? -1 : 1; };

    // Low side: an extremum of opposite sign before the group's first.
    const int lowSign = settled                     ? oppositeOf(extremals_.candidates[firstCandidate].index)
                        : ripple_.delta[group] >= 0 ? -1
                                                    : 1;
    const double lowFloor = std::max(1.0001 * std::fabs(extremals_.candidates[lastCandidate].value), floor);
    found = scanAndClimb(group, start, lowEnd, +1, lowSign, lowFloor, false, resultIndex, result);

    // High side: an extremum of opposite sign after the group's last; it
    // replaces a low-side result.
    if (endStart >= 0) {
        const int highSign = settled ? oppositeOf(extremals_.candidates[lastCandidate].index)
                             : extremals_.candidates[lastCandidate].value >= 0 ? -1
                                                                               : 1;
        const double highFloor = std::max(
            1.0001 * std::max(std::fabs(extremals_.candidates[firstCandidate].value), found ? result.value : 0.0),
            floor);
        int highIndex = 0;
        PointError high;
        if (scanAndClimb(group, endStart, highEnd, -1, highSign, highFloor, true, highIndex, high)) {
            found = true;
            resultIndex = highIndex;
            result = high;
        }
    }
    if (!found) return changes;

    // The new point replaces the group's far end: the list keeps its length
    // and order.  A point that is already a candidate changes nothing.
    const int before = extremals_.candidateCount;
    extremals_.append(resultIndex, result.value, result.flags, grid_);
    if (extremals_.candidateCount == before) return changes;
    ExtremalRecord added = extremals_.candidates[extremals_.candidateCount - 1];
    auto place = [&](int to, const ExtremalRecord& from) {
        const std::int32_t positionBits = extremals_.candidates[to].flags & ~kExtBoundBits;
        extremals_.candidates[to] = from;
        extremals_.candidates[to].flags = positionBits | (from.flags & kExtBoundBits);
    };
    if (resultIndex < extremals_.candidates[firstCandidate].index) {
        for (int p = lastCandidate; p > firstCandidate; --p)
            place(p, extremals_.candidates[p - 1]);
        place(firstCandidate, added);
    } else {
        for (int p = firstCandidate; p < lastCandidate; ++p)
            place(p, extremals_.candidates[p + 1]);
        place(lastCandidate, added);
    }
    return changes + 1;
}

int DesignContext::exchange() {
    extremals_.candidateCount = extremals_.forcedCount;
    extremals_.clearMarks();

    const int firstGroup = grid_.group[0];
    const double firstRipple =
        ripple_.delta[firstGroup] != 0 ? ripple_.delta[firstGroup] : ripple_.previous[firstGroup];
    int sign = firstRipple >= 0 ? 1 : -1;
    int changes = 0;
    // A fixed position restarts the running count the searches use; the
    // moves counted before it still count for the status, so that 0 keeps
    // meaning "no extremal moved".
    int restarted = 0;
    for (int b = 0; b < bandCount_; ++b) {
        const BandRecord& band = bands_[b];
        for (int j = band.firstExtremal; j <= band.lastExtremal; ++j) {
            if (j == band.firstExtremal && b > 0 && extremals_.candidateCount > 0) {
                const double here = ripple_.delta[grid_.group[extremals_.current[band.firstExtremal].index]];
                const double last =
                    ripple_.delta[grid_.group[extremals_.candidates[extremals_.candidateCount - 1].index]];
                if (here * last < 0) sign = -sign;
            }
            if (extremals_.current[j].flags & kExtFixed) restarted += changes;
            // Positions past R-1 (an over-filled initial list) take no part
            // in the solve: their moves are not the design'sign, and counting
            // them kept a settled design "moving" until the last exchange.
            const int counted = changes;
            changes = localSearch(j, sign, changes);
            if (j >= extremals_.size) changes = counted;
            sign = -sign;
        }
    }

    bool grew = false;
    for (int g = 0; g < ripple_.groups; ++g)
        if (std::fabs(ripple_.delta[g]) > 1.0001 * std::fabs(ripple_.previous[g])) grew = true;
    if (changes > 2 || grew)
        for (int g = 0; g < ripple_.groups; ++g)
            changes = groupEndSearch(g, changes);
    if (changes + restarted == 0) {
        // Nothing moved, but the local searches see only the sign that
        // alternation expects: an end of a group can still hold an error of
        // the other sign beyond the ripple, and the ripple would then be
        // reported too small.  Such a point must beat the ripple clearly,
        // not by rounding, so that a finished design stays finished.
        for (int g = 0; g < ripple_.groups; ++g)
            if (ripple_.delta[g] != 0) changes = groupEndSearch(g, changes, kEndExcess * std::fabs(ripple_.delta[g]));
    }

    ++iterations_;
    extremals_.copyCandidatesToCurrent(grid_);

    // A shrinking ripple means the exchange went wrong, unless the ripple is
    // still at the rounding level of its solve: there it only wobbles.
    if (ripple_.groups == 1 && ripple_.delta[0] != 0 &&
        std::fabs(ripple_.previous[0]) > 1.0001 * std::fabs(ripple_.delta[0]) &&
        std::fabs(ripple_.previous[0]) > kShrinkFloor * ripple_.noise)
        return kRippleShrank;
    for (int g = 0; g < ripple_.groups; ++g)
        if (ripple_.delta[g] != 0) ripple_.previous[g] = ripple_.delta[g];
    return changes + restarted;
}

}  // namespace remez
