// The boot ROM's flash loader: a whole flash image is copied into memory.
#include <cstdint>
#include <stdexcept>

#include "flashimage/flash_image.h"
#include "vdut/dut.h"
#include "vdut/serial_flash.h"

namespace vdut {

std::vector<uint32_t> loadFlashImage(Dut& dut, std::span<const uint8_t> contents) {
    namespace flashimage = benchkit::flashimage;
    const flashimage::Image image = flashimage::readImage(contents);
    // The ROM loads nothing of an image it cannot trust whole; the flash
    // past the image's end is not its concern.
    if (image.empty() || !image.sound()) return {};
    std::vector<uint32_t> starts;
    for (const flashimage::Block& block : image.blocks) {
        const uint32_t space = block.memory->space;
        const uint64_t first = block.byteAddress();
        const std::vector<uint16_t> words = block.words();
        try {
            for (size_t w = 0; w < words.size(); ++w) {
                const uint64_t at = first + 2 * uint64_t{w};
                if (at > UINT32_MAX) return {};  // past any memory, never wrapped back to its start
                dut.pokeSpace(space, static_cast<uint32_t>(at), words[w]);
            }
        } catch (const std::out_of_range&) {
            return {};  // a destination past the chip's memory: the ROM stops loading
        }
        if (space == kSpaceProgram1) starts.push_back(static_cast<uint32_t>(first));
    }
    return starts;
}

}  // namespace vdut
