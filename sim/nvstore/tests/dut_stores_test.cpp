/*
 * Checks releasing and holding a DUT's two stores as a pair, with both attached to files. One
 * flash byte is changed in the setup while the EEPROM stays untouched, so the test can tell a
 * saved store from one that had nothing to save.
 */
#include "vdut/dut_stores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "vdut/dut.h"
#include "vdut/power_on.h"
#include "vdut/serial_flash.h"
#include "vdut/wifi_chip.h"

namespace {

// A DUT of its own with both stores in files, as a transport open leaves it.
class DutStores : public ::testing::Test {
protected:
    void SetUp() override {
        vdut::powerOn(dut);
        chip = vdut::wifiChip(dut);
        ASSERT_NE(chip, nullptr);
        ASSERT_TRUE(dut.serialFlash()->attach(flashFile, error)) << error;
        ASSERT_TRUE(chip->attachEeprom(eepromFile, error)) << error;
        ASSERT_EQ(dut.serialFlash()->program(0, std::vector<uint8_t>{0x12}), 0);
    }

    bytes_testing::ScratchDir scratch;
    const std::string flashFile = scratch.file_path("flash.img");
    const std::string eepromFile = scratch.file_path("eeprom.bin");
    vdut::Dut dut;
    std::shared_ptr<vdut::WifiChip> chip;
    std::string error;
};

TEST_F(DutStores, ReleasedStoresAreSavedAndFreeForAnotherUntilHeldAgain) {
    ASSERT_TRUE(vdut::releaseStores(dut, error)) << error;
    EXPECT_EQ(scratch.read("flash.img")[0], '\x12') << "saved as it was let go";
    EXPECT_FALSE(std::filesystem::exists(eepromFile)) << "the EEPROM never changed: no file";
    {
        vdut::SerialFlash other;
        ASSERT_TRUE(other.attach(flashFile, error)) << error;
        // 0x02 is 0x12 with bit 4 cleared, so the byte ends up the same whether programming
        // overwrites or, as in NOR flash, can only clear bits.
        ASSERT_EQ(other.program(0, std::vector<uint8_t>{0x02}), 0);
        EXPECT_FALSE(vdut::holdStores(dut, error));
        EXPECT_EQ(error.rfind("serial flash: '" + flashFile + "' is held by this process", 0), 0u) << error;
    }
    ASSERT_TRUE(vdut::holdStores(dut, error)) << error;
    EXPECT_EQ(dut.serialFlash()->contents()[0], 0x02) << "loaded anew: what the other wrote";

    // The lock is tried before the file is loaded, so this is refused although no EEPROM file
    // exists yet.
    vdut::NvStore other(2 * vdut::kEepromDefaultWords);
    EXPECT_FALSE(other.attach(eepromFile, error)) << "held again";
}

}  // namespace
