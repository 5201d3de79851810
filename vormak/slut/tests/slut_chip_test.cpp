// The table reader against the virtual DUT's running firmware, through the
// transport, as the command transport uses it to find the command buffer.
#include "vormak/slut.h"

#include <gtest/gtest.h>

#include "vdut/uwb_firmware.h"

namespace {

using vormak::ZandrelSlut;

class SlutOnChip : public ::testing::Test {
protected:
    void SetUp() override {
        vdut::dut().resetForTest();
        ASSERT_NE(quell_open("SPITRANS=SIM", 1, -1), 0);
    }
    void TearDown() override {
        quell_close();
        vdut::dut().resetForTest();
    }
};

TEST_F(SlutOnChip, FindsTheCommandBufferOfTheRunningFirmware) {
    auto firmware = vdut::startUwbFirmware(vdut::dut());
    ZandrelSlut slut;  // reads through the transport itself
    ASSERT_TRUE(slut.readFromChip());
    ASSERT_TRUE(slut.contains(9));
    EXPECT_EQ(vormak::toWordAddress(slut.lookup(9)), firmware->layout().commandBufferWord);
    EXPECT_EQ(slut.entries().size(), 1u);
}

TEST_F(SlutOnChip, FailsWithoutFirmwareOrWhenThePointerCannotBeRead) {
    ZandrelSlut before;
    EXPECT_FALSE(before.readFromChip()) << "nothing published: the pointer names space 0";

    vdut::startUwbFirmware(vdut::dut());
    vdut::dut().addFault(vdut::Fault::failRead(vdut::kSlutPointerHighWord));
    ZandrelSlut unreadable;
    EXPECT_FALSE(unreadable.readFromChip());
}

}  // namespace
