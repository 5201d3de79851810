/*
 * Builds a recursive lock from an owner and a depth, both guarded by a mutex that is never kept
 * between calls. Depth 0 means free: lock waits for it on released_, and the unlock that reaches
 * it wakes one waiter.
 */
#include "transport_lock.h"

#include <chrono>

namespace quellink {

bool TransportLock::lock(int timeoutMs) {
    std::unique_lock guard(mutex_);
    const auto self = std::this_thread::get_id();
    // Comes before the wait, since a holder waiting for depth 0 would block itself.
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return true;
    }
    const auto free = [this] { return depth_ == 0; };
    if (timeoutMs < 0)
        released_.wait(guard, free);
    else if (!released_.wait_for(guard, std::chrono::milliseconds(timeoutMs), free))
        return false;
    owner_ = self;
    depth_ = 1;
    return true;
}

bool TransportLock::unlock() {
    std::lock_guard guard(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
        owner_ = {};
        released_.notify_one();
    }
    return true;
}

bool TransportLock::heldByCaller() const {
    std::lock_guard guard(mutex_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

} // namespace quellink
