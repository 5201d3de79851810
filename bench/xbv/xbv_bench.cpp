// Parse time of a 4 MiB XBV image against a plain read of the same file into
// memory.  The run ends with the ratio (target: parsing costs at most 3x the
// read, since the reader reads the file whole and then walks it once).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "vormak/xbv.h"
#include "xbvwriter/image_writer.h"

namespace {

// Builds one large image file, times a raw read and a full parse of it, and prints how many times
// slower the parse is. Both benchmarks get the file through imagePath, which writes it on the
// first call and returns the same path afterwards. RatioReporter collects their times while the
// usual table is printed, and main divides them once all runs are over and then deletes the file.
constexpr std::uint32_t kBlocks = 256;
constexpr std::uint32_t kWordsPerBlock = 8192;  // 256 blocks x 16 KiB = 4 MiB of words

const std::string& imagePath() {
    // The static initialiser runs once, so the image is written a single time. Both benchmarks
    // call this before their loops, which keeps the writing out of the measured time.
    static const std::string path = [] {
        std::vector<xbvwriter::Chunk> firmware;
        firmware.push_back(xbvwriter::infoList({xbvwriter::text("IBIS", "bench image")}));
        std::vector<std::uint16_t> words(kWordsPerBlock);
        for (std::uint32_t block = 0; block < kBlocks; ++block) {
            // The block number shifts the pattern so that blocks differ: block 1 starts at 31. The
            // largest value is 255 * 31 + 8191 = 16096, so the cast loses nothing.
            for (std::uint32_t i = 0; i < kWordsPerBlock; ++i) words[i] = static_cast<std::uint16_t>(block * 31 + i);
            // Even blocks use 17 and odd ones 33, and each pair shares an address: blocks 0 and 1
            // are at 0, blocks 2 and 3 at 16384.
            firmware.push_back(xbvwriter::fwdl(block % 2 ? 33 : 17, (block / 2) * 2 * kWordsPerBlock, words));
        }
        const std::string file = "/tmp/xbv_bench_4mib.xbv";
        std::string error;
        if (!xbvwriter::writeFile(file, xbvwriter::serialize(xbvwriter::image({xbvwriter::verf(1),
                                                                                xbvwriter::firmwareList(std::move(firmware))})),
                                  error)) {
            std::cerr << error << '\n';
            std::exit(1);
        }
        return file;
    }();
    return path;
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = imagePath();
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        // The vector is allocated and zero-filled in each iteration, so the baseline includes the
        // cost of a fresh buffer.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
        std::rewind(file);
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Counts only the 4 194 304 bytes of block words, not the headers around them. BM_ParseImage
    // uses the same figure, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kBlocks * kWordsPerBlock);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);

void BM_ParseImage(benchmark::State& state) {
    const std::string& path = imagePath();
    for (auto _ : state) {
        // The object is made and destroyed inside the loop, so releasing the parsed image is part
        // of the measured time.
        vormak::XbvFile image(path.c_str());
        if (image.status() != vormak::kXbvOk) state.SkipWithError(image.message());
        benchmark::DoNotOptimize(image.root());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kBlocks * kWordsPerBlock);
}
BENCHMARK(BM_ParseImage)->Unit(benchmark::kMicrosecond);

// Remembers each benchmark's time per iteration so that the ratio can be
// printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as mean and median are left out. With repetitions, each run
            // overwrites the one before, so the last repetition supplies the ratio.
            if (run.run_type == Run::RT_Iteration) times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Passing a reporter is why this program has its own main instead of BENCHMARK_MAIN.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto read = reporter.times.find("BM_PlainRead");
    const auto parse = reporter.times.find("BM_ParseImage");
    // A command-line filter may leave out either benchmark; then no ratio is printed. Both are
    // registered in microseconds, so the units cancel in the division.
    if (read != reporter.times.end() && parse != reporter.times.end() && read->second > 0) {
        std::cout << "parse / plain read of the 4 MiB image: " << parse->second / read->second << "x (target <= 3x)\n";
    }
    // This must follow all runs, since they read the file.
    std::remove(imagePath().c_str());
    benchmark::Shutdown();
    return 0;
}
