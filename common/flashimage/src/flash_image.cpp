/*
 * Turns download blocks into the octets of a flash image and reads such octets back with a list of
 * what is wrong. The writer checks all blocks first, then fills the table and the words side by
 * side in a buffer of the final size. The reader stops early only when the table cannot be
 * reached; otherwise it checks every entry on its own and passes the end of each block on as the
 * expected start of the next. Both sides take the memories from one table, so that a destination
 * converts back to the byte address it came from.
 */
#include "flashimage/flash_image.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "bytes/byte_cursor.h"

namespace benchkit::flashimage {

namespace {

// Each space and each pair of type and mask occurs once, so both lookups have at most one answer.
// The type alone is not enough: 7 stands for either processor's program memory, and the mask tells
// them apart.
const std::array<Memory, 4> kMemories{{
    {16, kTypeData, 2, 0x8000, "data memory of processor 1"},
    {17, kTypeProgram, 1, 0xC00000, "program memory of processor 1"},
    {32, kTypeData, 8, 0x8000, "data memory of processor 2"},
    {33, kTypeProgram, 4, 0xC00000, "program memory of processor 2"},
}};

std::string hex(uint32_t value, int digits) {
    // The digits are a minimum width; the longest result, "0x" with 8 digits and the closing zero,
    // takes 11 of the 16 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string at(std::size_t octet) {
    return " (octet " + std::to_string(octet) + ")";
}

// ---- writing ----

void put16(std::vector<uint8_t>& out, std::size_t offset, uint16_t value) {
    out[offset] = static_cast<uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, std::size_t offset, uint32_t value) {
    // The high half goes first although each half is stored low octet first: 0x5A523031 becomes 52
    // 5A 31 30.
    put16(out, offset, static_cast<uint16_t>(value >> 16));
    put16(out, offset + 2, static_cast<uint16_t>(value & 0xFFFF));
}

// ---- reading ----

[[nodiscard]] bool readField32(ByteCursor& cursor, uint32_t& value) {
    uint16_t high = 0, low = 0;
    // The value is set only when both halves were there; after a failure the cursor may already
    // have passed the first half.
    if (!cursor.readU16(high) || !cursor.readU16(low)) return false;
    value = uint32_t{high} << 16 | low;
    return true;
}

[[nodiscard]] bool readEntry(ByteCursor& cursor, Entry& entry) {
    // The order of these reads is the stored layout: mask at 0, type at 1, offset at 2,
    // destination at 6, words at 10, checksum at 14. The octets named in checkBlock and the
    // positions used in encodeImage have to match it.
    return cursor.readU8(entry.mask) && cursor.readU8(entry.type) && readField32(cursor, entry.offset) &&
           readField32(cursor, entry.destination) && readField32(cursor, entry.words) && cursor.readU16(entry.checksum);
}

// Checks one block's entry against its memory and the file;
// `expectedOffset` is where the previous block's words end (for the first,
// the table's end).
Block checkBlock(std::span<const uint8_t> octets, const Entry& entry, std::size_t entryOctet, uint64_t expectedOffset) {
    Block block;
    block.entryOctet = entryOctet;
    block.entry = entry;
    block.memory = memoryOf(entry.type, entry.mask);
    if (block.memory == nullptr)
        block.problems.push_back("type " + std::to_string(entry.type) + " with mask " + std::to_string(entry.mask) +
                                 " is no memory of the chip (7 with mask 1 or 4, 13 with mask 2 or 8)" +
                                 at(entryOctet));
    // The two destination checks exclude each other, and the lower bound is tested only when the
    // type and mask named a memory to compare with.
    if (entry.destination > kLargestDestination)
        block.problems.push_back("the destination exceeds 31 bits: " + hex(entry.destination, 8) + at(entryOctet + 6));
    else if (block.memory != nullptr && entry.destination < block.memory->base)
        block.problems.push_back("the destination " + hex(entry.destination, 6) + " lies below the " +
                                 block.memory->name + ", which begins at " + hex(block.memory->base, 6) +
                                 at(entryOctet + 6));
    // Catches gaps as well as overlaps. The checks below still use the stored offset, so the
    // checksum is taken over the words the entry really points at.
    if (entry.offset != expectedOffset)
        block.problems.push_back("the words start at offset " + std::to_string(entry.offset) + ", not " +
                                 std::to_string(expectedOffset) + " where the previous block ends" +
                                 at(entryOctet + 2));

    ByteCursor file(octets.data(), octets.size());
    // Computed in 64 bits because 0x80000000 words are 2^32 octets, which would wrap to 0 in 32
    // bits and pass the length check.
    const uint64_t length = 2 * uint64_t{entry.words};
    if (!file.skip(entry.offset) || length > file.remaining()) {
        block.problems.push_back("words run past the file's end: octets " + std::to_string(entry.offset) + " to " +
                                 std::to_string(entry.offset + length) + " of a file of " +
                                 std::to_string(octets.size()) + at(entryOctet + 10));
        // Without all its words the block keeps an empty span and a sum of 0, and no checksum
        // problem is added on top.
        return block;
    }
    ByteCursor words = file.take(static_cast<std::size_t>(length));
    block.octets = octets.subspan(entry.offset, static_cast<std::size_t>(length));
    // Ends when the block's own cursor runs out; the length is even, so no single octet is left
    // over. The cast keeps the sum modulo 65536: 0xFFFF + 2 gives 1.
    for (uint16_t word = 0; words.readU16(word);)
        block.sum = static_cast<uint16_t>(block.sum + word);
    if (block.sum != entry.checksum)
        block.problems.push_back("words sum to " + hex(block.sum, 4) + ", the checksum is " + hex(entry.checksum, 4) +
                                 at(entryOctet + 14));
    return block;
}

}  // namespace

std::span<const Memory> memories() {
    return kMemories;
}

const Memory* memoryOfSpace(uint32_t space) {
    for (const Memory& memory : kMemories)
        if (memory.space == space) return &memory;
    return nullptr;
}

const Memory* memoryOf(uint8_t type, uint8_t mask) {
    for (const Memory& memory : kMemories)
        if (memory.type == type && memory.mask == mask) return &memory;
    return nullptr;
}

bool encodeImage(std::span<const BlockSource> blocks, std::vector<uint8_t>& file, std::string& error) {
    // Every block is checked before anything is written.
    uint64_t words = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (memoryOfSpace(blocks[i].space) == nullptr) {
            error = "Download block " + std::to_string(i) + " lies in memory space " + std::to_string(blocks[i].space) +
                    ", which flash cannot hold (spaces 16, 17, 32 and 33 only)";
            return false;
        }
        words += blocks[i].words.size();
    }
    // The block count has only 16 bits in the header, so a larger number must be refused before
    // the cast below cuts it.
    if (blocks.size() > kMaxBlocks) {
        error = "The image has " + std::to_string(blocks.size()) + " download blocks; a flash image holds at most " +
                std::to_string(kMaxBlocks);
        return false;
    }
    // One block of 100 words takes 8 + 16 + 200 = 224 octets. Without blocks there is not even a
    // header.
    const uint64_t total = blocks.empty() ? 0 : kHeaderOctets + kEntryOctets * blocks.size() + 2 * words;
    // Every offset and word count is at most this total, so the casts to 32 bits further down lose
    // nothing.
    if (total > 0xFFFFFFFFu) {
        error = "The flash image would hold " + std::to_string(total) + " octets, more than 32-bit offsets reach";
        return false;
    }

