// Where a design's time goes: CPU time per phase of the Remez core (grid
// building, setup, initial placement, iterations, taps) over repeated
// designs of the bench's specifications, with the iteration and evaluation
// counts.  For profiling only; compare_peers.py holds the targets.
//
//     remez_phases [REPEATS]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "design_grid.h"

using namespace remez;
using namespace remez::testing;

namespace {

// Splits each design into five timed phases and prints one table row of mean times per
// specification. The main loop runs the same sequence of Design calls for every case, reading
// process CPU time between steps, and the differences between neighbouring stamps become the
// phases. Since this clock counts CPU time of the whole process, time spent waiting or preempted
// is left out.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Case {
    const char* name;
    BandSpec spec;
};

BandSpec spec(int taps, bool antisymmetric, bool differentiator, std::vector<double> edges,
              std::vector<double> desired, std::vector<double> weight) {
    BandSpec s;
    s.taps = taps;
    const bool odd = taps % 2 == 1;
    // Symmetry and parity pick the type: 101 symmetric taps give 1, 100 symmetric give 2, 101
    // antisymmetric give 3 and 100 antisymmetric give 4.
    s.type = antisymmetric ? (odd ? 3 : 4) : (odd ? 1 : 2);
    s.differentiator = differentiator;
    s.edges = std::move(edges);
    s.desired = std::move(desired);
    s.weight = std::move(weight);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number turns into 0 in atoi and is refused by the check below. Without an
    // argument the value is 50, so argv[1] is present whenever the message prints it.
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 50;
    if (repeats < 1) {
        std::fprintf(stderr, "remez_phases: REPEATS must be a positive count, got '%s'\n", argv[1]);
        return 2;
    }
    const double pi = 3.141592653589793;
    std::vector<Case> cases;
    for (int n : {51, 101, 201, 401})
        cases.push_back({"lowpass", spec(n, false, false, {0, 0.2, 0.21, 0.5}, {1, 0}, {1, 1})});
    cases.push_back({"bandpass", spec(101, false, false, {0, 0.1, 0.15, 0.3, 0.35, 0.5}, {0, 1, 0}, {10, 1, 10})});
    cases.push_back({"bandpass", spec(201, false, false, {0, 0.1, 0.12, 0.3, 0.32, 0.5}, {0, 1, 0}, {10, 1, 10})});
    cases.push_back({"hilbert", spec(101, true, false, {0.05, 0.45}, {1}, {1})});
    cases.push_back({"differentiator", spec(100, true, true, {0, 0.45}, {2 * pi}, {1})});

    std::printf("mean CPU microseconds per design over %d designs\n", repeats);
    std::printf("%-15s %5s %6s %6s %6s %7s %8s %8s %8s %8s %8s\n", "design", "N", "status", "iters", "evals",
                "grid", "setup", "place", "iterate", "taps", "total");
    for (const Case& c : cases) {
        double phase[5] = {0, 0, 0, 0, 0};
        int status = 0, iterations = 0, evaluations = 0;
        // Allocated outside the timed section, so the taps phase does not include it.
        std::vector<double> h(c.spec.taps);
        // With 50 repeats, r runs from -1 to 49: 51 designs, of which 50 are added up.
        for (int r = -1; r < repeats; ++r) {  // r = -1: warm-up, not counted
            const double t0 = cpuSeconds();
            const DesignArrays a = classicGrid(c.spec);
            const double t1 = cpuSeconds();
            // Built after t1, so its construction counts towards setup.
            CountingAllocator memory;
            Design d(memory, a.input(c.spec.taps, c.spec.type));
            d.setup();
            const double t2 = cpuSeconds();
            status = d.initialPlacement();
            const double t3 = cpuSeconds();
            // Iterating needs a converged placement. Otherwise the placement status is kept and
            // the iterate phase is close to zero.
            if (status == kConverged) status = d.iterate();
            const double t4 = cpuSeconds();
            const int check = d.impulseResponse(h.data());
            // A failed taps check replaces only a non-negative status, so an earlier negative one
            // stays visible in the table.
            if (status >= 0 && check != kConverged) status = kTapsMismatch;
            const double t5 = cpuSeconds();
            // Phase p is stamps[p + 1] - stamps[p]; for example, phase 2 is t3 - t2, the initial
            // placement. The order must match the column headings.
            const double stamps[6] = {t0, t1, t2, t3, t4, t5};
            if (r >= 0)
                for (int p = 0; p < 5; ++p) phase[p] += stamps[p + 1] - stamps[p];
            // These counts are overwritten on each pass, so the row shows those of the last
            // design.
            iterations = d.iterations();
            evaluations = d.evaluations();
        }
        double total = 0;
        for (double& p : phase) {
            // Turns summed seconds into mean microseconds in place: 0.01 s over 50 designs becomes
            // 200. The warm-up is in neither the sum nor the divisor.
            p = p / repeats * 1e6;
            total += p;
        }
        std::printf("%-15s %5d %6d %6d %6d %7.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", c.name, c.spec.taps, status,
                    iterations, evaluations, phase[0], phase[1], phase[2], phase[3], phase[4], total);
    }
    return 0;
}
