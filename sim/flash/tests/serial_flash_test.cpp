#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "vdut/boot.h"
#include "vdut/dut.h"
#include "vdut/serial_flash.h"
#include "vdut/uwb_firmware.h"

namespace {

using Octets = std::vector<uint8_t>;

TEST(SerialFlash, StartsErasedAndProgrammingOnlyClearsBits) {
    vdut::SerialFlash flash;
    Octets contents = flash.contents();
    ASSERT_EQ(contents.size(), 32u * 65536u);
    EXPECT_TRUE(std::all_of(contents.begin(), contents.end(), [](uint8_t b) { return b == 0xFF; }));

    // Word 0x8002 is byte 0x10004. The second program gives 0xF0 & 0x0F = 0x00 there, and 0x3C &
    // 0xFF = 0x3C in the next byte.
    ASSERT_EQ(flash.program(0x8000 + 2, Octets{0xF0, 0x3C}), vdut::kStatusOk);
    ASSERT_EQ(flash.program(0x8000 + 2, Octets{0x0F, 0xFF}), vdut::kStatusOk);  // unerased: AND
    contents = flash.contents();
    EXPECT_EQ(contents[0x10004], 0x00);
    EXPECT_EQ(contents[0x10005], 0x3C);

    // A marker in sector 0, to show that erasing its neighbour leaves it alone.
    ASSERT_EQ(flash.program(0, Octets{0x11}), vdut::kStatusOk);
    ASSERT_EQ(flash.eraseSector(0x8000), vdut::kStatusOk);  // sector 1 only
    contents = flash.contents();
    EXPECT_EQ(contents[0x10004], 0xFF);
    EXPECT_EQ(contents[0], 0x11);
}

TEST(SerialFlash, RefusesAddressesOffSectorsOrPastTheEnd) {
    vdut::SerialFlash flash;
    EXPECT_EQ(flash.eraseSector(0x8001), vdut::kStatusBadRequest);
    // 32 * 0x8000 is aligned to a sector but is the first word past the end.
    EXPECT_EQ(flash.eraseSector(32 * 0x8000), vdut::kStatusBadRequest);
    EXPECT_EQ(flash.program(0xFFFFF, Octets{1, 2, 3}), vdut::kStatusBadRequest);  // last word + one past
    EXPECT_EQ(flash.program(0xFFFFF, Octets{1, 2}), vdut::kStatusOk);
    EXPECT_EQ(flash.program(0xFFFFFFFF, Octets{1}), vdut::kStatusBadRequest);
}

TEST(SerialFlash, ReadsWhatIsThereAndNothingPastTheEnd) {
    vdut::SerialFlash flash;
    ASSERT_EQ(flash.program(0x8000, Octets{0x01, 0x02, 0x03}), vdut::kStatusOk);
    Octets out(4, 0xAA);
    ASSERT_EQ(flash.read(0x8000, out), vdut::kStatusOk);
    EXPECT_EQ(out, (Octets{0x01, 0x02, 0x03, 0xFF}));
    out.assign(4, 0xAA);
    EXPECT_EQ(flash.read(0xFFFFF, out), vdut::kStatusBadRequest) << "last word + one past";
    EXPECT_EQ(out, Octets(4, 0xAA)) << "a refused read fills nothing";
    Octets lastWord(2);
    EXPECT_EQ(flash.read(0xFFFFF, lastWord), vdut::kStatusOk);
    EXPECT_EQ(flash.read(0xFFFFFFFF, lastWord), vdut::kStatusBadRequest);
    EXPECT_TRUE(flash.readCommandServed()) << "the firmware serves reads unless told otherwise";
}

TEST(SerialFlash, FaultsFailTheChosenNumberOfCommands) {
    vdut::SerialFlash flash;
    flash.failErases(2);
    flash.failPrograms(1);
    flash.failReads(1);
    Octets out(1, 0xAA);
    EXPECT_EQ(flash.read(0, out), vdut::kStatusBadRequest);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(flash.read(0, out), vdut::kStatusOk);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(flash.readCommands(), 2u);
    ASSERT_EQ(flash.program(0, Octets{0x00}), vdut::kStatusBadRequest);
    EXPECT_EQ(flash.contents()[0], 0xFF) << "a failed program changes nothing";
    EXPECT_EQ(flash.program(0, Octets{0x00}), vdut::kStatusOk);
    EXPECT_EQ(flash.eraseSector(0), vdut::kStatusBadRequest);
    EXPECT_EQ(flash.contents()[0], 0x00) << "a failed erase changes nothing";
    EXPECT_EQ(flash.eraseSector(0), vdut::kStatusBadRequest);
    EXPECT_EQ(flash.eraseSector(0), vdut::kStatusOk);
    EXPECT_EQ(flash.eraseCommands(), 3u);
    EXPECT_EQ(flash.programCommands(), 2u);
}

TEST(SerialFlash, ContentsOutliveTheFlashInItsFile) {
    bytes_testing::ScratchDir dir;
    const std::string path = dir.file_path("flash.img");
    std::string error;
    {
        // The inner scope matters: a program alone does not save, so the file is complete only
        // after the destructor has run.
        vdut::SerialFlash flash;
        ASSERT_TRUE(flash.attach(path, error)) << error;
        ASSERT_EQ(flash.program(0x40, Octets{0xAB, 0xCD}), vdut::kStatusOk);
    }  // saved when destroyed
    ASSERT_EQ(std::filesystem::file_size(path), 32u * 65536u);
    vdut::SerialFlash again;
    ASSERT_TRUE(again.attach(path, error)) << error;
    EXPECT_EQ(again.contents()[0x80], 0xAB);
    EXPECT_EQ(again.contents()[0x81], 0xCD);

    // An existing file must hold exactly the flash's size, so three bytes are refused.
    dir.write("short.img", "abc");
    EXPECT_FALSE(again.attach(dir.file_path("short.img"), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

// A flash image of one block: header, one table entry, the words.
Octets flashImage(uint8_t mask, uint8_t type, uint32_t destination, const std::vector<uint16_t>& words) {
    auto put16 = [](Octets& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    // High half first, each half low byte first: 0x00C00012 becomes C0 00 12 00.
    auto put32 = [&](Octets& out, uint32_t v) {
        put16(out, static_cast<uint16_t>(v >> 16));
        put16(out, static_cast<uint16_t>(v & 0xFFFF));
    };
    Octets out;
    put32(out, 0x5A523031);
    put16(out, 1);
    put16(out, 1);
    out.push_back(mask);
    out.push_back(type);
    // Byte offset of the words: 8 octets of header plus 16 of table entry.
    put32(out, 24);
    put32(out, destination);
    put32(out, static_cast<uint32_t>(words.size()));
    // The checksum is the 16-bit sum of the words, wrapping modulo 0x10000.
    uint16_t sum = 0;
    for (uint16_t w : words) sum = static_cast<uint16_t>(sum + w);
    put16(out, sum);
    for (uint16_t w : words) put16(out, w);
    return out;
}

class FlashBoot : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset must come first, since it also removes any installed behaviour.
        dut.resetForTest();
        rom = vdut::installBootRom(dut);
    }
    void TearDown() override { dut.resetForTest(); }
    void resetAndGo() {
        ASSERT_TRUE(dut.selectProcType(vdut::kProcTypeRadio));
        ASSERT_TRUE(dut.resetAndStop());
        ASSERT_TRUE(dut.go());
    }

    vdut::Dut& dut = vdut::dut();
    std::shared_ptr<vdut::BootRom> rom;
};

TEST_F(FlashBoot, ChipStartsTheFirmwareItFindsInFlash) {
    const auto descriptor = vdut::makeBootDescriptor(1);
    std::vector<uint16_t> code(descriptor.begin(), descriptor.end());
    code.push_back(0x1234);
    // Program block at byte 0x24 of space 17: word 0x12.
    ASSERT_EQ(dut.serialFlash()->program(0, flashImage(1, 7, 0xC00012, code)), vdut::kStatusOk);
    resetAndGo();
    ASSERT_NE(rom->firmware(), nullptr);
    // The four descriptor words fill 8 bytes, so the fifth word lands at 0x2C.
    EXPECT_EQ(dut.peekSpace(17, 0x24 + 8), 0x1234);
    EXPECT_EQ(dut.programCounter(0), vdut::codeBaseForChip(dut.chipId()) + 0x12);
}

TEST_F(FlashBoot, DamagedOrMissingImageLeavesTheChipSilent) {
    const auto descriptor = vdut::makeBootDescriptor(1);
    std::vector<uint16_t> code(descriptor.begin(), descriptor.end());
    Octets damaged = flashImage(1, 7, 0xC00012, code);
    damaged.back() ^= 0x01;  // checksum no longer matches
    // Bit 31 set: past the 31-bit destination field, which once wrapped onto
    // word 0x12 and booted.
    const Octets beyond31Bits = flashImage(1, 7, 0x80C00012, code);
    for (const Octets& contents : {Octets{}, damaged, beyond31Bits}) {
        // Run again for each case because programming over the previous image would AND the two;
        // this erases the flash and brings a fresh boot ROM.
        SetUp();
        if (!contents.empty()) {
            ASSERT_EQ(dut.serialFlash()->program(0, contents), vdut::kStatusOk);
        }
        resetAndGo();
        EXPECT_EQ(rom->firmware(), nullptr);
        // Unwritten program memory reads 0, whereas a copied block would show kBootMagic here.
        EXPECT_EQ(dut.peekSpace(17, 0x24), 0) << "nothing copied";
    }
}

}  // namespace
