// Holds the transport lock (quell_lock) for one scope, released on every
// path out: for the libraries that keep other users of the transport from
// interleaving with one exchange with the chip.  A C++ helper over the C API,
// for this tree's libraries only (not installed).
#pragma once

#include "quellink.h"

namespace quellink_client {

class TransportLock {
public:
    TransportLock() : taken_(quell_lock(-1) != 0) {}
    ~TransportLock() {
        if (taken_) quell_unlock();
    }
    TransportLock(const TransportLock&) = delete;
    TransportLock& operator=(const TransportLock&) = delete;

private:
    bool taken_;
};

}  // namespace quellink_client
