// Test seam of the transport library (not part of the quell_* interface);
// reached by tests that link quellink_internal, never exported.
#ifndef QUELLINK_TESTING_H
#define QUELLINK_TESTING_H

#include "quellink.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quellink::testing {

// Back to the state of a freshly loaded library: transport closed, no
// variables (pending ones included), last error cleared.  The transport lock
// and the virtual DUT are left alone.
void resetForTest();

// Powers the SIM transport's virtual DUT back to its first state (memory,
// registers, faults, counters), for tests that reach it through the
// quell_* API alone.
void resetDeviceForTest();

// Makes quell_get_version report `version` until the next resetForTest.
__attribute__((visibility("default"))) void setVersionForTest(int version);

// The settings text the latest quell_open received: "(null)" for none,
// "(none)" when there was no open since the last resetForTest.
__attribute__((visibility("default"))) std::string lastOpenSettings();

// One item of a quell_sequence run, as the library received it.
struct SequenceItem {
    bool write;
    uint16_t address;
    uint16_t count;
    bool operator==(const SequenceItem&) const = default;
};
// The items of the latest quell_sequence (cleared by resetForTest).
__attribute__((visibility("default"))) std::vector<SequenceItem> lastSequence();

// True: command exchanges run as the chain of single verified accesses,
// whatever the back end offers (until the next resetForTest).
__attribute__((visibility("default"))) void runExchangesAsChain(bool asChain);

// Whether another thread could take the transport lock now.
inline bool transportLockFreeForOthers() {
    bool free = false;
    std::thread probe([&free] {
        if (quell_lock(0) != 0) {
            free = true;
            quell_unlock();
        }
    });
    probe.join();
    return free;
}

// Requests the REMOTE transport has sent through the plug-in in this
// process (loads the plug-in; 0 when it cannot be loaded).
__attribute__((visibility("default"))) uint64_t remoteRequests();

} // namespace quellink::testing

#endif
