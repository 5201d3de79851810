// The library's way to the chip: the firmware it loads boots in the virtual
// DUT, every command goes through the firmware's mailbox, and failures on
// the way come back with what failed.
#include <functional>

#include "fixture.h"
#include "quellink.h"
#include "vdut/wifi_chip.h"
#include "wifichip/firmware_commands.h"

namespace brisel_test {
namespace {

using namespace wifichip::firmware;

TEST_F(Library, LoadedFirmwareBootsInTheChipAndServesEachCommand) {
    radioOn();
    const auto chip = vdut::wifiChip(dut);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->firmwareRunning());
    EXPECT_EQ(chip->firmwareVersion(), 0x05020007u);
    EXPECT_EQ(dut.peek(kReadyRegister), kReadyValue);
    EXPECT_EQ(chip->firmwareCommandsServed(), 1u) << "init_radio";
    EXPECT_FALSE(dut.stopped()) << "the firmware keeps running";

    // The image lies in code memory as the file's octets, two a word.
    EXPECT_EQ(dut.peekSpace(kCodeSpace, kCodeBase), 'b' | 'r' << 8);

    brisel_rx_counters counters{};
    EXPECT_EQ(brisel_rx_read(&counters), BRISEL_WRONG_STATE);
    EXPECT_EQ(chip->firmwareCommandsServed(), 2u) << "a refusal is the firmware's too";
}

// A stopped processor answers nothing until it runs again; a reset ends the
// firmware, and the next start boots the image in code memory afresh.
TEST_F(Library, FirmwareAnswersOnlyWhileItsProcessorRuns) {
    radioOn();
    EXPECT_EQ(clock.sleepCalls(), 0u) << "a running firmware answers at once";
    ASSERT_EQ(quell_xap_stop(), 0);
    EXPECT_EQ(brisel_deinit_radio(nullptr), BRISEL_DUT_ERROR);
    EXPECT_EQ(lastError(), "deinit_radio: the firmware's answer did not come within 1000 ms; is the firmware still "
                           "running? load_firmware restarts it");
    EXPECT_GE(clock.sleptMs(), 1000u) << "the wait passed on the test clock";

    ASSERT_EQ(quell_xap_go(), 0);
    EXPECT_EQ(brisel_deinit_radio(nullptr), BRISEL_OK) << lastError();

    ASSERT_EQ(quell_xap_reset_and_stop(), 0);
    EXPECT_FALSE(vdut::wifiChip(dut)->firmwareRunning());
    EXPECT_EQ(brisel_init_radio(nullptr), BRISEL_DUT_ERROR);
    ASSERT_EQ(quell_xap_go(), 0);
    EXPECT_EQ(brisel_deinit_radio(nullptr), BRISEL_WRONG_STATE);
    EXPECT_EQ(lastError(), "deinit_radio: the radio is off; call init_radio first");
}

// Each case: a fault of the chip's accesses and the text the refused command gives.
TEST_F(Library, FailedChipAccessesNameWhatFailed) {
    const auto codeFault = [] {
        vdut::Fault fault;
        fault.space = kCodeSpace;
        fault.first = kCodeBase + 2;
        fault.last = kCodeBase + 2;
        fault.kind = vdut::FaultKind::CorruptWrite;
        fault.count = vdut::Fault::kEvery;
        return fault;
    };
    // The second read of the answer words: the first is the request's read-back.
    vdut::Fault answerPoll = vdut::Fault::failRead(kMailboxAnswered, 1);
    answerPoll.nth = 2;
    const struct {
        const char* name;
        vdut::Fault fault;
        std::function<int()> command;
        int status;
        const char* text;
    } cases[] = {
        {"request write", vdut::Fault::failWrite(kMailboxCommand), [] { return brisel_init_radio(nullptr); },
         BRISEL_DUT_ERROR,
         "init_radio: cannot write the request into the firmware's mailbox: quell_write_block_verify: write of 7 "
         "words at 0xB001 failed"},
        {"doorbell", vdut::Fault::failWrite(kMailboxDoorbell), [] { return brisel_init_radio(nullptr); },
         BRISEL_DUT_ERROR, "init_radio: cannot ring the firmware's doorbell: quell_write: write of 1 words at 0xB000 failed"},
        {"doorbell that never rings", vdut::Fault::corruptWrite(kMailboxDoorbell),
         [] { return brisel_init_radio(nullptr); }, BRISEL_DUT_ERROR,
         "init_radio: the firmware's answer did not come within 1000 ms"},
        {"answer", answerPoll, [] { return brisel_init_radio(nullptr); },
         BRISEL_DUT_ERROR,
         "init_radio: cannot read the firmware's answer: quell_read_block: read of 4 words at 0xB003 failed"},
        {"reply", vdut::Fault::failRead(kReplyBuffer),
         [] {
             brisel_gpio_levels levels{};
             return brisel_gpio_get(&levels);
         },
         BRISEL_DUT_ERROR, "gpio_get: cannot read the firmware's reply: quell_read_block: read of 2 words at 0xB810 failed"},
        {"error text", vdut::Fault::failRead(kTextBuffer),
         [] {
             brisel_tx_counters counters{};
             return brisel_tx_read(&counters);
         },
         BRISEL_DUT_ERROR,
         "tx_read: cannot read the firmware's error text: quell_read_block: read of "},
        {"download", codeFault(), [] { return brisel_load_firmware(sampleFirmware().c_str()); }, BRISEL_FIRMWARE,
         "load_firmware: cannot download the firmware into the chip's code memory: quell_writegp_block_verify: space "
         "17, byte address 0x800002 read back "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetProcess();
        ASSERT_EQ(brisel_connect(nullptr), BRISEL_OK) << lastError();
        ASSERT_EQ(brisel_load_firmware(sampleFirmware().c_str()), BRISEL_OK) << lastError();
        dut.addFault(c.fault);
        EXPECT_EQ(c.command(), c.status);
        EXPECT_EQ(lastError().substr(0, std::string(c.text).size()), c.text);
    }
    // After a failed download no firmware counts as loaded.
    EXPECT_EQ(brisel_init_radio(nullptr), BRISEL_FIRMWARE);
    EXPECT_EQ(brisel_get_firmware_version(), 0u);
}

}  // namespace
}  // namespace brisel_test
