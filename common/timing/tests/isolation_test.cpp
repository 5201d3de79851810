// Two libraries that embed the timing classes, loaded into one process: a
// test clock installed in one (or in the test program) reaches neither the
// other nor the toolkit's own libraries.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "timing/clock.h"
#include "timing/test_clock.h"

namespace {

// Any real clock reading lies far beyond these test times.
constexpr int64_t kFrozenA = 1000;
constexpr int64_t kFrozenTest = 2000;

struct Probe {
    explicit Probe(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle == nullptr) return;
        now = reinterpret_cast<int64_t (*)()>(dlsym(handle, "timing_probe_now_seconds"));
        freeze = reinterpret_cast<void (*)(int64_t)>(dlsym(handle, "timing_probe_freeze"));
        release = reinterpret_cast<void (*)()>(dlsym(handle, "timing_probe_release"));
    }
    ~Probe() {
        if (handle != nullptr) dlclose(handle);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    bool ready() const { return now && freeze && release; }

    void* handle;
    int64_t (*now)() = nullptr;
    void (*freeze)(int64_t) = nullptr;
    void (*release)() = nullptr;
};

TEST(TimingIsolation, ATestClockInOneLibraryReachesNoOther) {
    Probe a(PROBE_A);
    Probe b(PROBE_B);
    ASSERT_TRUE(a.ready()) << PROBE_A << ": " << dlerror();
    ASSERT_TRUE(b.ready()) << PROBE_B;

    a.freeze(kFrozenA);
    EXPECT_EQ(a.now(), kFrozenA);
    EXPECT_GT(b.now(), kFrozenTest);
    EXPECT_GT(benchkit::clockNow().seconds, kFrozenTest);

    benchkit::TestClock clock({kFrozenTest, 0});
    {
        benchkit::ScopedClock installed(clock);
        EXPECT_EQ(benchkit::clockNow().seconds, kFrozenTest);
        EXPECT_EQ(a.now(), kFrozenA);
        EXPECT_GT(b.now(), kFrozenTest);
    }
    a.release();
    EXPECT_GT(a.now(), kFrozenTest);
}

#ifdef VORMAK_LIBRARY
// The radio test library carries timing classes too; none of them, and no
// clock seam, can be reached from outside it.
TEST(TimingIsolation, TheRadioLibraryOffersNoClockSeam) {
    void* vormak = dlopen(VORMAK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(vormak, nullptr) << dlerror();
    for (const char* symbol : {"_ZN8benchkit18installClockSourceEPNS_11ClockSourceE", "_ZN8benchkit8clockNowEv",
                               "_ZN6vormak18installLibraryClockEPN8benchkit11ClockSourceE"}) {
        EXPECT_EQ(dlsym(vormak, symbol), nullptr) << symbol;
    }
    EXPECT_NE(dlsym(vormak, "vormak_get_version"), nullptr);
    dlclose(vormak);
}
#endif

}  // namespace
