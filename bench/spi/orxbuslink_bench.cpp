// Words per second through orxbuslink against the transport's own block read
// of the same size, on the virtual DUT, in the same run.  Target: the module
// costs at most 1.5 times the bare transport for the 32K-word contiguous read.
#include "orvana/host.h"
#include "quellink.h"
#include "vdut/dut.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Compares block reads made directly on the transport with the same number of words passed through
// orxbuslink. Each benchmark opens the transport through OpenTransport, which resets the virtual
// DUT first and closes the connection when the benchmark returns. The orxbuslink runs build their
// argument arrays once before the loop and hand them to callBuslink, so timing covers the host
// call and its result but not the preparation of addresses. Item counts are words, which makes the
// rates directly comparable.
constexpr size_t kContiguous = 32768;
constexpr size_t kScattered = 4096;

struct OpenTransport {
    OpenTransport() {
        // The device is reset before opening so that register writes from an earlier benchmark do
        // not carry over.
        vdut::dut().resetForTest();
        quell_close();
        ok = quell_open(nullptr, -1, -1) != 0;
    }
    ~OpenTransport() { quell_close(); }
    bool ok;
};

// Builds a 1 x N double matrix that the caller has to destroy.
ovaArray* row(const std::vector<double>& values) {
    ovaArray* a = ovaCreateDoubleMatrix(1, values.size(), ovaREAL);
    for (size_t k = 0; k < values.size(); ++k) ovaGetPr(a)[k] = values[k];
    return a;
}

// Makes one host call with a single output. The result is destroyed here, while the arguments stay
// with the caller, which reuses them in every iteration.
void callBuslink(benchmark::State& state, std::vector<ovaArray*> arguments) {
    ovaArray* result = nullptr;
    if (orvana_call("orxbuslink", 1, &result, static_cast<int>(arguments.size()), arguments.data()) != 0)
        state.SkipWithError(orvana_last_error_message());
    ovaDestroyArray(result);
}

void BM_TransportBlockRead32K(benchmark::State& state) {
    OpenTransport transport;
    std::vector<uint16_t> words(kContiguous);
    for (auto _ : state) {
        // 32768 still fits the 16-bit count, whose largest value is 65535; a larger kContiguous
        // would have to stay within that.
        if (quell_read_block(0, static_cast<uint16_t>(kContiguous), words.data()) != 0)
            state.SkipWithError("block read failed");
        benchmark::DoNotOptimize(words.data());
    }
    state.SetItemsProcessed(state.iterations() * kContiguous);
}
BENCHMARK(BM_TransportBlockRead32K);

void BM_OrxbuslinkContiguousRead32K(benchmark::State& state) {
    OpenTransport transport;
    std::vector<double> addresses(kContiguous);
    // Addresses run from 0 to 32767 without a gap, the same range the bare transport read covers.
    for (size_t k = 0; k < kContiguous; ++k) addresses[k] = static_cast<double>(k);
    ovaArray* addr = row(addresses);
    for (auto _ : state) callBuslink(state, {addr});
    ovaDestroyArray(addr);
    state.SetItemsProcessed(state.iterations() * kContiguous);
}
BENCHMARK(BM_OrxbuslinkContiguousRead32K);

void BM_TransportBlockRead4K(benchmark::State& state) {
    OpenTransport transport;
    std::vector<uint16_t> words(kScattered);
    for (auto _ : state) {
        if (quell_read_block(0x4000, static_cast<uint16_t>(kScattered), words.data()) != 0)
            state.SkipWithError("block read failed");
        benchmark::DoNotOptimize(words.data());
    }
    state.SetItemsProcessed(state.iterations() * kScattered);
}
BENCHMARK(BM_TransportBlockRead4K);

// Runs of 1 to 4 consecutive addresses with gaps, every third run a read.
void BM_OrxbuslinkScatteredMix4K(benchmark::State& state) {
    OpenTransport transport;
    std::vector<double> addresses;
    std::vector<double> values;
    double address = 0x4000;
    for (size_t run = 0; addresses.size() < kScattered; ++run) {
        // The size is tested here as well, so the last run may be cut short and the total is
        // exactly 4096 accesses, as the item count below assumes.
        for (size_t k = 0; k < 1 + run % 4 && addresses.size() < kScattered; ++k) {
            addresses.push_back(address++);
            // NaN marks a read. Runs 0, 3, 6 and so on are reads; other entries write their
            // running position, so run 1 writes 2 and 3.
            values.push_back(run % 3 == 0 ? NAN : static_cast<double>(addresses.size()));
        }
        // Skips three addresses after each run: run 0 is 0x4000, run 1 is 0x4004 and 0x4005, run 2
        // starts at 0x4009. The last address is 0x6331, well inside 16 bits.
        address += 3;
    }
    ovaArray* addr = row(addresses);
    ovaArray* val = row(values);
    for (auto _ : state) callBuslink(state, {addr, val});
    ovaDestroyArray(addr);
    ovaDestroyArray(val);
    state.SetItemsProcessed(state.iterations() * kScattered);
}
BENCHMARK(BM_OrxbuslinkScatteredMix4K);

}  // namespace

BENCHMARK_MAIN();
