// Small firmware images for the download tests, written with the project's
// own image writer into the test's temporary folder.
#pragma once

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vdut/boot.h"
#include "xbvwriter/image_writer.h"

namespace download_test {

using xbvwriter::Chunk;
using xbvwriter::TableEntry;

// Where the firmware model keeps its look-up table and command buffer
// (data memory 1, byte addresses).
constexpr uint32_t kTableByte = 0x200;
constexpr uint32_t kCommandBufferByte = 0x400;
// Byte 0x24 is word 0x12, which is why the download tests expect program counters ending in 0x12.
constexpr uint32_t kEntryByte = 0x24;
constexpr uint32_t kBigBlockByte = 0x80;
constexpr uint32_t kBigBlockWords = 256;

// The boot descriptor has to come first, because the boot ROM looks for it at the entry point.
// Eight filler words follow, counting up from the salt: 0x1000 gives 0x1000 to 0x1007.
inline std::vector<uint16_t> codeAt(uint16_t processor, uint16_t salt) {
    const auto descriptor = vdut::makeBootDescriptor(processor);
    std::vector<uint16_t> words(descriptor.begin(), descriptor.end());
    for (uint16_t i = 0; i < 8; ++i) words.push_back(static_cast<uint16_t>(salt + i));
    return words;
}

// Each word carries its own index, so a misplaced word shows: the last one, index 255, is 0x30FF.
inline std::vector<uint16_t> bigBlock() {
    std::vector<uint16_t> words(kBigBlockWords);
    for (uint32_t i = 0; i < kBigBlockWords; ++i) words[i] = static_cast<uint16_t>(0x3000 + i);
    return words;
}

// Each entry is key, space and byte address: keys 1 and 2 are the entry points of the two
// processors, key 9 the command buffer.
inline std::vector<TableEntry> standardTable() {
    return {{1, 17, kEntryByte}, {2, 33, kEntryByte}, {9, 16, kCommandBufferByte}};
}

// What an image holds; the defaults make an image the virtual DUT boots.
struct ImageParts {
    std::vector<TableEntry> table = standardTable();
    bool withTablePointer = true;
    uint32_t tablePointerByte = kTableByte;  // where SLTP points in space 16
    std::string buildId = "uwb-sim test build 7";
    bool withBuildId = true;
    std::vector<Chunk> extraBlocks;
};

// The extra blocks come after the standard ones, so one with the same address overwrites what was
// loaded before it. Without a table pointer the table's words are still in the image, but nothing
// leads to them.
inline Chunk makeImage(const ImageParts& parts) {
    std::vector<Chunk> firmware = {
        xbvwriter::fwdl(17, kEntryByte, codeAt(1, 0x1000)),
        xbvwriter::fwdl(17, kBigBlockByte, bigBlock()),
        xbvwriter::fwdl(33, kEntryByte, codeAt(2, 0x2000)),
        xbvwriter::fwdl(16, kTableByte, xbvwriter::lookupTableWords(parts.table)),
    };
    for (const Chunk& extra : parts.extraBlocks) firmware.push_back(extra);
    if (parts.withTablePointer) firmware.push_back(xbvwriter::sltp(16, parts.tablePointerByte));
    std::vector<Chunk> info;
    if (parts.withBuildId) info.push_back(xbvwriter::text("IBIS", parts.buildId));
    info.push_back(xbvwriter::text("ICMT", "download test image"));
    firmware.push_back(xbvwriter::infoList(info));
    return xbvwriter::image({xbvwriter::verf(1), xbvwriter::firmwareList(firmware)});
}

// The process id in the name keeps test programs running side by side apart. Within one process,
// the same name replaces the earlier file. A failed write is recorded as a test failure, but the
// path is returned all the same.
inline std::string writeImage(const std::string& name, const Chunk& image) {
    const std::string path = ::testing::TempDir() + "download_" + std::to_string(::getpid()) + "_" + name + ".xbv";
    std::string error;
    EXPECT_TRUE(xbvwriter::writeFile(path, xbvwriter::serialize(image), error)) << error;
    return path;
}

inline std::string writeImage(const std::string& name, const ImageParts& parts = {}) {
    return writeImage(name, makeImage(parts));
}

}  // namespace download_test
