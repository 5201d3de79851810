#include "timing/clock.h"

#include <cerrno>
#include <ctime>
#include <mutex>

namespace benchkit {

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;

// The real clock: CLOCK_MONOTONIC_RAW as a counter of nanoseconds, shifted by a
// wall-clock offset fixed at the first reading.  Without that counter the wall
// clock is read directly, at millisecond resolution.
class SystemClock final : public ClockSource {
public:
    ClockTime now() override {
        std::call_once(setUpOnce_, [this] { setUp(); });
        if (!haveCounter_) return wallClock();
        uint64_t counter = 0;
        readCounter(counter);
        return ticksToClockTime(counter + static_cast<uint64_t>(offset_), kNsPerSecond);
    }

    void sleepMs(uint32_t ms) override {
        timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }

private:
    static bool readCounter(uint64_t& counter) {
        timespec ts{};
        if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) return false;
        counter = static_cast<uint64_t>(ts.tv_sec) * kNsPerSecond + static_cast<uint64_t>(ts.tv_nsec);
        return true;
    }

    static ClockTime wallClock() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        // Milliseconds * 10^6, as a millisecond wall clock gives.
        return {static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec / 1'000'000) * 1'000'000u};
    }

    void setUp() {
        uint64_t counter = 0;
        haveCounter_ = readCounter(counter);
        if (!haveCounter_) return;
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        offset_ = wallClockOffset(wall.tv_sec, wall.tv_nsec / 1'000'000, counter, kNsPerSecond);
    }

    std::once_flag setUpOnce_;
    bool haveCounter_ = false;
    int64_t offset_ = 0;
};

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}

// The clock seam: which source the timing classes read.
ClockSource* installedSource = nullptr;

ClockSource& source() { return installedSource != nullptr ? *installedSource : systemClock(); }

}  // namespace

ClockTime clockNow() { return source().now(); }

int64_t clockNowNs() {
    const ClockTime t = clockNow();
    return t.seconds * 1'000'000'000 + t.nanoseconds;
}

void sleepMs(uint32_t ms) { source().sleepMs(ms); }

ClockSource* installClockSource(ClockSource* replacement) {
    ClockSource* previous = installedSource;
    installedSource = replacement;
    return previous;
}

ClockTime ticksToClockTime(uint64_t ticks, uint64_t frequency) {
    const uint64_t remainder = ticks % frequency;
    // 128-bit product: remainder * 10^9 overflows 64 bits for fast counters.
    const auto ns = static_cast<unsigned __int128>(remainder) * kNsPerSecond / frequency;
    return {static_cast<int64_t>(ticks / frequency), static_cast<uint32_t>(ns)};
}

int64_t wallClockOffset(int64_t wallSeconds, int64_t wallMs, uint64_t counter, uint64_t frequency) {
    const auto f = static_cast<int64_t>(frequency);
    return wallSeconds * f + wallMs * f / 1000 - static_cast<int64_t>(counter);
}

}  // namespace benchkit
