/*
 * Backs work arrays with calloc and free, turning a null result into std::bad_alloc so owners need
 * no check.
 */
#include "iirp/work_memory.h"

#include <cstdlib>
#include <new>

namespace iirp {

void* HeapWorkMemory::allocate(std::size_t n, std::size_t size) {
    void* p = std::calloc(n, size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void HeapWorkMemory::release(void* p) noexcept { std::free(p); }

}  // namespace iirp
