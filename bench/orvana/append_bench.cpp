// Growing an array in a script loop, three ways, with the element count as
// the argument.  Appending in place makes s = [s k] linear in the count.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "interpreter.h"

using namespace orvana::script;

namespace {

void runLoop(benchmark::State& state, const std::string& before, const std::string& body) {
    const std::string n = std::to_string(state.range(0));
    const std::string script = before + "\nfor k = 1:" + n + "\n  " + body + "\nend\nif numel(s) ~= " + n + ", error('wrong count'), end\n";
    for (auto _ : state) {
        std::ostringstream out, err;
        Interpreter in(out, err);
        in.runText(script, "bench.orv");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void concatenate(benchmark::State& state) { runLoop(state, "s = [];", "s = [s k];"); }
void endPlusOne(benchmark::State& state) { runLoop(state, "s = [];", "s(end + 1) = k;"); }
void preallocated(benchmark::State& state) { runLoop(state, "s = zeros(1, " + std::to_string(state.range(0)) + ");", "s(k) = k;"); }

}  // namespace

BENCHMARK(concatenate)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(endPlusOne)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(preallocated)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
