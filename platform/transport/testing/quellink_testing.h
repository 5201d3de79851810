// Test seam of the transport library (not part of the quell_* interface);
// reached by tests that link quellink_internal, never exported.
#ifndef QUELLINK_TESTING_H
#define QUELLINK_TESTING_H

namespace quellink::testing {

// Back to the state of a freshly loaded library: transport closed, no
// variables (pending ones included), last error cleared.  The transport lock
// and the virtual DUT are left alone.
void resetForTest();

} // namespace quellink::testing

#endif
