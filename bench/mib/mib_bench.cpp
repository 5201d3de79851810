// Times the MIB files end to end through real files: definitions load,
// values load by name, and save, for N = 1,000 and 10,000 entries.
// Compare the per-size times: linear growth is a factor of about 10.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mib/mib_api.h"

namespace {

namespace fs = std::filesystem;

// One scratch folder per size with the definitions and values files.
struct Files {
    fs::path dir;
    std::string defs;
    std::string values;
    std::string saved;
};

// Definitions in ascending id order, as people write them and as the writer
// saves values, every third a string, integers with named values; one values
// line per definition, by name.
Files makeFiles(int count) {
    Files files;
    files.dir = fs::temp_directory_path() / ("vormak_mib_bench_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(count));
    fs::create_directories(files.dir);
    files.defs = (files.dir / "defs.mib").string();
    files.values = (files.dir / "values.txt").string();
    files.saved = (files.dir / "saved.txt").string();

    std::ofstream defs(files.defs, std::ios::binary);
    std::ofstream values(files.values, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        const std::string name = "mib_entry_" + std::to_string(i);
        const bool isString = i % 3 == 0;
        defs << "Name: " << name << "\nMIBID: " << (i * 5 + 1) << "\nType: " << (isString ? "string" : "integer")
             << "\nLabel: entry " << i << "\n";
        if (!isString) defs << "NamedValues: off 0 on 1 auto 2\n";
        defs << ".\n\n";
        if (isString) {
            values << name << " ::= 0x00112233445566778899aabbccddeeff\n";
        } else {
            values << name << " ::= " << (i % 2 == 0 ? "auto" : std::to_string(i * 7)) << "\n";
        }
    }
    return files;
}

const Files& filesFor(int count) {
    static const Files small = makeFiles(1000);
    static const Files large = makeFiles(10000);
    return count == 1000 ? small : large;
}

void BM_LoadDefinitions(benchmark::State& state) {
    const Files& files = filesFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vormak::MibDatabase db;
        benchmark::DoNotOptimize(db.defs.load(files.defs.c_str()));
    }
    state.SetComplexityN(state.range(0));
}

void BM_LoadNamedValues(benchmark::State& state) {
    const Files& files = filesFor(static_cast<int>(state.range(0)));
    vormak::MibDatabase db;
    db.defs.load(files.defs.c_str());
    for (auto _ : state) {
        db.values.clearAll();
        db.values.load(files.values.c_str());
    }
    if (db.values.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("values missing");
    state.SetComplexityN(state.range(0));
}

void BM_SaveValues(benchmark::State& state) {
    const Files& files = filesFor(static_cast<int>(state.range(0)));
    vormak::MibDatabase db;
    db.defs.load(files.defs.c_str());
    db.values.load(files.values.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(db.values.save(files.saved.c_str()));
    state.SetComplexityN(state.range(0));
}

// The whole sequence the bench asks for: definitions, named values, save.
void BM_LoadDefinitionsValuesAndSave(benchmark::State& state) {
    const Files& files = filesFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vormak::MibDatabase db;
        db.defs.load(files.defs.c_str());
        db.values.load(files.values.c_str());
        benchmark::DoNotOptimize(db.values.save(files.saved.c_str()));
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LoadDefinitions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LoadNamedValues)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveValues)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LoadDefinitionsValuesAndSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    for (const int count : {1000, 10000}) fs::remove_all(filesFor(count).dir, ignored);
    return 0;
}
