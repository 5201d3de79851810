#include "vdut/chip_family.h"

#include <array>

namespace vdut {

namespace {

// Early parts tell their family by bits 15-12 and 7-0; later parts only by
// bits 7-0.
constexpr ChipFamily early(uint16_t id) { return {0xF0FF, id, 0xFE91, 0x100000, 0xFE70}; }
constexpr ChipFamily late(uint16_t id) { return {0x00FF, id, 0xF830, 0xC00000, 0x0055}; }

constexpr std::array<ChipFamily, 6> kFamilies{
    early(0x1001), early(0x2001), early(0x3001), late(0x0022), late(0x0023), late(0x0020),
};

}  // namespace

std::span<const ChipFamily> chipFamilies() { return kFamilies; }

const ChipFamily* findChipFamily(uint16_t chipId) {
    for (const ChipFamily& family : kFamilies)
        if ((chipId & family.idMask) == family.idValue) return &family;
    return nullptr;
}

}  // namespace vdut
