// The firmware's symbol look-up table: (key, pointer) pairs that running
// firmware (or a firmware image) publishes for the structures the library
// needs, such as the command buffer (key 9).
//
// Layout in memory, 16-bit words from the start pointer:
//   word 0      0xD397 for a table, 0x793D for an indirection
//   indirection words 1, 2: packed pointer (bits 15-0, bits 31-16) to the
//               table or to a further indirection
//   table       from word 1 on, entries of three words: key (never 0), then
//               the packed pointer's bits 15-0 and bits 31-16; a key of 0 ends it
// A packed pointer holds the memory space in bits 31-24, the byte address in 23-0.
#pragma once

#include <cstdint>
#include <map>

#include "vormak/memory_reader.h"

namespace vormak {

class ZandrelSlut : public IMemoryReaderGP {
public:
    static constexpr uint16_t kTableHeader = 0xD397;
    static constexpr uint16_t kIndirectionHeader = 0x793D;
    // Indirections followed before a chain is taken for a loop and refused.
    static constexpr int kMaxIndirections = 8;
    // Words per reader call while walking the entries.
    static constexpr uint16_t kBlockWords = 64;
    // The walk stops (successfully) once it is this many words past the start.
    static constexpr uint32_t kMaxTableWords = 256;
    // Where a running chip keeps the packed table pointer: space 4 byte
    // addresses of data words 0xF84B (bits 15-0) and 0xF84C (bits 31-16).
    static constexpr GenericPointer kChipPointerLow = {4, 0x1F096};
    static constexpr GenericPointer kChipPointerHigh = {4, 0x1F098};

    // Reads through `reader` (not owned); with none, through this object's
    // own read(), which goes straight to the transport.
    explicit ZandrelSlut(IMemoryReaderGP* reader = nullptr);
    // It may refer to itself as its reader, so it is not copied.
    ZandrelSlut(const ZandrelSlut&) = delete;
    ZandrelSlut& operator=(const ZandrelSlut&) = delete;

    // Chip memory through the transport's verified block read; pointers that
    // do not translate to a chip word address fail without an access.
    bool read(GenericPointer where, uint16_t count, uint16_t* words) override;

    // Reads the table (or the chain of indirections ending in one) at `where`.
    // On failure some entries may already be stored; treat the object as unusable.
    bool readTable(GenericPointer where);
    // Reads the table whose pointer the running firmware publishes.
    bool readFromChip();

    bool contains(uint16_t key) const { return entries_.count(key) != 0; }
    // The pointer for `key`; space 0, address 0 when the key is missing.
    GenericPointer lookup(uint16_t key) const;
    const std::map<uint16_t, GenericPointer>& entries() const { return entries_; }

private:
    bool readEntries(GenericPointer table);

    IMemoryReaderGP* reader_;
    std::map<uint16_t, GenericPointer> entries_;
};

}  // namespace vormak
