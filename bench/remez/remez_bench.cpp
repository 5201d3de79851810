// Lowpass design time, N = 51, 101, 201, 401, band edges 0.2 / 0.21
// (cycles/sample), grid density 16:
//   BM_EquiripCore   - grid build + Remez core (plain memory)
//   BM_Orxequirip    - grid build + orxequirip through the host, as a script
//                      calls it (argument arrays included)
//   BM_LiquidFirdespm - liquid-dsp's Parks-McClellan designer
// Use --benchmark_repetitions and the median (compare_peers.py does).
#include <benchmark/benchmark.h>
#include <liquid/liquid.h>

#include <cstdio>
#include <vector>

#include "orvana/host.h"
#include "design_grid.h"

using namespace remez;
using namespace remez::testing;

namespace {

// Times one lowpass design per iteration through three designers, so the cost of the Remez core,
// the host call around it and a peer library can be compared. The two Remez benchmarks share this
// specification: lowpass feeds classicGrid, whose arrays go either straight into Design or, copied
// to host arrays, into orxequirip. The liquid-dsp run repeats the same edges, desired values and
// weights as literals, so a change here must be made there too. Grid building sits inside the
// timed loop on purpose.
BandSpec lowpass(int taps) {
    BandSpec s;
    s.taps = taps;
    s.type = taps % 2 ? 1 : 2;
    s.edges = {0, 0.2, 0.21, 0.5};
    s.desired = {1, 0};
    s.weight = {1, 1};
    return s;
}

void BM_EquiripCore(benchmark::State& state) {
    const int taps = static_cast<int>(state.range(0));
    std::vector<double> h(taps);
    int status = 0;
    for (auto _ : state) {
        const DesignArrays a = classicGrid(lowpass(taps));
        CountingAllocator memory;
        // The type is fixed at 1, which agrees with lowpass only for odd taps, so keep the
        // registered sizes odd. The allocator is declared before the design and therefore outlives
        // it.
        Design d(memory, a.input(taps, 1));
        d.setup();
        d.initialPlacement();
        status = d.iterate();
        d.impulseResponse(h.data());
        benchmark::DoNotOptimize(h.data());
    }
    // Checked once after the loop, so it reflects the last design; every iteration solves the same
    // problem.
    if (status != 0) state.SkipWithError("design did not converge");
}

ovaArray* column(const std::vector<double>& v) {
    // An empty vector becomes a 0 x 0 matrix, not 0 x 1. This is how the two unused arguments of
    // orxequirip are passed.
    ovaArray* a = ovaCreateDoubleMatrix(v.size(), v.empty() ? 0 : 1, ovaREAL);
    double* p = ovaGetPr(a);
    for (std::size_t k = 0; k < v.size(); ++k) p[k] = v[k];
    return a;
}

void BM_Orxequirip(benchmark::State& state) {
    const int taps = static_cast<int>(state.range(0));
    // Names and values are paired by index, so dof and ftype are 1 and the rest 0. Keep both lists
    // and the count of 7 below in step.
    const char* fields[] = {"dof", "fast", "ftype", "check", "minOrder", "newFeatures", "minPhase"};
    const double values[] = {1, 0, 1, 0, 0, 0, 0};
    double status = 0;
    for (auto _ : state) {
        const DesignArrays a = classicGrid(lowpass(taps));
        // The order is the positional argument list of orxequirip. The last slot is null only
        // until the options struct is created below.
        ovaArray* prhs[11] = {ovaCreateDoubleScalar(taps), column(a.edges), column(a.freq), column(a.desired),
                              column(a.weight), column(a.bandWeights), column(a.edgeCodes), column({}),
                              column({}), column(a.group), nullptr};
        const size_t dims[2] = {1, 1};
        prhs[10] = ovaCreateStructArray(2, dims, 7, fields);
        for (int f = 0; f < 7; ++f) ovaSetField(prhs[10], 0, fields[f], ovaCreateDoubleScalar(values[f]));
        ovaArray* plhs[7] = {};
        if (orvana_call("orxequirip", 7, plhs, 11, prhs) != 0) {
            state.SkipWithError(orvana_last_error_message());
            break;
        }
        // The fourth output is the design status; it has to be read before the outputs are
        // destroyed.
        status = ovaGetScalar(plhs[3]);
        for (ovaArray* p : plhs) ovaDestroyArray(p);
        for (ovaArray* p : prhs) ovaDestroyArray(p);
    }
    if (status != 0) state.SkipWithError("design did not converge");
}

void BM_LiquidFirdespm(benchmark::State& state) {
    const unsigned taps = static_cast<unsigned>(state.range(0));
    // The liquid-dsp interface is single precision, so this run works on float inputs and taps
    // while the other two use double.
    float bands[4] = {0.0f, 0.2f, 0.21f, 0.5f};
    float desired[2] = {1, 0};
    float weights[2] = {1, 1};
    liquid_firdespm_wtype wtype[2] = {LIQUID_FIRDESPM_FLATWEIGHT, LIQUID_FIRDESPM_FLATWEIGHT};
    std::vector<float> h(taps);
    for (auto _ : state) {
        firdespm_run(taps, 2, bands, desired, weights, wtype, LIQUID_FIRDESPM_BANDPASS, h.data());
        benchmark::DoNotOptimize(h.data());
    }
}

}  // namespace

BENCHMARK(BM_EquiripCore)->Arg(51)->Arg(101)->Arg(201)->Arg(401)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Orxequirip)->Arg(51)->Arg(101)->Arg(201)->Arg(401)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiquidFirdespm)->Arg(51)->Arg(101)->Arg(201)->Arg(401)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