    std::vector<uint8_t> out(static_cast<std::size_t>(total));
    if (!blocks.empty()) {
        put32(out, 0, kMagic);
        put16(out, 4, kVersion);
        put16(out, 6, static_cast<uint16_t>(blocks.size()));
    }
    // Two write positions run in step, one through the table and one through the words behind it.
    // With two blocks the entries begin at 8 and 24 and the words at 40.
    std::size_t entry = kHeaderOctets;
    std::size_t offset = kHeaderOctets + kEntryOctets * blocks.size();
    for (const BlockSource& block : blocks) {
        // Cannot be null here, as the first loop has refused every block whose space has no row.
        const Memory& memory = *memoryOfSpace(block.space);
        // Drops bits 31-24, where a download address carries its space, and turns octets into
        // words: 0x200 becomes 0x100. In program memory of processor 1 the stored destination is
        // then 0xC00100.
        const uint32_t word = ((block.byteAddress & 0xFFFFFF) / 2) & 0x7FFFFF;
        uint16_t checksum = 0;
        for (std::size_t i = 0; i < block.words.size(); ++i) {
            checksum = static_cast<uint16_t>(checksum + block.words[i]);
            put16(out, offset + 2 * i, block.words[i]);
        }
        out[entry] = memory.mask;
        out[entry + 1] = memory.type;
        put32(out, entry + 2, static_cast<uint32_t>(offset));
        put32(out, entry + 6, (memory.base + word) & kLargestDestination);
        put32(out, entry + 10, static_cast<uint32_t>(block.words.size()));
        put16(out, entry + 14, checksum);
        entry += kEntryOctets;
        offset += 2 * block.words.size();
    }
    // The caller's vector is replaced only at this point, so a refused image leaves its old
    // content in place.
    file = std::move(out);
    return true;
}

