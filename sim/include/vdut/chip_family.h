// The chip families the virtual DUT can be, as data: one row per family with
// the identifier pattern that selects it and the registers and addresses that
// differ between families.  A new family is one more row in
// core/chip_family.cpp; the core (processor select), the boot ROM (code base,
// set-up register) and anything later read the same row.
#ifndef VDUT_CHIP_FAMILY_H
#define VDUT_CHIP_FAMILY_H

#include <cstdint>
#include <span>

namespace vdut {

struct ChipFamily {
    uint16_t idMask;  // chip id & idMask == idValue selects the row
    uint16_t idValue;
    uint16_t procSelectRegister; // word address choosing the processor the PC registers act on
    uint32_t codeBase;           // processor address at which program memory begins
    uint16_t setupRegister;      // word address that takes the three key words (setupRegC)
};

std::span<const ChipFamily> chipFamilies();
// The row for a chip identifier, or nullptr for one no family claims.
const ChipFamily* findChipFamily(uint16_t chipId);

}  // namespace vdut

#endif
