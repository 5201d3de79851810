// The chips of the family that the library knows: identifier pattern, names,
// the register writes that prepare a chip for firmware download, the chip
// registers the download and the command transport address, and where program
// memory begins.  Constant data compiled into the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vormak {

// Chip word addresses of the registers a chip row names.
struct ChipRegisterMap {
    uint16_t chipIdReg;      // holds the chip identifier
    uint16_t setupRegA;      // receives 1 during register initialisation
    uint16_t doorbellReg;    // written to signal the firmware
    uint16_t setupRegB;      // receives 2 during register initialisation
    uint16_t procSelectReg;  // 0 selects the first processor, 1 the second
    uint16_t setupRegC;      // receives three words in sequence during initialisation
    uint16_t pcHighReg;      // program counter of the selected processor, bits 31-16
    uint16_t pcLowReg;       // program counter of the selected processor, bits 15-0
    uint16_t slutPtrLowReg;  // packed symbol look-up table pointer, bits 15-0
    uint16_t slutPtrHighReg; // packed symbol look-up table pointer, bits 31-16
};

// One register initialisation write.
struct ChipInitWrite {
    uint16_t address;  // chip word address
    uint16_t value;
};

struct ChipDescription {
    uint32_t disabled;            // non-zero keeps the row out of findChip
    uint16_t idMask;              // identifier bits that are compared
    uint16_t idValue;             // required value of those bits
    const char* codename;
    const char* productName;
    uint32_t initCount;           // number of entries in initWrites
    const ChipInitWrite* initWrites;
    ChipRegisterMap registers;
    uint32_t codeBase;            // processor address where program memory begins

    std::span<const ChipInitWrite> inits() const { return {initWrites, initCount}; }
};

// The six chip rows in look-up order (the default row is not among them).
std::span<const ChipDescription> chipRows();

// The row used when no chip row matches.
const ChipDescription& defaultChip();

// The first enabled row with (id & idMask) == idValue, else the default row.
// Never fails; identifier 0 always yields the default row.
const ChipDescription& findChip(uint16_t id);

}  // namespace vormak
