/*
 * Checks the flash image file octet by octet, without a device or connection. The fixture
 * serializes blocks into a firmware image in memory, parses it, and lets FlashImageWriter write
 * its file into a scratch folder. Tests then read the file from disk or through readPiece() and
 * compare it with values worked out by hand. The rest covers an image without blocks, a block in a
 * space that is refused, and an output path that cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "flash/flash_image.h"
#include "vormak/xbv.h"
#include "xbvwriter/image_writer.h"

namespace flash_test {
namespace {

using Octets = std::vector<uint8_t>;

Octets fileOctets(const bytes_testing::ScratchDir& dir, const std::string& name) {
    const std::string text = dir.read(name);
    return {text.begin(), text.end()};
}

std::vector<uint16_t> ramp(size_t count, uint16_t first) {
    std::vector<uint16_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(first + i);
    return words;
}

class FlashImage : public ::testing::Test {
protected:
    // Reads `blocks` as an image and writes its flash image into the scratch folder.
    std::unique_ptr<vormak::FlashImageWriter> write(const std::vector<xbvwriter::Chunk>& blocks,
                                                    const std::string& name = "flashImage.bin") {
        // XbvFile gets a pointer into bytes_ and the writer a reference to *image_, so both live
        // in the fixture and outlast this call. A second write() replaces them.
        bytes_ = xbvwriter::serialize(xbvwriter::image({xbvwriter::verf(1), xbvwriter::firmwareList(blocks)}));
        image_ = std::make_unique<vormak::XbvFile>(bytes_.data(), bytes_.size(), "test.xbv");
        EXPECT_EQ(image_->status(), vormak::kXbvOk) << image_->message();
        return std::make_unique<vormak::FlashImageWriter>(*image_, dir.file_path(name).c_str());
    }

    bytes_testing::ScratchDir dir;
    // Declared before image_, so the image that was built from these octets is destroyed first.
    Octets bytes_;
    std::unique_ptr<vormak::XbvFile> image_;
};

TEST_F(FlashImage, OneProgramBlockOfHundredWordsGivesTheExactFile) {
    auto writer = write({xbvwriter::fwdl(17, 0x200, ramp(100, 0x0100))});
    ASSERT_TRUE(writer->ok()) << writer->error();
    EXPECT_EQ(writer->size(), 224u);

    // The 32-bit fields show the mixed order: magic 0x5A523031 splits into words 0x5A52 and
    // 0x3031, each stored low octet first as 52 5A 31 30. The destination is 0xC00000 plus 0x200 /
    // 2.
    Octets expected = {0x52, 0x5A, 0x31, 0x30, 0x01, 0x00, 0x01, 0x00,  // magic, version 1, 1 block
                       0x01, 0x07,                                      // mask 1, type 7
                       0x00, 0x00, 0x18, 0x00,                          // offset 24
                       0xC0, 0x00, 0x00, 0x01,                          // destination 0xC00100
                       0x00, 0x00, 0x64, 0x00};                         // 100 words
    // The checksum is the plain 16-bit sum of the words: 100 * 256 + 4950 = 30550, or 0x7756,
    // stored as 56 77.
    uint16_t sum = 0;
    for (uint16_t w : ramp(100, 0x0100)) sum = static_cast<uint16_t>(sum + w);
    expected.push_back(static_cast<uint8_t>(sum & 0xFF));
    expected.push_back(static_cast<uint8_t>(sum >> 8));
    for (uint16_t w : ramp(100, 0x0100)) {
        expected.push_back(static_cast<uint8_t>(w & 0xFF));
        expected.push_back(static_cast<uint8_t>(w >> 8));
    }
    EXPECT_EQ(fileOctets(dir, "flashImage.bin"), expected);
}

TEST_F(FlashImage, EachSpaceGetsItsTypeMaskAndDestinationAndOffsetsChain) {
    struct Case {
        uint32_t space;
        uint8_t mask, type;
        uint32_t destination;
    };
    // Octet address 0x20 becomes word 0x10 in each destination.
    const Case cases[] = {{16, 2, 13, 0x8000 + 0x10}, {17, 1, 7, 0xC00010}, {32, 8, 13, 0x8010}, {33, 4, 7, 0xC00010}};
    std::vector<xbvwriter::Chunk> blocks;
    // Lengths of 3, 4, 5 and 6 words differ, so an offset advanced by the wrong block's size would
    // be noticed.
    for (size_t i = 0; i < std::size(cases); ++i) blocks.push_back(xbvwriter::fwdl(cases[i].space, 0x20, ramp(3 + i, 0)));
    auto writer = write(blocks);
    ASSERT_TRUE(writer->ok()) << writer->error();
    const Octets file = fileOctets(dir, "flashImage.bin");
    ASSERT_EQ(file.size(), 8u + 16 * 4 + 2 * (3 + 4 + 5 + 6));
    EXPECT_EQ(file[6], 4);
    // Undoes the file's order: the first two octets are bits 16-23 and 24-31, the next two bits
    // 0-7 and 8-15.
    auto field32 = [&](size_t at) {
        return uint32_t{file[at]} << 16 | uint32_t{file[at + 1]} << 24 | uint32_t{file[at + 2]} | uint32_t{file[at + 3]} << 8;
    };
    // Data starts behind the header and four entries at 72; the blocks then lie at 72, 78, 86 and
    // 96.
    uint32_t offset = 8 + 16 * 4;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].space);
        const size_t entry = 8 + 16 * i;
        EXPECT_EQ(file[entry], cases[i].mask);
        EXPECT_EQ(file[entry + 1], cases[i].type);
        EXPECT_EQ(field32(entry + 2), offset);
        EXPECT_EQ(field32(entry + 6), cases[i].destination);
        EXPECT_EQ(field32(entry + 10), 3 + i);
        offset += static_cast<uint32_t>(2 * (3 + i));
    }
}

TEST_F(FlashImage, ChecksumWrapsModulo65536) {
    auto writer = write({xbvwriter::fwdl(16, 0, {0xFFFF, 0x0002})});
    ASSERT_TRUE(writer->ok());
    const Octets file = fileOctets(dir, "flashImage.bin");
    // 0xFFFF + 0x0002 = 0x10001 keeps only 0x0001. The checksum is the last field of the entry at
    // 8, so it sits in octets 22 and 23.
    EXPECT_EQ(file[8 + 14], 0x01);
    EXPECT_EQ(file[8 + 15], 0x00);
}

TEST_F(FlashImage, NoBlocksLeavesAnEmptyFile) {
    auto writer = write({});
    ASSERT_TRUE(writer->ok());
    EXPECT_EQ(writer->size(), 0u);
    // No blocks is a success that still creates the file, unlike a refused block, which leaves
    // none.
    EXPECT_TRUE(std::filesystem::exists(dir.file_path("flashImage.bin")));
    EXPECT_EQ(std::filesystem::file_size(dir.file_path("flashImage.bin")), 0u);
    uint8_t piece[64];
    uint32_t offset = 0;
    EXPECT_EQ(writer->readPiece(piece, offset), 0u);
}

TEST_F(FlashImage, ReadsBackInPiecesOfSixtyFourFromOffsetZero) {
    auto writer = write({xbvwriter::fwdl(17, 0x200, ramp(100, 0))});
    // The writer still has the file open; its contents are complete on disk because write()
    // flushes them.
    const Octets file = fileOctets(dir, "flashImage.bin");
    std::vector<std::pair<uint32_t, size_t>> pieces;
    Octets back;
    uint8_t piece[64];
    uint32_t offset = 0;
    while (const size_t count = writer->readPiece(piece, offset)) {
        pieces.emplace_back(offset, count);
        back.insert(back.end(), piece, piece + count);
    }
    // Shows that the loop ended at the end of the file and not on a read error, which also returns
    // 0.
    EXPECT_TRUE(writer->ok());
    const std::vector<std::pair<uint32_t, size_t>> expected = {{0, 64}, {64, 64}, {128, 64}, {192, 32}};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(back, file);
}

TEST_F(FlashImage, BlockInAnotherSpaceIsRefusedBeforeTheFileIsMade) {
    // The first block is valid, so the refusal comes from the second, numbered 1. That no file
    // exists afterwards shows the check runs over the blocks before the file is opened.
    auto writer = write({xbvwriter::fwdl(17, 0, {1}), xbvwriter::fwdl(4, 0x10, {2})});
    EXPECT_FALSE(writer->ok());
    EXPECT_EQ(writer->size(), 0u);
    EXPECT_NE(writer->error().find("space 4"), std::string::npos) << writer->error();
    EXPECT_NE(writer->error().find("block 1"), std::string::npos) << writer->error();
    EXPECT_FALSE(std::filesystem::exists(dir.file_path("flashImage.bin")));
}

TEST_F(FlashImage, FileThatCannotBeCreatedNamesFileAndReason) {
    // A folder of that name makes the open fail, so the error must carry both the path and the
    // system's reason.
    std::filesystem::create_directory(dir.file_path("taken"));
    auto writer = write({xbvwriter::fwdl(17, 0, {1})}, "taken");
    EXPECT_FALSE(writer->ok());
    EXPECT_EQ(writer->size(), 0u);
    EXPECT_NE(writer->error().find(dir.file_path("taken")), std::string::npos) << writer->error();
    EXPECT_NE(writer->error().find("Is a directory"), std::string::npos) << writer->error();
}

}  // namespace
}  // namespace flash_test
