#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "vdut/serial_flash.h"
#include "vdut/uwb_firmware.h"

namespace {

using Octets = std::vector<uint8_t>;

TEST(SerialFlash, StartsErasedAndProgrammingOnlyClearsBits) {
    vdut::SerialFlash flash;
    Octets contents = flash.contents();
    ASSERT_EQ(contents.size(), 32u * 65536u);
    EXPECT_TRUE(std::all_of(contents.begin(), contents.end(), [](uint8_t b) { return b == 0xFF; }));

    ASSERT_EQ(flash.program(0x8000 + 2, Octets{0xF0, 0x3C}), vdut::kStatusOk);
    ASSERT_EQ(flash.program(0x8000 + 2, Octets{0x0F, 0xFF}), vdut::kStatusOk);  // unerased: AND
    contents = flash.contents();
    EXPECT_EQ(contents[0x10004], 0x00);
    EXPECT_EQ(contents[0x10005], 0x3C);

    ASSERT_EQ(flash.program(0, Octets{0x11}), vdut::kStatusOk);
    ASSERT_EQ(flash.eraseSector(0x8000), vdut::kStatusOk);  // sector 1 only
    contents = flash.contents();
    EXPECT_EQ(contents[0x10004], 0xFF);
    EXPECT_EQ(contents[0], 0x11);
}

TEST(SerialFlash, RefusesAddressesOffSectorsOrPastTheEnd) {
    vdut::SerialFlash flash;
    EXPECT_EQ(flash.eraseSector(0x8001), vdut::kStatusBadRequest);
    EXPECT_EQ(flash.eraseSector(32 * 0x8000), vdut::kStatusBadRequest);
    EXPECT_EQ(flash.program(0xFFFFF, Octets{1, 2, 3}), vdut::kStatusBadRequest);  // last word + one past
    EXPECT_EQ(flash.program(0xFFFFF, Octets{1, 2}), vdut::kStatusOk);
    EXPECT_EQ(flash.program(0xFFFFFFFF, Octets{1}), vdut::kStatusBadRequest);
}

TEST(SerialFlash, FaultsFailTheChosenNumberOfCommands) {
    vdut::SerialFlash flash;
    flash.failErases(2);
    flash.failPrograms(1);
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
        vdut::SerialFlash flash;
        ASSERT_TRUE(flash.attach(path, error)) << error;
        ASSERT_EQ(flash.program(0x40, Octets{0xAB, 0xCD}), vdut::kStatusOk);
    }  // saved when destroyed
    ASSERT_EQ(std::filesystem::file_size(path), 32u * 65536u);
    vdut::SerialFlash again;
    ASSERT_TRUE(again.attach(path, error)) << error;
    EXPECT_EQ(again.contents()[0x80], 0xAB);
    EXPECT_EQ(again.contents()[0x81], 0xCD);

    dir.write("short.img", "abc");
    EXPECT_FALSE(again.attach(dir.file_path("short.img"), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
