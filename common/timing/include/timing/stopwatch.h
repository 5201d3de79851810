// Reference-counted start times and elapsed milliseconds, used for the
// time-outs of the command transport and of the EEPROM library.
#pragma once

#include <cstdint>

#include "timing/clock.h"

namespace benchkit {

// Base of counted objects: the destructor is its only virtual operation.
class Counter {
public:
    Counter() = default;
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
    virtual ~Counter() = default;

    int refCount = 0;
};

// A handle holding one counted reference to a start time, or none.
// Copies share the start time; the time is freed with its last reference.
class StopWatch {
public:
    class Impl : public Counter {
    public:
        explicit Impl(ClockTime start) : startTime(start) {}
        ClockTime startTime;
    };

    StopWatch() = default;
    StopWatch(const StopWatch& other);
    StopWatch& operator=(const StopWatch& other);
    StopWatch(StopWatch&& other) noexcept;
    StopWatch& operator=(StopWatch&& other) noexcept;
    ~StopWatch();

    // Takes a new start time now, dropping the reference held before.
    void start();
    // Milliseconds since start(): whole seconds * 1000 plus the nanosecond
    // difference / 10^6 (truncated toward zero), as an unsigned 32-bit sum.
    // 0 when the handle holds no start time.
    uint32_t elapsedMs() const;
    // Drops the reference; the handle then holds none.
    void release();

    bool running() const { return impl_ != nullptr; }
    // The shared start time object (for tests of the reference counting).
    const Impl* impl() const { return impl_; }

private:
    void adopt(Impl* impl);
    Impl* impl_ = nullptr;
};

// Elapsed milliseconds between two clock readings (see StopWatch::elapsedMs).
uint32_t elapsedMsBetween(ClockTime start, ClockTime now);

}  // namespace benchkit
