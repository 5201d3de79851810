/*
 * Calls the exported register and chip id functions, and the connection's verified writes, against
 * the firmware model, and checks the status, the last-error text and what reached the device. The
 * tests start from the fixture's open connection and then disconnect it, close it or add faults to
 * reach the failure paths. A register get is two exchanges, a set of variable 271 that selects the
 * register and a get of 270 that reads it, so it can fail in either half with a different status.
 * The error text is set to a known value first, so that an unwanted write to it shows.
 */
#include "running_dut.h"

namespace zqcmd_test {
namespace {

TEST_F(RunningDut, RegisterExportsWriteAndReadTheFirmwaresRegisters) {
    vormak::setLastError("earlier text");
    const vormak_register written{0x0105, 0x1234, 0xABCD};
    ASSERT_EQ(vormak_register_set(&written), 0);
    EXPECT_EQ(firmware->registerWords(0x0105), (std::pair<uint16_t, uint16_t>(0x1234, 0xABCD)));
    // Variable 270 is 0x010E, so its id travels as 14, 1. The eight payload words after the header
    // hold the register id and both values, low octet first, and two zeros. The sequence word is
    // compared with itself, so any number passes here.
    EXPECT_EQ(firmware->lastExchange().request,
              std::vector<uint16_t>({5, firmware->lastExchange().request[1], 14, 1, 0, 0x05, 0x01, 0x34, 0x12, 0xCD, 0xAB, 0, 0}));

    firmware->setRegisterWords(0x0200, 0x0F0E, 0x0D0C);
    vormak_register read{0x0200, 0, 0};
    ASSERT_EQ(vormak_register_get(&read), 0);
    EXPECT_EQ(read.regId, 0x0200);
    EXPECT_EQ(read.regWord1, 0x0F0E);
    EXPECT_EQ(read.regWord2, 0x0D0C);
    EXPECT_STREQ(vormak_get_last_error(), "earlier text") << "success leaves the text alone";
}

TEST_F(RunningDut, RegisterExportsConnectThemselvesOrFailCleanly) {
    // With no connection left, the set must connect on the default transport and find the command
    // buffer through openFromSlut before it can send.
    vormak_disconnect();
    const vormak_register written{7, 1, 2};
    ASSERT_EQ(vormak_register_set(&written), 0);
    ASSERT_NE(vormak::library().connection, nullptr);
    EXPECT_TRUE(connection().isReady());
    EXPECT_EQ(firmware->registerWords(7), (std::pair<uint16_t, uint16_t>(1, 2)));

    // No firmware running: the implicit connection cannot find a command
    // buffer, reports that, and is not kept.
    vormak_disconnect();
    vdut::dut().resetForTest();
    vormak_register read{7, 0, 0};
    EXPECT_EQ(vormak_register_get(&read), VORMAK_IMAGE_OR_CHANNEL);
    EXPECT_STREQ(vormak_get_last_error(),
                 "Unable to find the firmware's command buffer on the default transport, check correct firmware loaded");
    // Dropping the half-made connection lets the next call try from the start. Were it kept,
    // registerConnection would hand it out again without opening it.
    EXPECT_EQ(vormak::library().connection, nullptr);
    EXPECT_EQ(vormak_register_set(&written), VORMAK_IMAGE_OR_CHANNEL);
    EXPECT_TRUE(transportLockIsFree());
}

// Status 3 is a failed set and 2 a failed read. A get returns 3 when its select step already
// fails, and 2 only when the select went through and the answer was refused or too short. The
// short answer has five octets where the record needs six.
TEST_F(RunningDut, RegisterExportsTurnCommandFailuresIntoTheirStatus) {
    struct Case {
        const char* name;
        vdut::UwbFirmwareFaults faults;
        std::optional<vdut::VariableReply> registerReply;  // the firmware's answer to get 270
        bool closeChannel;
        int setStatus;
        int getStatus;
    };
    const Case cases[] = {
        {"before any download", {}, std::nullopt, true, 3, 3},
        {"status 1", faultsWith([](vdut::UwbFirmwareFaults& x) { x.forcedStatus = 1; }), std::nullopt, false, 3, 3},
        {"wrong sequence", faultsWith([](vdut::UwbFirmwareFaults& x) { x.wrongSequence = true; }), std::nullopt, false, 3, 3},
        {"get refused", {}, vdut::VariableReply{1, {}}, false, 0, 2},
        {"answer too short", {}, vdut::VariableReply{0, {1, 0, 2, 0, 3}}, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firmware->setFaults(c.faults);
        if (c.registerReply) {
            vdut::VariableHandler handler;
            // Only variable 270 is replaced. The select on 271 still reaches the model and
            // succeeds, so the failure falls in the second half of the get.
            handler.get = [reply = *c.registerReply](vdut::UwbFirmware&) { return reply; };
            handler.set = [](vdut::UwbFirmware&, std::span<const uint8_t>) -> uint16_t { return 0; };
            firmware->setVariableHandler(270, handler);
        }
        // Closing keeps the connection object, so registerConnection returns it as it is and does
        // not reopen it. The commands then fail without touching the transport, which the access
        // counts below confirm.
        if (c.closeChannel) connection().close();
        vdut::dut().clearCounts();

        vormak::setLastError("");
        const vormak_register written{3, 4, 5};
        EXPECT_EQ(vormak_register_set(&written), c.setStatus);
        EXPECT_STREQ(vormak_get_last_error(), c.setStatus ? vormak::kMsgCommandFailed : "");
        vormak_register read{3, 0xEEEE, 0xEEEE};
        EXPECT_EQ(vormak_register_get(&read), c.getStatus);
        EXPECT_STREQ(vormak_get_last_error(), vormak::kMsgCommandFailed);
        EXPECT_EQ(read.regWord1, 0xEEEE) << "a failed get leaves the record alone";
        if (c.closeChannel) {
            EXPECT_EQ(vdut::dut().totalCounts().reads + vdut::dut().totalCounts().writes, 0u);
        }
        EXPECT_TRUE(transportLockIsFree());

        // All cases share one fixture, so faults, handler and a closed channel must be undone
        // before the next case runs.
        firmware->clearFaults();
        firmware->removeVariableHandler(270);
        connection().openFromSlut();
    }
}

TEST_F(RunningDut, ChipIdNeedsOnlyAConnectionAndWritesNoText) {
    vormak::setLastError("kept");
    vdut::dut().setChipId(0x2A55);
    EXPECT_EQ(vormak_get_chip_id(), 0x2A55);
    // The id comes from a chip register and not through a command. A failed read gives 0, the same
    // answer as having no connection.
    vdut::dut().addFault(vdut::Fault::failRead(vdut::kChipIdRegister));
    EXPECT_EQ(vormak_get_chip_id(), 0);
    vdut::dut().clearFaults();
    vormak_disconnect();
    vormak::setLastError("kept");
    EXPECT_EQ(vormak_get_chip_id(), 0);
    EXPECT_STREQ(vormak_get_last_error(), "kept");
}

TEST_F(RunningDut, VerifiedWritesReportTheFailingAddress) {
    struct Case {
        GenericPointer where;
        uint32_t shown;
    };
    // The low 24 bits of the address are halved from octets to words and the space goes in the top
    // octet: space 17 is 0x11 and 0x100 / 2 is 0x80, giving 0x11000080. In the last case the
    // address has bits above those 24, and 0x11 | 0x03 gives the top octet 0x13.
    for (const Case c : {Case{{17, 0x100}, 0x11000080}, Case{{33, 0xFFFFFE}, 0x217FFFFF}, Case{{4, 0x1FD02}, 0x0400FE81},
                         Case{{0x11, 0x03000010}, 0x13000008}}) {
        EXPECT_EQ(vormak::verifiedWriteDisplayAddress(c.where), c.shown) << std::hex << c.where.space << ":" << c.where.address;
    }

    const uint16_t words[4] = {1, 2, 3, 4};
    vormak::setLastError("kept");
    EXPECT_TRUE(connection().writeWordVerified({17, 0x100}, 0x5A5A));
    EXPECT_TRUE(connection().writeBlockVerified({33, 0x200}, 4, words));
    EXPECT_EQ(vdut::dut().peekSpace(17, 0x100), 0x5A5A);
    // Addresses count octets, so the fourth word of the block lies at 0x200 + 3 * 2.
    EXPECT_EQ(vdut::dut().peekSpace(33, 0x206), 4);
    EXPECT_STREQ(vormak_get_last_error(), "kept");

    vdut::Fault fault;
    fault.space = 17;
    fault.first = 0x100;
    fault.last = 0x100;
    fault.access = vdut::FaultAccess::Write;
    fault.count = vdut::Fault::kEvery;
    vdut::dut().addFault(fault);
    EXPECT_FALSE(connection().writeWordVerified({17, 0x100}, 0x5A5A));
    EXPECT_STREQ(vormak_get_last_error(), "Write-verify to DUT failed (addr: 0x11000080)");
    // The block covers 0xFC, 0xFE, 0x100 and 0x102, so its third word meets the fault. The text
    // still gives the start of the block, 0xFC / 2 = 0x7E, and its length in words.
    EXPECT_FALSE(connection().writeBlockVerified({17, 0xFC}, 4, words));
    EXPECT_STREQ(vormak_get_last_error(), "Block write-verify to DUT failed (addr: 0x1100007E, len: 4)");
}

}  // namespace
}  // namespace zqcmd_test
