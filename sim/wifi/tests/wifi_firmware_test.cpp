// The Wi-Fi firmware model on its own: when it boots, and what its mailbox
// answers to requests it cannot serve.  The library's tests (brisel) drive
// every command through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wifi_chip_fixture.h"
#include "wifichip/firmware_commands.h"

namespace {

using namespace wifichip::firmware;

class WifiFirmwareTest : public wifi_chip_test::WifiChipFixture {
protected:
    // Puts `image` into code memory, states `octets` as its length, points
    // the program counter at `pc` and starts the processor.
    void start(const std::string& image, uint32_t octets, uint32_t pc = kEntry) {
        ASSERT_TRUE(dut.resetAndStop());
        for (std::size_t i = 0; i < image.size(); i += 2) {
            const uint16_t high = i + 1 < image.size() ? static_cast<uint8_t>(image[i + 1]) : 0;
            dut.pokeSpace(kCodeSpace, kCodeBase + static_cast<uint32_t>(i),
                          static_cast<uint16_t>(static_cast<uint8_t>(image[i]) | high << 8));
        }
        dut.poke(kImageOctets, static_cast<uint16_t>(octets));
        dut.poke(kImageOctets + 1, static_cast<uint16_t>(octets >> 16));
        dut.poke(kReadyRegister, 0);
        dut.poke(kProgramCounter, static_cast<uint16_t>(pc >> 16));
        dut.poke(kProgramCounter + 1, static_cast<uint16_t>(pc));
        ASSERT_TRUE(dut.go());
    }
    void start(const std::string& image) { start(image, static_cast<uint32_t>(image.size())); }

    struct Answer {
        uint16_t answered, status, replyOctets;
        std::string text;
    };
    // Posts a command as a host does, through transport writes, and reads
    // the answer words and text.
    Answer post(uint16_t code, const std::vector<uint16_t>& request, uint16_t requestOctets) {
        const uint16_t header[] = {code, requestOctets, 0, 0, 0, 0, 0};
        for (uint16_t i = 0; i < 7; ++i) EXPECT_TRUE(dut.write(static_cast<uint16_t>(kMailboxCommand + i), header[i]));
        for (std::size_t i = 0; i < request.size(); ++i)
            EXPECT_TRUE(dut.write(static_cast<uint16_t>(kRequestBuffer + i), request[i]));
        EXPECT_TRUE(dut.write(kMailboxDoorbell, kDoorbellRing));
        Answer answer{dut.peek(kMailboxAnswered), dut.peek(kMailboxStatus), dut.peek(kMailboxReplyOctets), {}};
        for (uint16_t i = 0; i < dut.peek(kMailboxTextOctets); ++i) {
            const uint16_t word = dut.peek(static_cast<uint16_t>(kTextBuffer + i / 2));
            answer.text += static_cast<char>(i % 2 == 0 ? word & 0xFF : word >> 8);
        }
        return answer;
    }
};

TEST_F(WifiFirmwareTest, BootsOnlyAValidImageStartedAtItsEntry) {
    const std::string valid = "brisel-wifi-firmware 1.2.3.4\ncode";
    const struct {
        const char* name;
        std::string image;
        uint32_t octets;
        uint32_t pc;
        bool boots;
    } cases[] = {
        {"valid", valid, static_cast<uint32_t>(valid.size()), kEntry, true},
        {"odd length", valid + "x", static_cast<uint32_t>(valid.size() + 1), kEntry, true},
        {"bad header", "brisel-wifi-firmware 1.2.3\ncode", 31, kEntry, false},
        {"no length", valid, 0, kEntry, false},
        {"longer than code memory", valid, 4u * 1024 * 1024 + 1, kEntry, false},
        {"started elsewhere", valid, static_cast<uint32_t>(valid.size()), kEntry + 2, false},
        // The stated length cuts the header line short.
        {"length inside the header", valid, 10, kEntry, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.image, c.octets, c.pc);
        EXPECT_EQ(chip->firmwareRunning(), c.boots);
        EXPECT_EQ(dut.stopped(), !c.boots) << "an image that does not boot halts the processor";
        EXPECT_EQ(dut.peek(kReadyRegister), c.boots ? kReadyValue : 0);
        EXPECT_EQ(chip->firmwareVersion(), c.boots ? 0x01020304u : 0u);
        if (c.boots) {
            EXPECT_EQ(dut.peek(kVersionRegisters), 0x0102);
            EXPECT_EQ(dut.peek(kVersionRegisters + 1), 0x0304);
        }
    }
}

TEST_F(WifiFirmwareTest, MailboxRefusesUnknownCodesAndRequestsOfTheWrongLength) {
    start("brisel-wifi-firmware 1.2.3.4\n");
    const struct {
        const char* name;
        uint16_t code;
        std::vector<uint16_t> request;
        uint16_t octets;
        uint16_t status;
        std::string text;
    } cases[] = {
        {"unknown code", 99, {}, 0, kStatusBadRequest, "the firmware has no command 99"},
        {"short record", static_cast<uint16_t>(Command::CwStart), {0, 1}, 4, kStatusBadRequest,
         "command 5 takes a request of 18 octets, not 4"},
        {"set_value with more buf than val0", static_cast<uint16_t>(Command::SetValue), {kVidExtended, 1, 0, 0, 7, 8},
         12, kStatusBadRequest, "command 1 takes a request of 10 octets, not 12"},
        {"set_value with its buf", static_cast<uint16_t>(Command::SetValue), {kVidExtended, 1, 0, 0, 7}, 10,
         kStatusOk, ""},
        {"served", static_cast<uint16_t>(Command::InitRadio), {}, 0, kStatusOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = post(c.code, c.request, c.octets);
        EXPECT_EQ(answer.answered, kAnswered);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.text, c.text);
        EXPECT_EQ(answer.replyOctets, 0);
    }
    EXPECT_EQ(chip->firmwareCommandsServed(), 5u);
}

// Only the ring of the doorbell serves; a stop pauses the firmware, a reset
// ends it, and the next start boots it afresh.
TEST_F(WifiFirmwareTest, AnswersOnlyARingWhileRunning) {
    start("brisel-wifi-firmware 1.2.3.4\n");
    const auto initRadio = static_cast<uint16_t>(Command::InitRadio);
    ASSERT_TRUE(dut.write(kMailboxDoorbell, 2));
    EXPECT_EQ(chip->firmwareCommandsServed(), 0u);
    ASSERT_TRUE(dut.stop());
    EXPECT_EQ(post(initRadio, {}, 0).answered, 0);
    ASSERT_TRUE(dut.go());
    EXPECT_TRUE(chip->firmwareRunning());
    EXPECT_EQ(post(initRadio, {}, 0).status, kStatusOk);

    ASSERT_TRUE(dut.resetAndStop());
    EXPECT_FALSE(chip->firmwareRunning());
    EXPECT_EQ(chip->firmwareVersion(), 0u);
    EXPECT_EQ(post(initRadio, {}, 0).answered, 0);
    ASSERT_TRUE(dut.go());
    const Answer fresh = post(static_cast<uint16_t>(Command::DeinitRadio), {}, 0);
    EXPECT_EQ(fresh.status, kStatusWrongState);
    EXPECT_EQ(fresh.text, "the radio is off; call init_radio first");
    EXPECT_EQ(chip->firmwareCommandsServed(), 2u);
}

}  // namespace
