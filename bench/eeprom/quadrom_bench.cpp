// Words per second for a whole 8192-word EEPROM read and write through
// quadrom on the virtual DUT's Wi-Fi chip, on the real clock (each command
// waits at least one 10 ms poll of the processor), beside the transport's own
// block read of as many words.  Rates are per wall-clock second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "quadrom.h"
#include "quellink.h"

namespace {

constexpr int kEepromWords = 8192;

struct WifiTransport {
    WifiTransport() {
        quell_close();
        ok = quell_open("SPITRANS=SIM SIMCORETYPE=3 SIMEEPROMSIZE=8192", 1, -1) != 0;
    }
    ~WifiTransport() { quell_close(); }
    bool ok;
};

void BM_TransportBlockRead8K(benchmark::State& state) {
    WifiTransport transport;
    std::vector<uint16_t> words(kEepromWords);
    for (auto _ : state) {
        if (quell_read_block(0x4000, kEepromWords, words.data()) != 0) state.SkipWithError("block read failed");
        benchmark::DoNotOptimize(words.data());
    }
    state.SetItemsProcessed(state.iterations() * kEepromWords);
}
BENCHMARK(BM_TransportBlockRead8K)->UseRealTime();

void BM_QuadromRead8K(benchmark::State& state) {
    WifiTransport transport;
    quadrom rom;
    std::vector<uint16_t> words(kEepromWords);
    if (!transport.ok || rom.DownloadBoot() != quadrom::no_error) state.SkipWithError("boot download failed");
    for (auto _ : state) {
        if (const quadrom::error e = rom.Read(0, words.data(), kEepromWords); e != quadrom::no_error)
            state.SkipWithError(quadrom::GetErrorText(e));
        benchmark::DoNotOptimize(words.data());
    }
    state.SetItemsProcessed(state.iterations() * kEepromWords);
}
BENCHMARK(BM_QuadromRead8K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuadromWrite8K(benchmark::State& state) {
    WifiTransport transport;
    quadrom rom;
    std::vector<uint16_t> words(kEepromWords);
    for (int i = 0; i < kEepromWords; ++i) words[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i * 7);
    if (!transport.ok || rom.DownloadBoot() != quadrom::no_error) state.SkipWithError("boot download failed");
    for (auto _ : state) {
        if (const quadrom::error e = rom.Write(0, words.data(), kEepromWords); e != quadrom::no_error)
            state.SkipWithError(quadrom::GetErrorText(e));
    }
    state.SetItemsProcessed(state.iterations() * kEepromWords);
}
BENCHMARK(BM_QuadromWrite8K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
