// Get and set exchanges per second against the virtual DUT's firmware model,
// which answers every doorbell at once: an exchange must then never sleep.
// The "sleeps" counter shows how often the command transport slept.
#include <benchmark/benchmark.h>

#include <ctime>

#include "quellink.h"
#include "timing/clock.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"
#include "vormak/library.h"
#include "vormak/test_seams.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

namespace {

// The real monotonic clock, counting the sleeps asked of it.
class CountingClock : public benchkit::ClockSource {
public:
    benchkit::ClockTime now() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
        return {ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec)};
    }
    // Splits the time because nanosleep accepts at most 999 999 999 ns in the second field: 2500
    // ms becomes 2 s and 500 000 000 ns. The sleep is real, so it lengthens the measured wall time
    // as well as the count.
    void sleepMs(uint32_t ms) override {
        ++sleeps;
        timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
        nanosleep(&wait, nullptr);
    }
    uint64_t sleeps = 0;
};

struct Session {
    // Brings the device to a known state and opens the command channel. The clock is installed
    // first, so sleeps during connecting are counted too, and the firmware model is started before
    // the connect that relies on it.
    explicit Session(CountingClock& clock) : installed(clock) {
        vormak_disconnect();
        quell_close();
        vdut::dut().resetForTest();
        firmware = vdut::startUwbFirmware(vdut::dut());
        // The second call runs only if the first succeeded, since it goes through the library's
        // connection pointer.
        ok = vormak_connect("SPITRANS=SIM") == 0 && connection().openFromSlut() == vormak::kZqcmdOk;
        // Gives id 1000 the four octets that BM_Get reads back.
        firmware->setMibValue(1000, {1, 2, 3, 4});
    }
    ~Session() {
        vormak_disconnect();
        quell_close();
        vdut::dut().resetForTest();
    }
    // Dereferences the library's pointer without a check, so use it only after a successful
    // connect.
    static vormak::zqcmd_spi& connection() { return *vormak::library().connection; }

    // Declared first so that it is destroyed last: the disconnect in the destructor still runs
    // with the counting clock. The clock itself must outlive the session, hence the declaration
    // order in the benchmarks.
    vormak::ScopedLibraryClock installed;
    std::shared_ptr<vdut::UwbFirmware> firmware;
    bool ok = false;
};

void BM_Get(benchmark::State& state) {
    CountingClock clock;
    Session session(clock);
    if (!session.ok) {
        state.SkipWithError("no command channel on the virtual DUT");
        return;
    }
    for (auto _ : state) {
        uint8_t* octets = nullptr;
        uint16_t count = 0;
        if (Session::connection().get(1000, &octets, &count) != vormak::kZqcmdOk) {
            state.SkipWithError("get failed");
            break;
        }
        benchmark::DoNotOptimize(octets);
        // Each successful get is paired with a release inside the loop, so the timed exchange
        // includes returning the buffer.
        Session::connection().release(octets);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["exchanges/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The count is for the whole session so far, not per iteration.
    state.counters["sleeps"] = static_cast<double>(clock.sleeps);
}

void BM_Set(benchmark::State& state) {
    CountingClock clock;
    Session session(clock);
    if (!session.ok) {
        state.SkipWithError("no command channel on the virtual DUT");
        return;
    }
    // Eight octets are written to the same id on every pass, so after the first set the value
    // stays the same.
    const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        if (Session::connection().set(1000, value, 8) != vormak::kZqcmdOk) {
            state.SkipWithError("set failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["exchanges/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sleeps"] = static_cast<double>(clock.sleeps);
}

// Wall time makes a sleep visible in the exchange rate; CPU time would hide it.
BENCHMARK(BM_Get)->UseRealTime();
BENCHMARK(BM_Set)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
