// The flash image file ("flashImage.bin"): the download blocks of a firmware
// image laid out as the radio chip's flash loader reads them.
//
//   header, 8 octets    magic "ZR01" (0x5A523031), format version 1, number of blocks n
//   table, n entries    memory mask, block type, file offset of the block's
//   of 16 octets        words, destination (processor word address), length
//                       in words, checksum (sum of the words modulo 65536)
//   words               the blocks' words back to back in table order, the
//                       first block's at octet 8 + 16n
//
// A 32-bit field is two 16-bit words, bits 31-16 first; every 16-bit word is
// least significant octet first (0x11223344 is stored as 22 11 44 33).  An
// image without blocks is a file without octets.
//
// One writer (encodeImage) and one reader (readImage) of the layout; the
// library that programs the flash, the virtual DUT's flash loader and the
// tool that shows an image all use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace benchkit::flashimage {

inline constexpr uint32_t kMagic = 0x5A523031;  // "ZR01"
inline constexpr uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderOctets = 8;
inline constexpr std::size_t kEntryOctets = 16;
inline constexpr uint32_t kLargestDestination = 0x7FFFFFFF;  // destinations hold 31 bits
inline constexpr std::size_t kMaxBlocks = 0xFFFF;

inline constexpr uint8_t kTypeProgram = 7;
inline constexpr uint8_t kTypeData = 13;

// A memory that a block is loaded into; one row per memory.
struct Memory {
    uint32_t space;  // the download block's memory space (bits 31-24 of its address)
    uint8_t type;
    uint8_t mask;
    uint32_t base;  // the destination of the memory's word 0
    const char* name;
};

std::span<const Memory> memories();
// The row of a download block's memory space, or nullptr.
const Memory* memoryOfSpace(uint32_t space);
// The row of a table entry's type and mask, or nullptr when they name none.
const Memory* memoryOf(uint8_t type, uint8_t mask);

// One entry of the block table, as stored.
struct Entry {
    uint8_t mask = 0;
    uint8_t type = 0;
    uint32_t offset = 0;
    uint32_t destination = 0;
    uint32_t words = 0;
    uint16_t checksum = 0;
};

// ---- writing ----

// A download block: its memory space, its byte address in that space and its words.
struct BlockSource {
    uint32_t space = 0;
    uint32_t byteAddress = 0;
    std::span<const uint16_t> words;
};

// The whole file for `blocks`, in their order.  False with `error`, nothing
// written, for a block in a memory space no row has (the text names the
// block and the space), more than kMaxBlocks blocks, or a file larger than
// 32-bit offsets reach.
[[nodiscard]] bool encodeImage(std::span<const BlockSource> blocks, std::vector<uint8_t>& file, std::string& error);

// ---- reading ----

struct Block {
    Entry entry;
    std::size_t entryOctet = 0;       // where the entry begins in the file
    const Memory* memory = nullptr;   // by type and mask; nullptr when they name none
    std::span<const uint8_t> octets;  // the words, when they lie wholly in the file
    uint16_t sum = 0;                 // of those words
    // What is wrong with the block, each text naming the octet; empty when
    // it is sound.
    std::vector<std::string> problems;

    // Byte address in memory->space of the block's first word (for a sound block).
    uint64_t byteAddress() const;
    std::vector<uint16_t> words() const;
};

struct Image {
    std::size_t size = 0;  // octets read
    uint32_t magic = 0;    // header fields, when there is a header
    uint16_t version = 0;
    uint16_t blockCount = 0;
    // Why the block table cannot be read at all: a file shorter than the
    // header, another magic, a table past the file's end.  "" when it can.
    std::string unreadable;
    // What is wrong with the file besides its blocks (the format version).
    std::vector<std::string> problems;
    std::vector<Block> blocks;
    // Where the last block's words end, by its entry: what follows is not
    // part of the image (a flash holds more than the file).
    std::size_t end = 0;

    bool empty() const { return size == 0; }
    bool hasHeader() const { return size >= kHeaderOctets; }
    std::size_t trailingOctets() const { return size > end ? size - end : 0; }
    // Readable, and neither the file nor any block has a problem.  Octets
    // after the image do not count: a flash holds the file and more.
    bool sound() const;
};

// Reads `octets` as a flash image.  The blocks refer to `octets`, which
// must outlive the result.
Image readImage(std::span<const uint8_t> octets);

}  // namespace benchkit::flashimage
