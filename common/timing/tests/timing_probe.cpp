// A stand-in for a toolkit library that carries its own copy of the timing
// classes (as vormak and romlet do).  Its C exports let a test read and
// replace the clock inside this one library.
#include <cstdint>
#include <memory>

#include "timing/clock.h"
#include "timing/test_clock.h"

#define TIMING_PROBE_API extern "C" __attribute__((visibility("default")))

namespace {
std::unique_ptr<benchkit::TestClock> frozen;
}

// Seconds of the clock this library reads.
TIMING_PROBE_API int64_t timing_probe_now_seconds(void) { return benchkit::clockNow().seconds; }

// Installs a test clock standing at `seconds` in this library only.
TIMING_PROBE_API void timing_probe_freeze(int64_t seconds) {
    frozen = std::make_unique<benchkit::TestClock>(benchkit::ClockTime{seconds, 0});
    benchkit::installClockSource(frozen.get());
}

// Back to the real clock.
TIMING_PROBE_API void timing_probe_release(void) {
    benchkit::installClockSource(nullptr);
    frozen.reset();
}
