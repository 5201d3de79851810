// Call bookkeeping: one frame per module call in progress (nested calls
// stack up), the memory and temporaries each call owns, and the exception
// that carries a module's error back to the host.
#ifndef ORVANA_HOST_CALL_FRAMES_HPP
#define ORVANA_HOST_CALL_FRAMES_HPP

#include "ova_array.hpp"

#include <string>
#include <unordered_set>

namespace orvana::host {

// Thrown by orxErrMsgTxt / orxErrMsgIdAndTxt and caught only by the host's
// call wrapper.  Deliberately not derived from std::exception so that a
// module's catch (const std::exception&) cannot swallow it.
struct __attribute__((visibility("default"))) ModuleError {
    std::string id;
    std::string message;
};

struct CallFrame {
    std::string module;                          // module being called
    std::unordered_set<ovaArray*> temporaries;   // created, not stored or destroyed
    std::unordered_set<void*> allocations;       // ovaCalloc blocks not yet freed
    CallFrame* outer = nullptr;                  // frame of the enclosing call
};

// Live objects, for orvana_live_arrays / orvana_live_blocks.
struct LiveCounts {
    size_t arrays = 0;
    size_t blocks = 0;
};
LiveCounts& liveCounts();

// Innermost call in progress, or nullptr outside any call.
CallFrame* currentFrame();

// Pushes a frame for the life of the object; on destruction frees the
// frame's remaining temporaries and allocations and pops it.
class FrameScope {
public:
    explicit FrameScope(std::string module);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    CallFrame& frame() { return frame_; }

private:
    CallFrame frame_;
};

// Moves an array of `from` into the enclosing context (the outer frame, or
// the embedding program when there is none).
void handToCaller(ovaArray* a, CallFrame& from);

// Raises an error in the calling script.  Inside a call it throws
// ModuleError; outside any call there is nobody to unwind to, so the text
// is printed to stderr and the process aborts.
[[noreturn]] void raise(std::string id, std::string message);

} // namespace orvana::host

#endif
