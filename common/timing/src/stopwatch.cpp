/*
 * Implements the counted handle and its time arithmetic. Each non-empty handle accounts for one in
 * the shared refCount, and release() deletes the start time when the last one goes. The count is a
 * plain int, so handles that share a start time need outside locking if used from several threads.
 */
#include "timing/stopwatch.h"

#include <utility>

namespace benchkit {

uint32_t elapsedMsBetween(ClockTime start, ClockTime now) {
    const int64_t wholeMs = (now.seconds - start.seconds) * 1000;
    // Signed difference so that a smaller nanosecond part subtracts: start at
    // 1.9 s and now at 2.1 s give 1000 + (-800) = 200.
    const int64_t partMs = (static_cast<int64_t>(now.nanoseconds) - static_cast<int64_t>(start.nanoseconds)) / 1'000'000;
    // The cast keeps the low 32 bits, so a sum of -2 becomes 0xFFFFFFFE and long times wrap after
    // about 49.7 days.
    return static_cast<uint32_t>(wholeMs + partMs);
}

StopWatch::StopWatch(const StopWatch& other) { adopt(other.impl_); }

StopWatch& StopWatch::operator=(const StopWatch& other) {
    if (this != &other) {
        Impl* keep = other.impl_;
        if (keep != nullptr) ++keep->refCount;  // before release: other may share our Impl
        release();
        impl_ = keep;
    }
    return *this;
}

// The reference changes hands, so the count stays as it is.
StopWatch::StopWatch(StopWatch&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}

StopWatch& StopWatch::operator=(StopWatch&& other) noexcept {
    if (this != &other) {
        release();
        impl_ = std::exchange(other.impl_, nullptr);
    }
    return *this;
}

StopWatch::~StopWatch() { release(); }

void StopWatch::start() {
    release();
    adopt(new Impl(clockNow()));
}

uint32_t StopWatch::elapsedMs() const {
    if (impl_ == nullptr) return 0;
    return elapsedMsBetween(impl_->startTime, clockNow());
}

void StopWatch::release() {
    if (impl_ == nullptr) return;
    if (--impl_->refCount == 0) delete impl_;
    impl_ = nullptr;
}

void StopWatch::adopt(Impl* impl) {
    impl_ = impl;
    if (impl_ != nullptr) ++impl_->refCount;
}

}  // namespace benchkit
