// Storage of the memories of their own (spaces 17, 32, 33); internal to the DUT.
#ifndef VDUT_CORE_MEMORY_SPACES_H
#define VDUT_CORE_MEMORY_SPACES_H

#include "vdut/dut.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vdut::detail {

// The range of `space` that holds `byteAddress`, or nullptr.
const SpaceRange* findSpaceRange(uint32_t space, uint32_t byteAddress);

// The words of every range of spaceRanges() that is not an alias of the word
// map.  Pages are taken at the first write into them, so the storage stays
// within the ranges' sizes; unwritten words read 0.
class OwnMemories {
public:
    OwnMemories();
    bool holds(uint32_t space, uint32_t byteAddress) const { return place(space, byteAddress).has_value(); }
    // nullopt: the address lies in no such range.
    std::optional<uint16_t> read(uint32_t space, uint32_t byteAddress) const;
    // false: the address lies in no such range; nothing is stored.
    bool write(uint32_t space, uint32_t byteAddress, uint16_t value);

private:
    static constexpr uint32_t kPageWords = 2048; // 4 KiB
    using Page = std::array<uint16_t, kPageWords>;
    struct Memory {
        const SpaceRange* range;
        std::vector<std::unique_ptr<Page>> pages;
    };
    struct Place {
        size_t memory; // index in memories_
        uint32_t word; // word index in that memory
    };
    std::optional<Place> place(uint32_t space, uint32_t byteAddress) const;

    std::vector<Memory> memories_;
};

} // namespace vdut::detail

#endif
