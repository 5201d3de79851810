// Time of vormak_load_firmware for a whole image on the virtual DUT: reset,
// register initialisation, verified block writes, program counters, start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quellink.h"
#include "vdut/boot.h"
#include "vdut/dut.h"
#include "vormak/download.h"
#include "vormak/vormak.h"
#include "xbvwriter/image_writer.h"

namespace {

bool fileExists(const char* path) {
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::fclose(file);
        return true;
    }
    return false;
}

std::vector<uint16_t> code(uint16_t processor, size_t words) {
    const auto descriptor = vdut::makeBootDescriptor(processor);
    std::vector<uint16_t> out(descriptor.begin(), descriptor.end());
    for (size_t i = out.size(); i < words; ++i) out.push_back(static_cast<uint16_t>(i * 2654435761u >> 7));
    return out;
}

// An image laid out like the sample: code for both processors at byte 36,
// a look-up table in data memory (keys 1, 2 and 9), a build id.
std::string standInImage(size_t codeWords) {
    using namespace xbvwriter;
    const auto table = lookupTableWords({{1, 17, 36}, {2, 33, 36}, {9, 16, 0x400}});
    const Chunk image = xbvwriter::image(
        {verf(1), firmwareList({fwdl(17, 36, code(1, codeWords)), fwdl(33, 36, code(2, codeWords)),
                                fwdl(16, 0x200, table), sltp(16, 0x200), infoList({text("IBIS", "bench stand-in")})})});
    std::string error;
    if (!writeFile(STAND_IN_IMAGE_PATH, serialize(image), error)) return {};
    return STAND_IN_IMAGE_PATH;
}

void runDownload(benchmark::State& state, const std::string& path, const char* label) {
    if (path.empty()) {
        state.SkipWithError("no image");
        return;
    }
    quell_close();
    vdut::dut().resetForTest();
    vdut::installBootRom(vdut::dut());
    vormak_disconnect();
    if (vormak_connect("SPITRANS=SIM") != 0) state.SkipWithError("connect failed");
    for (auto _ : state) {
        if (vormak_load_firmware(path.c_str()) != 0) {
            state.SkipWithError(vormak_get_last_error());
            break;
        }
    }
    state.SetLabel(label);
    vormak_disconnect();
    quell_close();
    vdut::dut().resetForTest();
}

void BM_DownloadSampleImage(benchmark::State& state) {
    runDownload(state, fileExists(SAMPLE_IMAGE_PATH) ? SAMPLE_IMAGE_PATH : "", SAMPLE_IMAGE_PATH);
}
BENCHMARK(BM_DownloadSampleImage)->Unit(benchmark::kMillisecond);

// Code words per processor: the cost grows with the words written and verified.
void BM_DownloadStandIn(benchmark::State& state) {
    const size_t words = static_cast<size_t>(state.range(0));
    runDownload(state, standInImage(words), "stand-in image");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * words));
}
BENCHMARK(BM_DownloadStandIn)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
