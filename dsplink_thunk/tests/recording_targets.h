// Target functions for the thunks: one template instance per thunk
// signature, each recording what it was called with in a thread-local record
// and returning a value that depends on the test's seed.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "dsplink_thunk64.h"

namespace dsplink_thunk::testing {

// What the last target called on this thread saw; each argument as a 64-bit
// pattern (pointers by address, signed values sign-extended, bool 0 or 1).
struct Seen {
    int calls = 0;
    std::vector<std::uint64_t> args;
};
Seen& seen();
// The seed that the next target's result is made from, per thread.
int& resultSeed();

template <class T>
std::uint64_t bits(T v) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<std::uintptr_t>(v);
    else if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
    else if constexpr (std::is_signed_v<T>) return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    else return static_cast<std::uint64_t>(v);
}

// Texts that cstring values point into.
extern const char kTexts[8][16];

// A value for argument `pos` that differs by position and seed, with its
// top bit set where the type has one (so sign and width faults show).
template <class T>
T argumentFor(std::size_t pos, int seed) {
    auto s = static_cast<std::uint32_t>(seed);
    if constexpr (std::is_same_v<T, voidPtr>) return reinterpret_cast<void*>(0x8123456789AB0000ULL + pos * 0x100 + s);
    else if constexpr (std::is_same_v<T, cstring>) return kTexts[pos] + s % 8;
    else if constexpr (std::is_same_v<T, int32>) return -1 - static_cast<int32>(pos) - static_cast<int32>(s % 1000) * 8;
    else if constexpr (std::is_same_v<T, uint32>) return 0x80000000u + static_cast<uint32>(pos) + s * 8;
    else if constexpr (std::is_same_v<T, uint16>) return static_cast<uint16>(0x8000u + pos + (s % 1000) * 8);
    else if constexpr (std::is_same_v<T, bool>) return (pos + s) % 2 == 0;
}

template <class R>
R resultFor(int seed) {
    auto s = static_cast<std::uint64_t>(seed);
    if constexpr (std::is_same_v<R, voidPtr>) return reinterpret_cast<void*>(0xFEDCBA9876540000ULL + s);
    else if constexpr (std::is_same_v<R, cstring>) return kTexts[7] + s % 8;
    else if constexpr (std::is_same_v<R, int32>) return INT32_MIN + static_cast<int32>(s % 1000);
    else if constexpr (std::is_same_v<R, uint32>) return 0xFFFFFFFFu - static_cast<uint32>(s);
}

template <class R, class... A>
R recordingTarget(A... a) {
    Seen& record = seen();
    ++record.calls;
    record.args = {bits(a)...};
    if constexpr (!std::is_void_v<R>) return resultFor<R>(resultSeed());
}

}  // namespace dsplink_thunk::testing
