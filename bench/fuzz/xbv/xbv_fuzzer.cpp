// Feeds arbitrary bytes to the XBV image reader and runs every look-up on
// what it accepts.  Nothing may crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vormak/xbv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vormak::XbvFile file(data, size, "fuzz.xbv");
    if (file.status() != vormak::kXbvOk) {
        if (file.root() != nullptr) __builtin_trap();  // a failed read leaves no tree
        return 0;
    }
    char text[256];
    for (const char* tag : {"IBIN", "IBIS", "ICMT", "ICOP", "ICRO"}) (void)file.infoText(tag, text, sizeof text);
    (void)file.infoText("IBIS", text, 1);

    std::vector<std::uint16_t> words(0x200);
    const std::uint32_t table = file.sltpPointer();
    (void)file.read(vormak::unpackPointer(table), 0x100, words.data());
    for (const vormak::XbvChunkFwdl* block = file.nextFwdl(); block != nullptr; block = file.nextFwdl(block)) {
        // Straddle both ends of every block.
        GenericPointer where = block->loadPointer();
        where.address = where.address >= 4 ? where.address - 4 : 0;
        (void)file.read(where, 0x200, words.data());
        where.address += 2 * block->wordCount();
        (void)file.read(where, 0x200, words.data());
    }
    return 0;
}
