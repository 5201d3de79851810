// The clock behind the timing classes, and the seam that lets tests replace it.
//
// Production code reads the monotonic clock (CLOCK_MONOTONIC_RAW), shifted once
// by a wall-clock offset so that readings look like wall-clock time, and sleeps
// with nanosleep.  A test installs a ClockSource (usually a TestClock) so that
// time-outs of seconds run in microseconds without real waiting.
#pragma once

#include <cstdint>

namespace benchkit {

// A point in time: whole seconds and nanoseconds (0..999 999 999).
struct ClockTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

// Where the timing classes take the time and how they sleep.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual ClockTime now() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
};

// Reads the installed clock (the real one unless a test replaced it).
ClockTime clockNow();
// The same reading in nanoseconds.
int64_t clockNowNs();

// Suspends the calling thread for ms milliseconds (on a test clock: advances it).
void sleepMs(uint32_t ms);

// Installs a clock for the whole process; nullptr restores the real clock.
// Returns the clock that was installed before.  Not thread-safe: tests install
// clocks before they start the code under test.
ClockSource* installClockSource(ClockSource* source);

// Converts a tick count of a counter running at `frequency` ticks per second
// into seconds and nanoseconds, without overflow for any 64-bit tick count.
ClockTime ticksToClockTime(uint64_t ticks, uint64_t frequency);

// The clock set-up: the offset that turns counter ticks into wall-clock
// ticks, from one simultaneous reading of the wall clock and the counter.
// offset = wallSeconds * f + wallMs * f / 1000 - counter.
int64_t wallClockOffset(int64_t wallSeconds, int64_t wallMs, uint64_t counter, uint64_t frequency);

}  // namespace benchkit
