// Feeds arbitrary bytes to the flash image reader.  Nothing may crash or
// read out of bounds, and an image the reader finds sound must be the one
// the writer makes of its blocks, octet for octet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "flashimage/flash_image.h"

namespace flashimage = benchkit::flashimage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const flashimage::Image image = flashimage::readImage(std::span<const std::uint8_t>(data, size));
    if (image.end > size || image.end + image.trailingOctets() != size) __builtin_trap();
    // The writer writes no octets for no blocks, and reaches only the first
    // 2^23 words of a memory.
    if (!image.sound() || image.blocks.empty()) return 0;
    for (const flashimage::Block& block : image.blocks)
        if (block.byteAddress() > 0xFFFFFF) return 0;

    std::vector<std::vector<std::uint16_t>> words;
    for (const flashimage::Block& block : image.blocks) {
        words.push_back(block.words());
        if (words.back().size() != block.entry.words) __builtin_trap();
    }
    std::vector<flashimage::BlockSource> sources;
    for (std::size_t i = 0; i < image.blocks.size(); ++i) {
        const flashimage::Block& block = image.blocks[i];
        sources.push_back({block.memory->space, static_cast<std::uint32_t>(block.byteAddress()), words[i]});
    }
    std::vector<std::uint8_t> again;
    std::string error;
    if (!flashimage::encodeImage(sources, again, error)) __builtin_trap();
    if (again.size() != image.end || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    return 0;
}
