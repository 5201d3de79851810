// Time of vormak_flash_firmware for a 1 MiB flash image on the virtual DUT
// (16 erases, 16384 program commands), and set commands per second through
// the same command channel as the baseline.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quellink.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"
#include "vormak/flash.h"
#include "vormak/library.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"
#include "xbvwriter/image_writer.h"

namespace {

const std::filesystem::path kFolder = std::filesystem::temp_directory_path() / "benchkit_flash_bench";

// A running firmware and a connection with its command channel set up.
bool startDut() {
    quell_close();
    vormak_disconnect();
    vdut::dut().resetForTest();
    vdut::startUwbFirmware(vdut::dut());
    return vormak_connect("SPITRANS=SIM") == 0 && vormak::library().connection->openFromSlut() == vormak::kZqcmdOk;
}

void stopDut() {
    vormak_disconnect();
    quell_close();
    vdut::dut().resetForTest();
}

// One program block making a flash image of `octets` octets (even, at least 24).
std::string imageOf(size_t octets) {
    std::vector<uint16_t> words((octets - 24) / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 2654435761u >> 9);
    const std::string path = (kFolder / "flash_bench.xbv").string();
    std::string error;
    const auto image = xbvwriter::image({xbvwriter::verf(1), xbvwriter::firmwareList({xbvwriter::fwdl(17, 0, words)})});
    return xbvwriter::writeFile(path, xbvwriter::serialize(image), error) ? path : std::string();
}

void BM_FlashOneMiB(benchmark::State& state) {
    std::filesystem::create_directories(kFolder);
    std::filesystem::current_path(kFolder);  // flashImage.bin goes here
    const std::string path = imageOf(1 << 20);
    if (path.empty() || !startDut()) {
        state.SkipWithError("no image or no running DUT");
        return;
    }
    for (auto _ : state) {
        if (vormak_flash_firmware(path.c_str()) != 0) {
            state.SkipWithError(vormak_get_last_error());
            break;
        }
    }
    // 16 erases and 16384 pieces per image.
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (16 + 16384), benchmark::Counter::kIsRate);
    stopDut();
}
BENCHMARK(BM_FlashOneMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: one register set command per iteration through the same channel.
void BM_SetCommandExchange(benchmark::State& state) {
    if (!startDut()) {
        state.SkipWithError("no running DUT");
        return;
    }
    const vormak_register record{0x0101, 0xBEEF, 0x1234};
    for (auto _ : state) {
        if (vormak_register_set(&record) != 0) {
            state.SkipWithError(vormak_get_last_error());
            break;
        }
    }
    state.counters["commands/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    stopDut();
}
BENCHMARK(BM_SetCommandExchange)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
