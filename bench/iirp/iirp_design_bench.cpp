// Time of whole least-p-norm designs (initialisation, p continuation from 2
// to 128 with the quasi-Newton optimiser, reflection), as orxrecfit runs them.
//
//   iirp_design_bench                 Google Benchmark timings
//   iirp_design_bench --export FILE   one JSON line per design: the samples,
//       parameter kinds and start point (for a peer optimiser), our final
//       error and the median processor time of 20 runs in seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "design_cases.h"
#include "quasi_newton.h"
#include "reflection.h"

namespace {

using iirp::testing::DesignCase;

// The optimiser's p range, also exported so that a peer can use the same steps' end points.
constexpr int kP0 = 2;
constexpr int kP1 = 128;

// Builds the list anew on each call, so the timings and the export cover the same cases in the
// same order.
std::vector<DesignCase> designs() {
    namespace t = iirp::testing;
    return {t::lowpass(4, 4), t::lowpass(8, 8), t::bandpass(6, 6), t::bandpass(8, 8), t::slopedPassband(5, 4),
            t::slopedPassband(8, 8)};
}

// Runs one design from initialisation to reflection in a fresh context, so repeated calls start
// from the same point. Returns -2.0 if initialisation fails.
double runDesign(const DesignCase& c) {
    iirp::HeapWorkMemory memory;
    iirp::DesignContext design(memory, c.spec());
    if (design.initialise(1.0, {}, {}, iirp::kZeroRadiusScale, iirp::kPoleRadiusScale) != iirp::InitStatus::ok)
        return -2.0;
    // This is the error before reflection, and it is what the caller gets; the reflection below
    // only adds its time.
    const double error =
        iirp::pContinuation(kP0, kP1, [&](int p) { return iirp::quasiNewtonOptimize(design, p); });
    iirp::reflectIntoUnitCircle(design.params(), design.kinds(), design.numOrder(), design.denOrder());
    return error;
}

// The counter is set after the loop and so shows the last iteration's error, or -2 after a failed
// initialisation.
void BM_Design(benchmark::State& state, DesignCase c) {
    double error = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(error = runDesign(c));
    state.counters["lpError"] = error;
}

// Processor time of this process: fair to both sides on a busy machine.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Writes one JSON member without a comma, so the caller puts the separators between members. With
// n of 0 it writes an empty array.
void writeArray(FILE* out, const char* name, const double* v, int n) {
    std::fprintf(out, "\"%s\":[", name);
    for (int i = 0; i < n; ++i) std::fprintf(out, "%s%.17g", i ? "," : "", v[i]);
    std::fprintf(out, "]");
}

// Returns the process exit code: 1 if the file cannot be opened or a design fails to initialise,
// with the lines already written left in place.
int exportDesigns(const char* path) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    for (const DesignCase& c : designs()) {
        iirp::HeapWorkMemory memory;
        // Kept at its start point for the export; the timed runs below go through runDesign, which
        // has its own context.
        iirp::DesignContext design(memory, c.spec());
        if (design.initialise(1.0, {}, {}, iirp::kZeroRadiusScale, iirp::kPoleRadiusScale) != iirp::InitStatus::ok) {
            std::fprintf(stderr, "%s: initialisation failed\n", c.name.c_str());
            std::fclose(out);
            return 1;
        }
        std::vector<double> times;
        double error = 0.0;
        for (int run = 0; run < 20; ++run) {
            const double start = processSeconds();
            error = runDesign(c);
            times.push_back(processSeconds() - start);
        }
        // With 20 times, index 10 is the eleventh smallest, the upper of the two middle values.
        std::nth_element(times.begin(), times.begin() + 10, times.end());
        std::vector<double> kinds;
        // Copied into doubles because writeArray takes only those.
        for (int i = 0; i < design.paramCount(); ++i) kinds.push_back(design.kinds()[i].kind);
        const int S = design.sampleCount();
        std::fprintf(out, "{\"name\":\"%s\",\"nb\":%d,\"na\":%d,\"p0\":%d,\"p1\":%d,", c.name.c_str(),
                     design.numOrder(), design.denOrder(), kP0, kP1);
        writeArray(out, "kinds", kinds.data(), design.paramCount());
        std::fprintf(out, ",");
        writeArray(out, "x0", design.params(), design.paramCount());
        std::fprintf(out, ",");
        writeArray(out, "omega", design.sampleOmega(), S);
        std::fprintf(out, ",");
        writeArray(out, "desired", design.sampleDesired(), S);
        std::fprintf(out, ",");
        writeArray(out, "weight", design.sampleWeight(), S);
        // times[10] is valid here because nth_element has already placed it; error comes from the
        // last of the 20 runs.
        std::fprintf(out, ",\"lpError\":%.17g,\"seconds\":%.9g}\n", error, times[10]);
    }
    std::fclose(out);
    return 0;
}

}  // namespace

// Only the exact form with --export and a file name exports; everything else goes on to Google
// Benchmark.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0) return exportDesigns(argv[2]);
    // The cases are registered at run time, under their own names, and must be in place before the
    // run call below.
    for (const DesignCase& c : designs())
        benchmark::RegisterBenchmark(("design/" + c.name).c_str(), BM_Design, c)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
