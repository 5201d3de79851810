#include "vdut/wifi_chip.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes_testing/scratch_dir.h"
#include "wifi_chip_fixture.h"
#include "wifichip/eeprom_boot.h"

namespace {

namespace eeprom_boot = wifichip::eeprom_boot;

// The chip on its own, started without the boot program: the library's
// tests (romlet) start it with the real one.
using WifiChipTest = wifi_chip_test::WifiChipFixture;

TEST_F(WifiChipTest, OtherCodeHaltsTheCoreWithoutAnAnswer) {
    dut.poke(eeprom_boot::kProgramWindowRegister, eeprom_boot::kProgramWindow);
    dut.poke(eeprom_boot::kPcHighRegister, 0x0010);
    dut.poke(eeprom_boot::kPcLowRegister, 0x0001);
    dut.poke(eeprom_boot::kResultRegister, 0x1111);
    ASSERT_TRUE(dut.go());
    EXPECT_TRUE(dut.stopped());
    EXPECT_FALSE(chip->bootProgramRunning());
    EXPECT_EQ(dut.peek(eeprom_boot::kResultRegister), 0x1111);
}

TEST_F(WifiChipTest, TheRadioCoreDoesNotReachTheModel) {
    dut.setCoreType(vdut::kCoreTypeRadio);
    dut.poke(eeprom_boot::kResultRegister, 0x1111);
    ASSERT_TRUE(dut.go());
    EXPECT_EQ(dut.peek(eeprom_boot::kResultRegister), 0x1111);
}

TEST_F(WifiChipTest, EepromSizeOutOfRangeIsRefused) {
    std::string error;
    EXPECT_FALSE(chip->setEepromWords(0, error));
    EXPECT_NE(error.find("1 to 65535"), std::string::npos) << error;
    EXPECT_FALSE(chip->setEepromWords(65536, error));
    EXPECT_EQ(chip->eepromWords(), vdut::kEepromDefaultWords);
    EXPECT_TRUE(chip->setEepromWords(65535, error)) << error;
    EXPECT_EQ(chip->eepromContents().size(), 65535u);
}

TEST_F(WifiChipTest, FileOfAnotherSizeIsRefused) {
    bytes_testing::ScratchDir scratch;
    const std::string file = scratch.write("short.bin", std::string(100, '\0'));
    std::string error;
    EXPECT_FALSE(chip->attachEeprom(file, error));
    EXPECT_NE(error.find("16384"), std::string::npos) << error;
    // The file holds zeros, so 0xFFFF shows that the blank fill survived the refused attach.
    EXPECT_EQ(chip->eepromContents()[0], 0xFFFF);
}

TEST(WifiBootFaultNames, ParseWithoutRegardToCase) {
    vdut::WifiBootFault fault{};
    EXPECT_TRUE(vdut::parseWifiBootFault("NeverClears", fault));
    EXPECT_EQ(fault, vdut::WifiBootFault::NeverClears);
    EXPECT_TRUE(vdut::parseWifiBootFault("sizezero", fault));
    EXPECT_EQ(fault, vdut::WifiBootFault::SizeZero);
    // One letter short of a known name, so a prefix must not match.
    EXPECT_FALSE(vdut::parseWifiBootFault("sizezer", fault));
    EXPECT_FALSE(vdut::parseWifiBootFault("", fault));
}

}  // namespace
