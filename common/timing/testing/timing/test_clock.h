// A manual clock for tests: sleeping advances it instead of waiting, so a
// 5 x 5000 ms time-out runs in a few milliseconds of real time.
#pragma once

#include <cstdint>

#include "timing/clock.h"

namespace benchkit {

class TestClock : public ClockSource {
public:
    explicit TestClock(ClockTime start = {1000, 0}) : now_(start) {}

    ClockTime now() override;
    void sleepMs(uint32_t ms) override;

    void set(ClockTime time) { now_ = time; }
    void advanceNs(uint64_t ns);
    void advanceMs(uint64_t ms) { advanceNs(ms * 1'000'000); }
    // Every reading advances the clock by this much after it is taken, for
    // loops that poll the time without sleeping.
    void setAdvancePerReadNs(uint64_t ns) { advancePerReadNs_ = ns; }

    uint64_t sleepCalls() const { return sleepCalls_; }
    uint64_t sleptMs() const { return sleptMs_; }
    void resetCounts() { sleepCalls_ = 0; sleptMs_ = 0; }

private:
    ClockTime now_;
    uint64_t advancePerReadNs_ = 0;
    uint64_t sleepCalls_ = 0;
    uint64_t sleptMs_ = 0;
};

// Installs a clock for the lifetime of the scope and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(ClockSource& source) : previous_(installClockSource(&source)) {}
    ~ScopedClock() { installClockSource(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    ClockSource* previous_;
};

}  // namespace benchkit
