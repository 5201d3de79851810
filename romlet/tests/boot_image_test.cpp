/*
 * Checks the boot image built at compile time against values obtained independently of it: table
 * entries recomputed by another formula, known CRC-32 results, literal addresses and the checksum
 * held by the virtual chip. The tests only read the constant image or call crc32OfWords, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "boot_image.h"
#include "vdut/wifi_chip.h"

namespace {

using romlet::kBootImage;

// CRC-32 entry computed bit by bit, independently of the library's table code.
uint32_t referenceEntry(uint32_t n) {
    uint32_t c = n;
    // For an odd c, 0 - 1 wraps to all ones and keeps the polynomial; for an even c the mask is 0.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((0u - (c & 1u)) & 0xEDB88320u);
    return c;
}

TEST(BootImage, DataBlockIsTheCrcTableHighHalfFirstThenZero) {
    ASSERT_EQ(kBootImage.data.size(), 513u);
    for (uint32_t n = 0; n < 256; ++n) {
        EXPECT_EQ(kBootImage.data[2 * n], referenceEntry(n) >> 16) << "entry " << n;
        EXPECT_EQ(kBootImage.data[2 * n + 1], referenceEntry(n) & 0xFFFF) << "entry " << n;
    }
    // 256 entries of two words fill indices 0 to 511.
    EXPECT_EQ(kBootImage.data[512], 0);
    // Published values of the table.
    EXPECT_EQ(kBootImage.data[2], 0x7707);
    EXPECT_EQ(kBootImage.data[3], 0x3096);
    // Entry 255 starts at 2 * 255 = 510.
    EXPECT_EQ(kBootImage.data[510], 0x2D02);
    EXPECT_EQ(kBootImage.data[511], 0xEF8D);
}

TEST(BootImage, CrcOfWordsMatchesTheCheckValue) {
    // "123456789" as words, low octet first: the standard check value.
    const std::vector<uint16_t> words{0x3231, 0x3433, 0x3635, 0x3837};
    // With no input the initial and final inversions cancel out.
    EXPECT_EQ(romlet::crc32OfWords(std::vector<uint16_t>{}), 0u);
    // Eight octets "12345678" give 0x9AE0DAAF.
    EXPECT_EQ(romlet::crc32OfWords(words), 0x9AE0DAAFu);
}

TEST(BootImage, LayoutAndMailbox) {
    EXPECT_EQ(kBootImage.programBase, 0x100000u);
    EXPECT_EQ(kBootImage.code.size(), 1196u);
    // 0x100000 >> 11 is 0x200, already even, so the mask changes nothing.
    EXPECT_EQ(kBootImage.programWindow(), 0x0200);
    EXPECT_EQ(kBootImage.codeAddress(), 0x2000);
    EXPECT_EQ(kBootImage.dataAddress, 0xA800);
    EXPECT_EQ(kBootImage.startHigh, 0x0010);
    EXPECT_EQ(kBootImage.startLow, 0x0001);
    EXPECT_EQ(kBootImage.commandRegister, 0x8000);
    EXPECT_EQ(kBootImage.resultRegister, 0x8001);
    EXPECT_EQ(kBootImage.addressRegister, 0x8002);
    EXPECT_EQ(kBootImage.lengthRegister, 0x8003);
    EXPECT_EQ(kBootImage.bufferAddress, 0x4000);
    EXPECT_EQ(kBootImage.readyValue, romlet::kBootReadyValue);
}

TEST(BootImage, IsTheProgramTheVirtualChipRuns) {
    // The checksum spans the HALT filling too, so any change to the program or its length needs a
    // new constant in the virtual chip.
    EXPECT_EQ(romlet::crc32OfWords(kBootImage.code), vdut::kWifiBootCodeCrc);
    EXPECT_EQ(kBootImage.code[2], romlet::kBootReadyValue) << "the chip takes its ready value from code word 2";
}

}  // namespace
