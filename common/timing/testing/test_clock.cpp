/*
 * Moves the test time forward on sleeps, explicit advances and, if set, after each reading, which
 * still returns the time before that step.
 */
#include "timing/test_clock.h"

namespace benchkit {

ClockTime TestClock::now() {
    const ClockTime reading = now_;
    if (advancePerReadNs_ != 0) advanceNs(advancePerReadNs_);
    return reading;
}

void TestClock::sleepMs(uint32_t ms) {
    ++sleepCalls_;
    sleptMs_ += ms;
    advanceMs(ms);
}

void TestClock::advanceNs(uint64_t ns) {
    // 900'000'000 plus 200'000'000 carries one second and leaves 100'000'000.
    const uint64_t total = now_.nanoseconds + ns;
    now_.seconds += static_cast<int64_t>(total / 1'000'000'000);
    now_.nanoseconds = static_cast<uint32_t>(total % 1'000'000'000);
}

}  // namespace benchkit
