/*
 * Tracks which module call owns which arrays and memory blocks, so that both are released when the
 * call ends, by return or by error. FrameScope links its frame to the previous innermost one; what
 * is made meanwhile is recorded there, and the destructor frees what is left and restores the
 * outer frame. The frame chain and live counts are process-wide statics without locking, so calls
 * must stay on one thread.
 */
#include "call_frames.hpp"
#include "orvana/host.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvana::host {
namespace {

CallFrame*& innermost()
{
    static CallFrame* frame = nullptr;
    return frame;
}

} // namespace

LiveCounts& liveCounts()
{
    static LiveCounts counts;
    return counts;
}

CallFrame* currentFrame()
{
    return innermost();
}

FrameScope::FrameScope(std::string module)
{
    frame_.module = std::move(module);
    frame_.outer = innermost();
    innermost() = &frame_;
}

FrameScope::~FrameScope()
{
    // Destroying one temporary never creates another, but it may remove
    // stored children from nowhere else; take a snapshot first.
    std::vector<ovaArray*> leftovers(frame_.temporaries.begin(), frame_.temporaries.end());
    for (ovaArray* a : leftovers) {
        destroy(a);
    }
    for (void* p : frame_.allocations) {
        std::free(p);
    }
    liveCounts().blocks -= frame_.allocations.size();
    innermost() = frame_.outer;
}

// Must run before the FrameScope of from ends, or the array is freed with the other leftovers.
// With no outer frame, the embedding program must destroy it.
void handToCaller(ovaArray* a, CallFrame& from)
{
    from.temporaries.erase(a);
    a->frame = from.outer;
    if (from.outer != nullptr) {
        from.outer->temporaries.insert(a);
    }
}

void raise(std::string id, std::string message)
{
    if (currentFrame() == nullptr) {
        // With an id this prints "Error a:b: text", without one "Error: text".
        std::fprintf(stderr, "Error%s%s: %s\n", id.empty() ? "" : " ", id.c_str(), message.c_str());
        std::abort();
    }
    throw ModuleError{std::move(id), std::move(message)};
}

} // namespace orvana::host

using orvana::host::currentFrame;

extern "C" {

void* ovaCalloc(size_t n, size_t size)
{
    // A zero-sized request still yields a unique block, so NULL always
    // means failure.
    void* p = std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size);
    if (p == nullptr) {
        // Outside a call raise would abort the process, so the embedder gets NULL instead.
        if (currentFrame() != nullptr) {
            orvana::host::raise("orvana:outOfMemory", "ovaCalloc: out of memory");
        }
        return nullptr;
    }
    if (orvana::host::CallFrame* frame = currentFrame()) {
        frame->allocations.insert(p);
    }
    ++orvana::host::liveCounts().blocks;
    return p;
}

void ovaFree(void* p)
{
    if (p == nullptr) {
        return;
    }
    // A nested call may free a block of an enclosing one; left in that frame's set, it would be
    // freed again when the outer call ends.
    for (orvana::host::CallFrame* f = currentFrame(); f != nullptr; f = f->outer) {
        if (f->allocations.erase(p) != 0) {
            break;
        }
    }
    std::free(p);
    --orvana::host::liveCounts().blocks;
}

size_t orvana_live_arrays(void)
{
    return orvana::host::liveCounts().arrays;
}

size_t orvana_live_blocks(void)
{
    return orvana::host::liveCounts().blocks;
}

void orxErrMsgTxt(const char* text)
{
    orvana::host::raise("", text != nullptr ? text : "");
}

void orxErrMsgIdAndTxt(const char* identifier, const char* text)
{
    orvana::host::raise(identifier != nullptr ? identifier : "", text != nullptr ? text : "");
}

} // extern "C"
