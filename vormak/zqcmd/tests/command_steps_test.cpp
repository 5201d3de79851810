// The shared command steps: payload packing and the set/get runners.
#include "running_dut.h"
#include "zqcmd/command_steps.h"

namespace zqcmd_test {
namespace {

using vormak::Payload;

// The seven octets put in take the front of the ten, so padToEnd fills the last three with zeros.
// 0x1234 goes in as 0x34, 0x12.
TEST(Payload, PacksLeastSignificantOctetFirstAndPads) {
    Payload<10> payload;
    payload.put16(0x1234).put32(0xA1B2C3D4).put8(0x7F).padToEnd();
    const std::vector<uint8_t> packed(payload.data(), payload.data() + payload.size());
    EXPECT_EQ(packed, (std::vector<uint8_t>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0x7F, 0, 0, 0}));
    EXPECT_FALSE(payload.overflowed());
}

TEST(Payload, PackingPastTheEndIsRemembered) {
    Payload<3> payload;
    // The first value takes two of the three octets, so the second, which needs two, no longer
    // fits.
    payload.put16(1).put16(2);
    EXPECT_TRUE(payload.overflowed());
    EXPECT_EQ(payload.size(), 3u) << "what fits stays; the rest is not cut silently but flagged";
}

class CommandSteps : public RunningDut {};

TEST_F(CommandSteps, AnOverflowedPayloadIsNotSent) {
    Payload<2> payload;
    // put16 already fills both octets, so put8 goes past the end before runSet sees the payload.
    payload.put16(7).put8(1);
    const uint64_t served = firmware->exchangesServed();
    EXPECT_EQ(vormak::runSet(kMibVar, payload, vormak::kMsgObjectNull), VORMAK_WRITE_FAILED);
    EXPECT_STREQ(vormak_get_last_error(),
                 "Command for variable 1000 not sent: its payload was packed past its 2 octets");
    // An unchanged count shows that the refusal comes before any exchange, and the fixture's value
    // 1, 2, 3 is still in place.
    EXPECT_EQ(firmware->exchangesServed(), served);
    EXPECT_EQ(firmware->mibValue(kMibVar), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(CommandSteps, SetThenGetThroughTheRunners) {
    Payload<4> payload;
    payload.put32(0x04030201);
    ASSERT_EQ(vormak::runSet(kMibVar, payload, vormak::kMsgObjectNull), VORMAK_OK);
    struct Keep final : vormak::AnswerDecoder {
        uint32_t value = 0;
        bool decode(std::span<const uint8_t> octets) override {
            if (octets.size() != 4) return false;
            value = vormak::octets32(octets, 0);
            return true;
        }
    } keep;
    ASSERT_EQ(vormak::runGet(kMibVar, keep), VORMAK_OK);
    EXPECT_EQ(keep.value, 0x04030201u);
    // Two octets make decode return false, which runGet turns into VORMAK_READ_FAILED with the
    // text for a bad length.
    firmware->setMibValue(kMibVar, {1, 2});
    EXPECT_EQ(vormak::runGet(kMibVar, keep), VORMAK_READ_FAILED);
    EXPECT_STREQ(vormak_get_last_error(), vormak::kMsgBadReadLength);
}

}  // namespace
}  // namespace zqcmd_test
