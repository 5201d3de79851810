// Accesses per second through the transport library's SIM back end.
#include "quellink.h"
#include "vdut/dut.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures single calls of the transport library against the virtual DUT: word read, verified
// write, verified block read, program memory block write and the lock pair. The access benchmarks
// each hold an OpenTransport for their whole run, which resets the device, replaces any open
// connection and closes its own on return. The lock benchmark works without it and opens nothing
// itself.
struct OpenTransport {
    OpenTransport() {
        vdut::dut().resetForTest();
        quell_close();
        ok = quell_open(nullptr, 1, -1) != 0;
    }
    ~OpenTransport() { quell_close(); }
    bool ok;
};

void BM_Read(benchmark::State& state) {
    OpenTransport transport;
    uint16_t word = 0;
    for (auto _ : state) {
        if (quell_read(0x1000, &word) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(word);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Read);

void BM_WriteVerify(benchmark::State& state) {
    OpenTransport transport;
    uint16_t value = 0;
    // Incrementing first makes each written word differ from the one before, so the read-back
    // cannot match a stale value. After 65535 the counter wraps to 0.
    for (auto _ : state)
        if (quell_write_verify(0x1000, ++value) != 0) state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteVerify);

void BM_ReadBlockVerify(benchmark::State& state) {
    OpenTransport transport;
    // The block length comes from the registered argument, 64 or 256 words. The same argument
    // scales the item count, so the rate is in words, not calls.
    std::vector<uint16_t> words(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        if (quell_read_block_verify(0x2000, static_cast<uint16_t>(words.size()), words.data()) != 0)
            state.SkipWithError("read failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadBlockVerify)->Arg(64)->Arg(256);

// A firmware download block: 256 words into program memory.
void BM_WritegpBlockVerify(benchmark::State& state) {
    OpenTransport transport;
    std::vector<uint16_t> words(static_cast<size_t>(state.range(0)), 0x5A5A);
    for (auto _ : state)
        if (quell_writegp_block_verify(GenericPointer{17, 0x80}, static_cast<uint32_t>(words.size()), words.data()) != 0)
            state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WritegpBlockVerify)->Arg(256);

void BM_LockUnlock(benchmark::State& state) {
    for (auto _ : state) {
        // Here a zero return means the lock was not taken, unlike the access calls above, where
        // zero is success.
        if (!quell_lock(-1)) state.SkipWithError("lock not taken");
        quell_unlock();
    }
}
BENCHMARK(BM_LockUnlock);

} // namespace

BENCHMARK_MAIN();
