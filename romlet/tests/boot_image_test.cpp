/*
 * Pins the contents of kBootImage, block by block. The data words are checked against a CRC-32
 * table computed here, the addresses and mailbox registers against literal values, and the code by
 * its CRC against the one the virtual Wi-Fi chip expects, so image and simulation cannot drift
 * apart unnoticed.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "boot_image.h"
#include "bytes/crc32.h"
#include "wifichip/eeprom_boot.h"

namespace {

using romlet::kBootImage;

// CRC-32 entry computed bit by bit, independently of the library's table code.
uint32_t referenceEntry(uint32_t n) {
    uint32_t c = n;
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in just for odd c. For n = 1 the result is 0x77073096, stored as 0x7707 then 0x3096.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((0u - (c & 1u)) & 0xEDB88320u);
    return c;
}

TEST(BootImage, DataBlockIsTheCrcTableHighHalfFirstThenZero) {
    ASSERT_EQ(kBootImage.data.size(), 513u);
    for (uint32_t n = 0; n < 256; ++n) {
        EXPECT_EQ(kBootImage.data[2 * n], referenceEntry(n) >> 16) << "entry " << n;
        EXPECT_EQ(kBootImage.data[2 * n + 1], referenceEntry(n) & 0xFFFF) << "entry " << n;
    }
    EXPECT_EQ(kBootImage.data[512], 0);
    // Published values of the table.
    EXPECT_EQ(kBootImage.data[2], 0x7707);
    EXPECT_EQ(kBootImage.data[3], 0x3096);
    EXPECT_EQ(kBootImage.data[510], 0x2D02);
    EXPECT_EQ(kBootImage.data[511], 0xEF8D);
}

TEST(BootImage, LayoutAndMailbox) {
    EXPECT_EQ(kBootImage.programBase, 0x100000u);
    EXPECT_EQ(kBootImage.code.size(), 1196u);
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
    EXPECT_EQ(benchkit::crc32OfWords(kBootImage.code), wifichip::eeprom_boot::kCodeCrc);
    EXPECT_EQ(kBootImage.code[2], romlet::kBootReadyValue) << "the chip takes its ready value from code word 2";
}

}  // namespace
