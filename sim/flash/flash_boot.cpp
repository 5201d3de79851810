// The boot ROM's flash loader: a whole flash image is copied into memory.
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "vdut/dut.h"
#include "vdut/serial_flash.h"

namespace vdut {

namespace {

uint16_t field16(std::span<const uint8_t> c, size_t at) { return static_cast<uint16_t>(c[at] | c[at + 1] << 8); }
// Two 16-bit words, bits 31-16 first.
uint32_t field32(std::span<const uint8_t> c, size_t at) { return uint32_t{field16(c, at)} << 16 | field16(c, at + 2); }

struct Block {
    uint32_t space;
    uint32_t byteAddress;
    uint32_t offset;
    uint32_t words;
};

// Space and byte address of a table entry's destination, by its memory mask.
std::optional<Block> blockOf(std::span<const uint8_t> c, size_t entry) {
    const uint32_t destination = field32(c, entry + 6);
    Block block{0, 0, field32(c, entry + 2), field32(c, entry + 10)};
    const uint8_t mask = c[entry];
    const bool program = mask == 1 || mask == 4;
    const uint32_t base = program ? 0xC00000 : 0x8000;
    // Destinations hold 31 bits; a larger one would wrap the byte address
    // below onto the start of the memory.
    if ((mask != 1 && mask != 2 && mask != 4 && mask != 8) || destination < base || destination > 0x7FFFFFFF)
        return std::nullopt;
    block.space = mask == 1 ? 17 : mask == 2 ? 16 : mask == 4 ? 33 : 32;
    block.byteAddress = 2 * (destination - base);
    if (uint64_t{block.offset} + 2 * uint64_t{block.words} > c.size()) return std::nullopt;
    uint16_t sum = 0;
    for (uint32_t w = 0; w < block.words; ++w) sum = static_cast<uint16_t>(sum + field16(c, block.offset + 2 * size_t{w}));
    if (sum != field16(c, entry + 14)) return std::nullopt;
    return block;
}

}  // namespace

std::vector<uint32_t> loadFlashImage(Dut& dut, std::span<const uint8_t> contents) {
    if (contents.size() < 8 || field32(contents, 0) != 0x5A523031) return {};
    const size_t count = field16(contents, 6);
    if (8 + 16 * count > contents.size()) return {};
    std::vector<Block> blocks;
    for (size_t i = 0; i < count; ++i) {
        const auto block = blockOf(contents, 8 + 16 * i);
        if (!block) return {};
        blocks.push_back(*block);
    }
    std::vector<uint32_t> starts;
    for (const Block& block : blocks) {
        try {
            for (uint32_t w = 0; w < block.words; ++w) {
                const uint64_t at = uint64_t{block.byteAddress} + 2 * uint64_t{w};
                if (at > UINT32_MAX) return {};  // past any memory, never wrapped back to its start
                dut.pokeSpace(block.space, static_cast<uint32_t>(at), field16(contents, block.offset + 2 * size_t{w}));
            }
        } catch (const std::out_of_range&) {
            return {};  // a destination past the chip's memory: the ROM stops loading
        }
        if (block.space == kSpaceProgram1) starts.push_back(block.byteAddress);
    }
    return starts;
}

}  // namespace vdut
