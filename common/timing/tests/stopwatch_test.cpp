/*
 * Checks elapsed-time arithmetic, reference counting and clock conversion against values worked
 * out by hand. Most stopwatch tests install a TestClock first, so time moves only when the test
 * says so and the expected milliseconds are exact. The last test reads the real clock and can
 * therefore check only bounds and order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "timing/clock.h"
#include "timing/stopwatch.h"
#include "timing/test_clock.h"

namespace benchkit {
namespace {

struct ElapsedCase {
    ClockTime start;
    ClockTime now;
    uint32_t expectedMs;
};

TEST(ElapsedMs, FollowsTheSecondsAndNanosecondsRule) {
    // In the fifth case the nanosecond parts differ by -2'000'000, so the sum is -2 ms and reads
    // as 2^32 - 2. In the last, 4'294'967 * 1000 + 296 is exactly 2^32.
    const ElapsedCase cases[] = {
        {{1, 900'000'000}, {2, 100'000'000}, 200},          // across a second boundary
        {{5, 0}, {5, 999'999'999}, 999},                    // truncated, not rounded
        {{7, 250'000'000}, {10, 250'000'000}, 3000},        // whole seconds
        {{3, 500'000}, {3, 100'000}, 0},                    // -0.4 ms truncates toward zero
        {{3, 2'500'000}, {3, 500'000}, 0xFFFFFFFEu},        // clock stepped back: unsigned sum
        {{0, 0}, {4'294'967, 296'000'000}, 0},              // 2^32 ms wraps to 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elapsedMsBetween(c.start, c.now), c.expectedMs)
            << c.start.seconds << "." << c.start.nanoseconds << " -> " << c.now.seconds << "." << c.now.nanoseconds;
    }
}

TEST(StopWatch, MeasuresOnTheTestClockAcrossASecondBoundary) {
    TestClock clock({1, 900'000'000});
    // Declared after the clock so that it is destroyed first: the previous source is back before
    // the TestClock goes away.
    ScopedClock installed(clock);
    StopWatch watch;
    EXPECT_EQ(watch.elapsedMs(), 0u) << "a handle without a start time";
    watch.start();
    clock.set({2, 100'000'000});
    EXPECT_EQ(watch.elapsedMs(), 200u);
}

TEST(StopWatch, CopiesShareOneCountedStartTime) {
    TestClock clock;
    ScopedClock installed(clock);
    StopWatch first;
    first.start();
    ASSERT_NE(first.impl(), nullptr);
    EXPECT_EQ(first.impl()->refCount, 1);
    {
        StopWatch copy = first;
        EXPECT_EQ(copy.impl(), first.impl());
        EXPECT_EQ(first.impl()->refCount, 2);
        StopWatch assigned;
        assigned = copy;
        EXPECT_EQ(first.impl()->refCount, 3);
        // Through the reference, source and target are one object, so the assignment must do
        // nothing.
        const StopWatch& same = assigned;
        assigned = same;  // self-assignment keeps the count
        EXPECT_EQ(first.impl()->refCount, 3);
        copy.release();
        EXPECT_FALSE(copy.running());
        EXPECT_EQ(first.impl()->refCount, 2);
    }
    // Leaving the block destroyed `assigned`, and the already released `copy` did not count down a
    // second time.
    EXPECT_EQ(first.impl()->refCount, 1);

    // start() on a shared handle takes a new time and leaves the other alone.
    StopWatch other = first;
    // `first` started at 0 ms and `other` restarts at 40 ms, so at 50 ms they read 50 and 10.
    clock.advanceMs(40);
    other.start();
    EXPECT_NE(other.impl(), first.impl());
    EXPECT_EQ(first.impl()->refCount, 1);
    clock.advanceMs(10);
    EXPECT_EQ(first.elapsedMs(), 50u);
    EXPECT_EQ(other.elapsedMs(), 10u);

    // The move takes over the start time with its reference and leaves `other` empty.
    StopWatch moved = std::move(other);
    EXPECT_FALSE(other.running());
    EXPECT_EQ(moved.elapsedMs(), 10u);
}

TEST(TestClock, SleepingAdvancesItSoLongTimeOutsRunAtOnce) {
    TestClock clock;
    ScopedClock installed(clock);
    StopWatch watch;
    watch.start();
    while (watch.elapsedMs() < 25'000) sleepMs(1);
    // Reading this clock does not advance it, so each 1 ms sleep adds exactly one millisecond and
    // the loop needs 25'000 of them.
    EXPECT_EQ(clock.sleepCalls(), 25'000u);
    EXPECT_EQ(clock.sleptMs(), 25'000u);
    EXPECT_EQ(watch.elapsedMs(), 25'000u);
}

TEST(TestClock, CanAdvanceOnEveryReadingForLoopsThatDoNotSleep) {
    TestClock clock;
    ScopedClock installed(clock);
    clock.setAdvancePerReadNs(1'000'000);
    StopWatch watch;
    watch.start();
    int reads = 0;
    while (watch.elapsedMs() < 1000) ++reads;
    // start() takes the first reading and moves the clock on by 1 ms, so the first elapsedMs()
    // gives 1 and the 1000th gives 1000. That last call ends the loop without being counted.
    EXPECT_EQ(reads, 999);
    EXPECT_EQ(clock.sleepCalls(), 0u);
}

TEST(ClockSetUp, TicksConvertWithoutOverflow) {
    struct Case {
        uint64_t ticks;
        uint64_t frequency;
        ClockTime expected;
    };
    // The last case has a remainder half a tick short of half a second, about 0.49999986 s, and
    // the digits beyond the nanosecond are cut off, not rounded.
    const Case cases[] = {
        {2'500'000'000ull, 1'000'000'000ull, {2, 500'000'000}},
        {UINT64_MAX, 1'000'000'000ull, {18'446'744'073, 709'551'615}},
        // A fast counter whose remainder times 10^9 exceeds 64 bits.
        {UINT64_MAX, 10'000'000'000'000ull, {1'844'674, 407'370'955}},
        {3'579'545ull * 7 + 1'789'772ull, 3'579'545ull, {7, 499'999'860}},
    };
    for (const auto& c : cases) {
        const ClockTime got = ticksToClockTime(c.ticks, c.frequency);
        EXPECT_EQ(got.seconds, c.expected.seconds) << c.ticks << " @ " << c.frequency;
        EXPECT_EQ(got.nanoseconds, c.expected.nanoseconds) << c.ticks << " @ " << c.frequency;
    }
}

TEST(ClockSetUp, OffsetMakesTheCounterReadAsWallClockTime) {
    const uint64_t frequency = 1000;
    const uint64_t counterAtSetUp = 123'456;
    // The offset is 1'700'000'000 * 1000 + 250 - 123'456 ticks. Adding the counter back gives
    // 1'700'000'000'250 ticks, which is 250 ms past the second.
    const int64_t offset = wallClockOffset(1'700'000'000, 250, counterAtSetUp, frequency);
    const ClockTime atSetUp = ticksToClockTime(counterAtSetUp + static_cast<uint64_t>(offset), frequency);
    EXPECT_EQ(atSetUp.seconds, 1'700'000'000);
    EXPECT_EQ(atSetUp.nanoseconds, 250'000'000u);
    // 1'800 ticks later the total ends in 2'050 ticks, so two seconds and 50 ms.
    const ClockTime later = ticksToClockTime(counterAtSetUp + 1'800 + static_cast<uint64_t>(offset), frequency);
    EXPECT_EQ(later.seconds, 1'700'000'002);
    EXPECT_EQ(later.nanoseconds, 50'000'000u);
}

TEST(ClockSetUp, RealClockReadsCloseToWallClockAndNeverGoesBack) {
    const ClockTime first = clockNow();
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const ClockTime second = clockNow();
    // A second boundary may fall between the two readings, so whole seconds that differ by one are
    // accepted.
    EXPECT_LT(std::llabs(first.seconds - static_cast<int64_t>(wall.tv_sec)), 2);
    EXPECT_LT(first.nanoseconds, 1'000'000'000u);
    EXPECT_TRUE(second.seconds > first.seconds ||
                (second.seconds == first.seconds && second.nanoseconds >= first.nanoseconds));
}

}  // namespace
}  // namespace benchkit
