// The exported thunks, one per row of thunks.def.
#include "invoke.h"

namespace dsplink_thunk {

#define DSPLINK_THUNK(name, R, ...)                                                    \
    static_assert(spells<R __VA_OPT__(, ) __VA_ARGS__>(#name),                         \
                  #name " must spell its result and parameter types, then Thunk");      \
    R name(void* target, const void* block, int32 /*size: not used*/) {                \
        return invoke<R __VA_OPT__(, ) __VA_ARGS__>(target, block);                    \
    }
#include "dsplink_thunk/thunks.def"
#undef DSPLINK_THUNK

}  // namespace dsplink_thunk
