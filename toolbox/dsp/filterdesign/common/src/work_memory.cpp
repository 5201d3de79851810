/*
 * Backs work memory with the C heap: calloc zeroes the blocks, and release accepts null.
 */
#include "filterdesign/work_memory.h"

#include <cstdlib>

namespace filterdesign {

void* HeapWorkMemory::allocate(std::size_t n, std::size_t size) { return std::calloc(n, size); }

void HeapWorkMemory::release(void* p) noexcept { std::free(p); }

}  // namespace filterdesign
