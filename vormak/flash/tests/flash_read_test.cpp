#include "vormak/flash_read.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vdut/dut.h"
#include "vdut/serial_flash.h"
#include "vdut/uwb_firmware.h"
#include "vormak/vormak.h"
#include "vormak_testing/running_dut.h"

namespace flash_test {
namespace {

using Octets = std::vector<uint8_t>;

Octets pattern(size_t count) {
    Octets octets(count);
    for (size_t i = 0; i < count; ++i)
        octets[i] = static_cast<uint8_t>(i * 13 + 5);
    return octets;
}

class FlashRead : public vormak_testing::RunningDut {
protected:
    void SetUp() override {
        RunningDut::SetUp();
        flash = vdut::dut().serialFlash();
    }
    std::shared_ptr<vdut::SerialFlash> flash;
};

TEST_F(FlashRead, ReadsWhatTheFlashHoldsInPiecesOfSixtyFour) {
    const Octets stored = pattern(200);
    ASSERT_EQ(flash->program(0x40, stored), vdut::kStatusOk);
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    Octets back(200);
    const vormak::FlashReadResult result =
        vormak::readFlash(0x80, back, [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); });
    ASSERT_EQ(result.status, vormak::FlashReadStatus::Read) << result.error;
    EXPECT_EQ(back, stored);
    EXPECT_EQ(flash->readCommands(), 4u) << "64 + 64 + 64 + 8 octets";
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (std::pair<uint64_t, uint64_t>{0, 200}));
    EXPECT_EQ(calls.back(), (std::pair<uint64_t, uint64_t>{200, 200}));

    Octets nothing;
    EXPECT_EQ(vormak::readFlash(0, nothing).status, vormak::FlashReadStatus::Read);
}

TEST_F(FlashRead, ReadsFailingFourTimesPassOnTheFifthAttempt) {
    flash->failReads(4);
    Octets back(64);
    EXPECT_EQ(vormak::readFlash(0, back).status, vormak::FlashReadStatus::Read);
    EXPECT_EQ(flash->readCommands(), 5u);
    EXPECT_EQ(back, Octets(64, 0xFF));
}

TEST_F(FlashRead, AStopRequestEndsTheReadBetweenPieces) {
    int asked = 0;
    Octets back(200, 0xAA);
    const vormak::FlashReadResult result = vormak::readFlash(0, back, {}, [&] { return ++asked == 3; });
    EXPECT_EQ(result.status, vormak::FlashReadStatus::Stopped);
    EXPECT_EQ(result.done, 128u);
    EXPECT_EQ(result.error, "Flash read stopped on request after 128 of 200 octets");
    EXPECT_EQ(flash->readCommands(), 2u) << "no piece after the request";
    EXPECT_EQ(back[127], 0xFF);
    EXPECT_EQ(back[128], 0xAA);
}

// A firmware that does not read, and what the read-back makes of it.
struct Misbehaviour {
    const char* name;
    std::function<void(vdut::UwbFirmware&, vdut::SerialFlash&)> arrange;
    vormak::FlashReadStatus status;
    std::string text;
};

class FlashReadFailure : public FlashRead, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(FlashReadFailure, SaysWhyAndWhere) {
    GetParam().arrange(*firmware, *flash);
    Octets back(100, 0xAA);
    const vormak::FlashReadResult result = vormak::readFlash(64, back);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_NE(result.error.find(GetParam().text), std::string::npos) << result.error;
}

vdut::VariableHandler answering(std::vector<uint8_t> octets) {
    return {[octets](vdut::UwbFirmware&) {
                return vdut::VariableReply{vdut::kStatusOk, octets};
            },
            [](vdut::UwbFirmware&, std::span<const uint8_t>) { return vdut::kStatusOk; }};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashReadFailure,
    ::testing::Values(
        Misbehaviour{
            "FirmwareWithoutTheCommand",
            [](vdut::UwbFirmware& fw, vdut::SerialFlash& flash) {
                flash.setReadCommandServed(false);
                vdut::installFlashHandlers(fw, vdut::dut().serialFlash());
            },
            vormak::FlashReadStatus::NoReadCommand,
            "Unable to read flash octet 64: the firmware refused the flash read command on each of 5 attempts"},
        Misbehaviour{"ReadsFailingFiveTimes", [](vdut::UwbFirmware&, vdut::SerialFlash& flash) { flash.failReads(5); },
                     vormak::FlashReadStatus::Failed, "flash octet 64: the firmware refused to read the piece"},
        Misbehaviour{"VariableKeptAsAPlainValue",
                     [](vdut::UwbFirmware& fw, vdut::SerialFlash&) { fw.removeVariableHandler(vdut::kVarFlashRead); },
                     vormak::FlashReadStatus::Failed, "the answer holds 8 octets, not 70"},
        Misbehaviour{"AnswerForAnotherPiece",
                     [](vdut::UwbFirmware& fw, vdut::SerialFlash&) {
                         std::vector<uint8_t> octets{0x10, 0, 0, 0, 64, 0};
                         octets.resize(70);
                         fw.setVariableHandler(vdut::kVarFlashRead, answering(octets));
                     },
                     vormak::FlashReadStatus::Failed, "the answer is for 64 octets at flash word 16"},
        Misbehaviour{"StalledFirmware",
                     [](vdut::UwbFirmware& fw, vdut::SerialFlash&) {
                         vdut::UwbFirmwareFaults faults;
                         faults.refuseBuffer = true;
                         fw.setFaults(faults);
                     },
                     vormak::FlashReadStatus::Failed, "the command to select the piece failed"}),
    [](const ::testing::TestParamInfo<Misbehaviour>& row) { return std::string(row.param.name); });

TEST_F(FlashRead, RangesOutsideTheFlashAndNoConnectionAreRefusedBeforeAnyCommand) {
    Octets two(2);
    EXPECT_EQ(vormak::readFlash(1, two).status, vormak::FlashReadStatus::Failed);
    const vormak::FlashReadResult past = vormak::readFlash(0x200000 - 1, two);
    EXPECT_EQ(past.status, vormak::FlashReadStatus::Failed);
    EXPECT_NE(past.error.find("2097152-octet flash"), std::string::npos) << past.error;
    EXPECT_EQ(flash->readCommands(), 0u);
    vormak_disconnect();
    EXPECT_EQ(vormak::readFlash(0, two).status, vormak::FlashReadStatus::NoConnection);
}

}  // namespace
}  // namespace flash_test
