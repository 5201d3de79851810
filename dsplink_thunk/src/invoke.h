// Reads a thunk's argument block and calls the target: one variadic template
// behind all thunks, plus the check that a thunk's name spells its types.
#pragma once

#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dsplink_thunk64.h"

namespace dsplink_thunk {

// The value at the start of an 8-octet slot; only the type's own octets are
// read, so whatever follows them in the slot cannot change the value.
template <class T>
T readSlot(const unsigned char* slot) {
    if constexpr (std::is_same_v<T, bool>) {
        return slot[0] != 0;
    } else {
        static_assert(sizeof(T) <= kSlotSize, "every argument fits one slot");
        T value;
        std::memcpy(&value, slot, sizeof value);
        return value;
    }
}

template <class R, class... A, std::size_t... I>
R invokeSlots(void* target, const unsigned char* block, std::index_sequence<I...>) {
    auto fn = reinterpret_cast<R (*)(A...)>(target);
    return fn(readSlot<A>(block + I * kSlotSize)...);
}

// Calls target as R(A...) with the arguments of the block.
template <class R, class... A>
R invoke(void* target, const void* block) {
    return invokeSlots<R, A...>(target, static_cast<const unsigned char*>(block), std::index_sequence_for<A...>{});
}

template <class T>
constexpr std::string_view typeName() {
    if constexpr (std::is_same_v<T, void>) return "void";
    else if constexpr (std::is_same_v<T, voidPtr>) return "voidPtr";
    else if constexpr (std::is_same_v<T, cstring>) return "cstring";
    else if constexpr (std::is_same_v<T, int32>) return "int32";
    else if constexpr (std::is_same_v<T, uint32>) return "uint32";
    else if constexpr (std::is_same_v<T, uint16>) return "uint16";
    else if constexpr (std::is_same_v<T, bool>) return "bool";
    else static_assert(!sizeof(T), "a thunk type must be one of void, voidPtr, cstring, int32, uint32, uint16, bool");
}

// True when name is the result type, the parameter types and "Thunk".
template <class R, class... A>
constexpr bool spells(std::string_view name) {
    for (std::string_view part : {typeName<R>(), typeName<A>()..., std::string_view("Thunk")}) {
        if (!name.starts_with(part)) return false;
        name.remove_prefix(part.size());
    }
    return name.empty();
}

}  // namespace dsplink_thunk
