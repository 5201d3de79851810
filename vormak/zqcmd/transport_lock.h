// Holds the transport lock for one scope, released on every path out.
#pragma once

#include "quellink.h"

namespace vormak {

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

}  // namespace vormak
