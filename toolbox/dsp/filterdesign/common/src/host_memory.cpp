/*
 * Backs work memory with ovaCalloc and ovaFree, so a block from allocate must go back through
 * release.
 */
#include "filterdesign/host_memory.h"

#include "orvana/ova.h"

namespace filterdesign {

void* HostWorkMemory::allocate(std::size_t n, std::size_t size) { return ovaCalloc(n, size); }

void HostWorkMemory::release(void* p) noexcept { ovaFree(p); }

}  // namespace filterdesign
