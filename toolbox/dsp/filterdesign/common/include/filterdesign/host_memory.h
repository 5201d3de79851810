// Work memory from the script host (ovaCalloc/ovaFree), for the modules.
// Should a call end in a host error before the design releases its arrays,
// the host reclaims them.
#ifndef FILTERDESIGN_HOST_MEMORY_H
#define FILTERDESIGN_HOST_MEMORY_H

#include "filterdesign/work_memory.h"

namespace filterdesign {

class HostWorkMemory final : public WorkMemory {
public:
    void* allocate(std::size_t n, std::size_t size) override;
    void release(void* p) noexcept override;
};

}  // namespace filterdesign

#endif
