// Chip memory pointers and the interface of everything that can read 16-bit
// words at one: the chip connection, a firmware image and the symbol look-up
// table.
#pragma once

#include <cstdint>
#include <optional>

#include "quellink.h"  // GenericPointer

namespace vormak {

// The packed 32-bit form used by firmware images and the symbol look-up
// table: space in bits 31-24, byte address in bits 23-0.
constexpr GenericPointer unpackPointer(uint32_t packed) {
    return GenericPointer{packed >> 24, packed & 0x00FFFFFFu};
}

constexpr uint32_t packPointer(GenericPointer where) {
    return (where.space << 24) | (where.address & 0x00FFFFFFu);
}

// The 16-bit chip word address that a pointer reaches over SPI.  Spaces 1, 4
// and 16 alias into the SPI word map; any other space, and an address whose
// word lies beyond the 64K-word map, cannot be reached that way.
constexpr std::optional<uint16_t> toWordAddress(GenericPointer where) {
    uint32_t base = 0;
    switch (where.space) {
        case 1: base = 0x4000; break;
        case 4: base = 0x0000; break;
        case 16: base = 0x8000; break;
        default: return std::nullopt;
    }
    const uint32_t word = base + where.address / 2;
    if (word > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(word);
}

// Reads `count` 16-bit words starting at `where` into `words`; false when
// the words cannot be read (nothing is promised about `words` then).
// Owners delete implementations through their own type, so the interface has
// exactly one virtual operation and a protected destructor.
class IMemoryReaderGP {
public:
    virtual bool read(GenericPointer where, uint16_t count, uint16_t* words) = 0;

protected:
    IMemoryReaderGP() = default;
    IMemoryReaderGP(const IMemoryReaderGP&) = default;
    IMemoryReaderGP& operator=(const IMemoryReaderGP&) = default;
    ~IMemoryReaderGP() = default;
};

}  // namespace vormak
