// libdsplink_thunk64.so: call adaptors ("thunks") through which a script host
// calls C functions whose signature it cannot build at run time.
//
// Every thunk takes the target function's address, a read-only argument
// block and the block's size in octets (not used), calls the target with the
// arguments read from the block and returns its result unchanged.  The block
// holds the arguments in declaration order, one 8-octet slot each, the value
// at the start of its slot: pointers and texts read 8 octets, int32/uint32
// the first 4, uint16 the first 2, bool the first octet (non-zero is true).
// The rest of a slot is never read.  Thunks keep no state and may run on any
// number of threads at once.
//
// The thunk's name spells the result type, the parameter types and "Thunk":
// voidPtrvoidPtruint32uint16Thunk calls void* f(void*, uint32_t, uint16_t).
#pragma once

#include <cstdint>

#define DSPLINK_THUNK_API __attribute__((visibility("default")))

namespace dsplink_thunk {

// The type names that thunk names are spelled from (void and bool as is).
using voidPtr = void*;
using cstring = const char*;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using uint16 = std::uint16_t;

// Octets per argument slot.
constexpr int kSlotSize = 8;

extern "C" {
#define DSPLINK_THUNK(name, R, ...) DSPLINK_THUNK_API R name(void* target, const void* block, int32 size);
#include "dsplink_thunk/thunks.def"
#undef DSPLINK_THUNK
}

}  // namespace dsplink_thunk
