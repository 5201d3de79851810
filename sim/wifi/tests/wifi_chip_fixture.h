// The Wi-Fi chip of a freshly powered-up virtual DUT, its processor selected.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "vdut/power_on.h"
#include "vdut/wifi_chip.h"

namespace wifi_chip_test {

// The combo chip is the Wi-Fi chip once selected, as a host selects it.
class WifiChipFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dut.resetForTest();
        vdut::powerOn(dut);
        dut.selectCoreType(vdut::kCoreTypeWifiSelect);
        ASSERT_TRUE(dut.selectProcType(vdut::kProcTypeWifi));
        chip = vdut::wifiChip(dut);
        ASSERT_NE(chip, nullptr);
    }
    void TearDown() override {
        dut.resetForTest();
        vdut::powerOn(dut);
    }
    vdut::Dut& dut = vdut::dut();
    std::shared_ptr<vdut::WifiChip> chip;
};

}  // namespace wifi_chip_test