uint64_t Block::byteAddress() const {
    // Undoes the writer's conversion: (0xC00100 - 0xC00000) * 2 = 0x200. The test for a
    // destination below the base keeps the unsigned subtraction from wrapping.
    return memory == nullptr || entry.destination < memory->base ? 0 : 2 * uint64_t{entry.destination - memory->base};
}

std::vector<uint16_t> Block::words() const {
    // A block whose words ran past the file's end has an empty span and gives an empty vector.
    std::vector<uint16_t> words(octets.size() / 2);
    ByteCursor cursor(octets.data(), octets.size());
    if (!cursor.readWords(words.data(), words.size())) words.clear();
    return words;
}

bool Image::sound() const {
    if (!unreadable.empty() || !problems.empty()) return false;
    for (const Block& block : blocks)
        if (!block.problems.empty()) return false;
    return true;
}

Image readImage(std::span<const uint8_t> octets) {
    Image image;
    image.size = octets.size();
    // An empty file is a valid image without blocks: nothing is reported, so it counts as sound.
    if (octets.empty()) return image;
    ByteCursor cursor(octets.data(), octets.size());
    // On a cut header the fields read before the cut keep their values: with 5 octets the magic is
    // set and the version stays 0.
    if (!readField32(cursor, image.magic) || !cursor.readU16(image.version) || !cursor.readU16(image.blockCount)) {
        image.unreadable = std::to_string(octets.size()) + " octets is shorter than the " +
                           std::to_string(kHeaderOctets) + "-octet header";
        return image;
    }
    image.end = kHeaderOctets;
    if (image.magic != kMagic) {
        image.unreadable = "magic " + hex(image.magic, 8) + " is not " + hex(kMagic, 8) + " (\"ZR01\")" + at(0);
        return image;
    }
    const std::size_t tableEnd = kHeaderOctets + kEntryOctets * image.blockCount;
    // Past this check all entries lie in the file, whatever count the header claims.
    if (tableEnd > octets.size()) {
        image.unreadable = "the table of " + std::to_string(image.blockCount) +
                           " blocks runs past the file's end: it " + "ends at octet " + std::to_string(tableEnd) +
                           " of a file of " + std::to_string(octets.size());
        return image;
    }
    // Another version is noted but does not stop the reading, so the blocks are still checked and
    // can be shown.
    if (image.version != kVersion)
        image.problems.push_back("format version " + std::to_string(image.version) + " is not " +
                                 std::to_string(kVersion) + at(4));
    uint64_t expectedOffset = tableEnd;
    for (std::size_t i = 0; i < image.blockCount; ++i) {
        const std::size_t entryOctet = cursor.offset();
        Entry entry;
        if (!readEntry(cursor, entry)) break;  // not reached: the table lies in the file
        image.blocks.push_back(checkBlock(octets, entry, entryOctet, expectedOffset));
        // Taken from the entry as stored, even when it was found wrong. A bad offset or length can
        // therefore also show up as an offset problem in the next block.
        expectedOffset = uint64_t{entry.offset} + 2 * uint64_t{entry.words};
    }
    // The cut to the file's size matters when the last entry claims words beyond it.
    image.end = static_cast<std::size_t>(std::min<uint64_t>(expectedOffset, octets.size()));
    return image;
}

}  // namespace benchkit::flashimage
