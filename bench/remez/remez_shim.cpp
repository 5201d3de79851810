// The Remez core as a plain C function for bench scripts that load it with
// ctypes, so the script can time it and scipy.signal.remez side by side in
// one process.  The grid is the classic one (16 points per cosine term) that
// the tests build, the same rule scipy uses.
#include <algorithm>
#include <ctime>
#include <vector>

#include "design_grid.h"

using namespace remez;
using namespace remez::testing;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace

// Designs `repeats` times (grid build included) and writes the taps of the
// last design to h (taps values) and the median CPU seconds per design to
// *seconds.  kind: 0 multiband, 1 Hilbert, 2 differentiator; edges in
// cycles/sample, desired and weight one per band.  Returns the design
// status (-100 for bad arguments).
extern "C" __attribute__((visibility("default"))) int remez_shim_design(
    int taps, int kind, int bands, const double* edges, const double* desired, const double* weight, int repeats,
    double* h, double* seconds) {
    if (taps < 3 || bands < 1 || repeats < 1) return -100;
    BandSpec s;
    s.taps = taps;
    const bool odd = taps % 2 == 1;
    s.type = kind == 0 ? (odd ? 1 : 2) : (odd ? 3 : 4);
    s.differentiator = kind == 2;
    s.edges.assign(edges, edges + 2 * bands);
    s.desired.assign(desired, desired + bands);
    s.weight.assign(weight, weight + bands);
    std::vector<double> times;
    int status = 0;
    for (int r = 0; r < repeats; ++r) {
        const double t0 = cpuSeconds();
        const DesignArrays a = classicGrid(s);
        CountingAllocator memory;
        Design d(memory, a.input(taps, s.type));
        d.setup();
        status = d.initialPlacement();
        if (status == kConverged) status = d.iterate();
        const int tapCheck = d.impulseResponse(h);
        if (status >= 0 && tapCheck != kConverged) status = kTapsMismatch;
        times.push_back(cpuSeconds() - t0);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    *seconds = sorted[sorted.size() / 2];
    return status;
}
