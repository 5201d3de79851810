// Time of whole constrained designs (orxrecfitcon's bounded Newton optimiser,
// pole radius R, p from 2 to 128 unless a design says otherwise) beside
// orxrecfit's quasi-Newton designs of the same specifications.
//
//   iirp_bounded_bench                 Google Benchmark timings
//   iirp_bounded_bench --export FILE   one JSON line per design: samples,
//       parameter kinds, start point and bounds (for a bounded peer
//       optimiser), both final errors and median processor times in seconds.
//   A design that fails reports an error of -2 (initialisation) or -3 (a
//   Hessian refused as poorly conditioned).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "design_cases.h"
#include "host_matrix.h"
#include "newton.h"
#include "quasi_newton.h"
#include "reflection.h"

namespace {

using iirp::testing::DesignCase;

// Scales the starting pole radius and sets the bounds, in runBounded and exportDesigns alike. At
// 1.0 the scaled start equals the one runQuasiNewton uses, so both optimisers begin at the same
// point.
constexpr double kRadius = 1.0;

struct BoundedDesign {
    DesignCase spec;
    int p0 = 2, p1 = 128;
};

// Every design of iirp_design_bench and the bounded cases beside them.
std::vector<BoundedDesign> designs() {
    namespace t = iirp::testing;
    // The 6/6 lowpass again on a denser grid: a badly scaled Hessian (gain row
    // about 1e13 times the others) along the way.
    DesignCase dense = t::lowpass(6, 6);
    dense.density = 20;
    dense.name += "_d20";
    // The 4/4 lowpass on the grid of examples/iir_lowpass.orv at density 10
    // and p = 8 only: a zero radius reaches its bound and the next Newton
    // direction points beyond it.
    DesignCase example = t::lowpass(4, 4, 100);
    example.name += "_p8";
    return {{t::lowpass(4, 4)},  {t::lowpass(6, 6)},        {t::lowpass(8, 8)},        {t::bandpass(6, 6)},
            {t::bandpass(8, 8)}, {t::slopedPassband(5, 4)}, {t::slopedPassband(8, 8)}, {dense},
            {example, 8, 8}};
}

double runBounded(const BoundedDesign& d, iirp::MatrixFunctions& host) {
    const DesignCase& c = d.spec;
    iirp::HeapWorkMemory memory;
    iirp::DesignContext design(memory, c.spec());
    if (design.initialise(1.0, {}, {}, iirp::kZeroRadiusScale, iirp::kPoleRadiusScale * kRadius) !=
        iirp::InitStatus::ok)
        return -2.0;
    std::vector<iirp::BoundEntry> bounds(static_cast<std::size_t>(design.paramCount()));
    iirp::setInitialBounds(design, kRadius, bounds.data());
    try {
        return iirp::pContinuation(d.p0, d.p1,
                                   [&](int p) { return iirp::newtonOptimize(design, p, bounds.data(), host); });
    } catch (const iirp::PoorlyConditionedHessian&) {
        return -3.0;
    }
}

double runQuasiNewton(const BoundedDesign& d) {
    const DesignCase& c = d.spec;
    iirp::HeapWorkMemory memory;
    iirp::DesignContext design(memory, c.spec());
    if (design.initialise(1.0, {}, {}, iirp::kZeroRadiusScale, iirp::kPoleRadiusScale) != iirp::InitStatus::ok)
        return -2.0;
    const double error = iirp::pContinuation(d.p0, d.p1, [&](int p) { return iirp::quasiNewtonOptimize(design, p); });
    iirp::reflectIntoUnitCircle(design.params(), design.kinds(), design.numOrder(), design.denOrder());
    return error;
}

void BM_Bounded(benchmark::State& state, BoundedDesign d) {
    iirp::HostMatrixFunctions host;
    double error = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(error = runBounded(d, host));
    state.counters["lpError"] = error;
}

// Processor time used by the whole process; 2 s and 500000000 ns give 2.5. Only differences
// between two calls are of use.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Calls run 21 times and returns the median time; result keeps the value of the last call.
template <typename Run>
double medianSeconds(Run run, double& result) {
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const double start = processSeconds();
        result = run();
        times.push_back(processSeconds() - start);
    }
    // With 21 times, index 10 has ten values on either side. nth_element puts the right value
    // there without sorting the rest.
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    return times[10];
}

void writeArray(FILE* out, const char* name, const std::vector<double>& v) {
    std::fprintf(out, "\"%s\":[", name);
    for (std::size_t i = 0; i < v.size(); ++i) std::fprintf(out, "%s%.17g", i ? "," : "", v[i]);
    std::fprintf(out, "],");
}

int exportDesigns(const char* path) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    iirp::HostMatrixFunctions host;
    for (const BoundedDesign& d : designs()) {
        const DesignCase& c = d.spec;
        iirp::HeapWorkMemory memory;
        iirp::DesignContext design(memory, c.spec());
        if (design.initialise(1.0, {}, {}, iirp::kZeroRadiusScale, iirp::kPoleRadiusScale * kRadius) !=
            iirp::InitStatus::ok) {
            std::fprintf(stderr, "%s: initialisation failed\n", c.name.c_str());
            std::fclose(out);
            return 1;
        }
        const int n = design.paramCount();
        std::vector<iirp::BoundEntry> bounds(static_cast<std::size_t>(n));
        iirp::setInitialBounds(design, kRadius, bounds.data());
        std::vector<double> kinds, lower, upper;
        for (int i = 0; i < n; ++i) {
            kinds.push_back(design.kinds()[i].kind);
            lower.push_back(bounds[i].hasLower ? bounds[i].lower : -1e300);
            upper.push_back(bounds[i].hasUpper ? bounds[i].upper : 1e300);
        }
        const int S = design.sampleCount();
        double bounded = 0.0, quasi = 0.0;
        const double boundedSeconds = medianSeconds([&] { return runBounded(d, host); }, bounded);
        const double quasiSeconds = medianSeconds([&] { return runQuasiNewton(d); }, quasi);
        std::fprintf(out, "{\"name\":\"%s\",\"nb\":%d,\"na\":%d,\"p0\":%d,\"p1\":%d,", c.name.c_str(),
                     design.numOrder(), design.denOrder(), d.p0, d.p1);
        writeArray(out, "kinds", kinds);
        writeArray(out, "x0", std::vector<double>(design.params(), design.params() + n));
        writeArray(out, "lower", lower);
        writeArray(out, "upper", upper);
        writeArray(out, "omega", std::vector<double>(design.sampleOmega(), design.sampleOmega() + S));
        writeArray(out, "desired", std::vector<double>(design.sampleDesired(), design.sampleDesired() + S));
        writeArray(out, "weight", std::vector<double>(design.sampleWeight(), design.sampleWeight() + S));
        std::fprintf(out, "\"bounded\":%.17g,\"boundedSeconds\":%.9g,\"quasi\":%.17g,\"quasiSeconds\":%.9g}\n",
                     bounded, boundedSeconds, quasi, quasiSeconds);
    }
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0) return exportDesigns(argv[2]);
    for (const BoundedDesign& d : designs())
        benchmark::RegisterBenchmark(("bounded/" + d.spec.name).c_str(), BM_Bounded, d)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
