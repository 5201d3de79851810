// Calls per second of the operations a bench script runs in a loop (reading
// the receive counters, reading GPIO) and of a firmware load, each through
// the transport and the firmware's mailbox on the virtual DUT, on the real
// clock.  Beside them the transport's own block read of as many words as a
// counter read moves, for the cost of the mailbox around it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "brisel.h"
#include "quellink.h"

namespace {

// A sample firmware file for the length of the process.
const std::string& firmwareFile() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string file = std::string(folder != nullptr ? folder : "/tmp") + "/brisel-bench-" +
                           std::to_string(::getpid()) + ".fw";
        std::ofstream(file, std::ios::binary) << "brisel-wifi-firmware 5.2.0.7\nbench image\n";
        std::atexit([] { ::unlink(firmwareFile().c_str()); });
        return file;
    }();
    return path;
}

// Connected, firmware loaded and the radio on, for one benchmark.
struct RadioOn {
    RadioOn() {
        ok = brisel_connect(nullptr) == BRISEL_OK && brisel_load_firmware(firmwareFile().c_str()) == BRISEL_OK &&
             brisel_init_radio(nullptr) == BRISEL_OK;
    }
    ~RadioOn() { brisel_disconnect(nullptr); }
    bool ok = false;
};

void BM_RxRead(benchmark::State& state) {
    RadioOn radio;
    brisel_rx_params params{};
    params.channel = 6;
    if (!radio.ok || brisel_rx_start(&params) != BRISEL_OK) state.SkipWithError(brisel_get_last_error());
    brisel_rx_counters counters{};
    for (auto _ : state) {
        if (brisel_rx_read(&counters) != BRISEL_OK) state.SkipWithError(brisel_get_last_error());
        benchmark::DoNotOptimize(counters);
    }
}
BENCHMARK(BM_RxRead)->UseRealTime();

void BM_GpioGet(benchmark::State& state) {
    RadioOn radio;
    if (!radio.ok) state.SkipWithError(brisel_get_last_error());
    for (auto _ : state) {
        brisel_gpio_levels levels{};
        if (brisel_gpio_get(&levels) != BRISEL_OK) state.SkipWithError(brisel_get_last_error());
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(BM_GpioGet)->UseRealTime();

void BM_TransportBlockReadOfACounterRecord(benchmark::State& state) {
    RadioOn radio;
    uint16_t words[sizeof(brisel_rx_counters) / 2];
    for (auto _ : state) {
        if (quell_read_block(0x4000, sizeof words / 2, words) != 0) state.SkipWithError("block read failed");
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_TransportBlockReadOfACounterRecord)->UseRealTime();

void BM_LoadFirmware(benchmark::State& state) {
    if (brisel_connect(nullptr) != BRISEL_OK) state.SkipWithError(brisel_get_last_error());
    for (auto _ : state) {
        if (brisel_load_firmware(firmwareFile().c_str()) != BRISEL_OK) state.SkipWithError(brisel_get_last_error());
    }
    brisel_disconnect(nullptr);
}
BENCHMARK(BM_LoadFirmware)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
