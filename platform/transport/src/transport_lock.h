// The process-wide transport lock: recursive, owned by one thread at a time.
#ifndef QUELLINK_TRANSPORT_LOCK_H
#define QUELLINK_TRANSPORT_LOCK_H

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quellink {

class TransportLock {
public:
    // timeoutMs < 0 waits for ever, 0 only tries.  True: taken.
    bool lock(int timeoutMs);
    // False when the calling thread does not hold the lock (nothing changes).
    bool unlock();
    bool heldByCaller() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    unsigned depth_ = 0;
};

} // namespace quellink

#endif
