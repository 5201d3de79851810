/*
 * Exercises the library's connection handling, last-error buffer, pointer translation and word
 * reads against a DUT object that lives in the test process. The tests act through the C exports,
 * then look at the shared state behind them: library() for the connection, quell_isopen() for the
 * transport and vdut::dut() for what reached the chip. Because all three outlast a single test,
 * the fixture resets them before and after each one. Pointer translation is pure arithmetic and is
 * tested without the fixture.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "quellink.h"
#include "vdut/dut.h"
#include "vormak/library.h"
#include "vormak/memory_reader.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

namespace {

constexpr const char* kSuccess = "Operation completed successfully";
constexpr const char* kBadSettings = "Unable to connect, bad transport settings";
constexpr const char* kAlreadyConnected = "Unable to connect, object NULL pointer";

// Returns a copy, because the export hands out a pointer to the one library buffer, which the next
// call may overwrite.
std::string lastError() { return vormak_get_last_error(); }

// Every test starts with no connection, a closed transport and a DUT at power-on.
class Frame : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Disconnecting leaves the transport open, so it has to be closed separately; otherwise a test
    // expecting quell_isopen() to be false could see the transport of an earlier test.
    static void reset() {
        vormak_disconnect();
        quell_close();
        vdut::dut().resetForTest();
    }
};

// Runs first in a fresh process: the state the library starts in.
TEST_F(Frame, StartsWithItsInitialTextsAndUnknownFirmwareVersions) {
    // The disconnect of SetUp already replaced "No error"; the constructor
    // default is visible through the state object.
    EXPECT_STREQ(vormak::LibraryState().lastError, "No error");
    EXPECT_STREQ(vormak::LibraryState().buildId, "(no firmware has been loaded)");
    EXPECT_EQ(vormak_get_version(), 0x0303);
    EXPECT_EQ(vormak_get_version2(), 0x03000300u);
    EXPECT_EQ(vormak_get_firmware_version(), 0xFFFF);
    EXPECT_EQ(vormak_get_firmware_version2(), 0xFFFFFFFFu);
    // Both sides are const char*, so this compares addresses and not characters.
    EXPECT_EQ(vormak_get_last_error(), vormak_get_last_error()) << "one buffer, owned by the library";
}

constexpr const char* kNotOpened = "Unable to connect, transport did not open: ";

struct ConnectCase {
    const char* name;
    const char* settings;
    int status;
    const char* message;  // kNotOpened: followed by the transport's own reason
    const char* reason;   // a part of that reason
};

// Deriving from Frame gives every parameter set its own reset, so no case inherits a connection or
// an open transport from the one before.
class ConnectSettings : public Frame, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectSettings, ConnectsOnlyWhenTheTransportOpened) {
    const ConnectCase& c = GetParam();
    EXPECT_EQ(vormak_connect(c.settings), c.status);
    const bool connected = vormak::library().connection != nullptr;
    EXPECT_EQ(connected, c.status == 0) << "no connection is left behind by a failed connect";
    // Compares pointers: a case takes this branch only by naming kNotOpened itself. Any other
    // message is compared as the complete text below.
    if (c.message == kNotOpened) {
        const char* reason = nullptr;
        quell_get_last_error(0, &reason);
        ASSERT_NE(reason, nullptr);
        // The last-error buffer has 256 characters including the terminator, so a long transport
        // reason is expected to be cut at 255.
        EXPECT_EQ(lastError(), (std::string(kNotOpened) + reason).substr(0, 255));
        EXPECT_NE(lastError().find(c.reason), std::string::npos) << lastError();
        EXPECT_FALSE(quell_isopen());
    } else {
        EXPECT_EQ(lastError(), c.message);
    }
    EXPECT_EQ(vormak_get_chip_id(), c.status == 0 ? vdut::kDefaultChipId : 0);
}

// The library looks for SPITRANS=USB anywhere in the text, but otherwise wants SPITRANS at the
// very start, in capitals. That is why "PORT=2 SPITRANS=USB" gets as far as the transport and
// fails with its reason, while " SPITRANS=SIM" is turned down by the library itself.
INSTANTIATE_TEST_SUITE_P(
    Frame, ConnectSettings,
    ::testing::Values(ConnectCase{"sim", "SPITRANS=SIM", 0, kSuccess, ""},
                      ConnectCase{"sim_with_variable", "SPITRANS=SIM SPIDEBUG_REPRODUCIBLE=OFF", 0, kSuccess, ""},
                      ConnectCase{"default", nullptr, 0, kSuccess, ""},
                      // Text that does not begin with SPITRANS, the empty text included.
                      ConnectCase{"empty", "", 1, kBadSettings, ""},
                      ConnectCase{"lower_case", "spitrans=LPT", 1, kBadSettings, ""},
                      ConnectCase{"no_spitrans", "LPT", 1, kBadSettings, ""},
                      ConnectCase{"leading_blank", " SPITRANS=SIM", 1, kBadSettings, ""},
                      // Settings the transport refuses, and adapters that are not there.
                      ConnectCase{"unknown_transport", "SPITRANS=FOO", 1, kNotOpened, "FOO"},
                      ConnectCase{"no_lpt_adapter", "SPITRANS=LPT", 1, kNotOpened, "LPT"},
                      ConnectCase{"no_usb_adapter", "SPITRANS=USB", 1, kNotOpened, "USB"},
                      ConnectCase{"usb_after_other_text", "PORT=2 SPITRANS=USB", 1, kNotOpened, "SPITRANS"},
                      ConnectCase{"bad_sim_value", "SPITRANS=SIM SIMPER=abc", 1, kNotOpened, "SIMPER"},
                      ConnectCase{"item_without_value", "SPITRANS=SIM SIMPER", 1, kNotOpened, "SIMPER"}),
    [](const ::testing::TestParamInfo<ConnectCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Frame, SecondConnectIsRefusedAndTheFirstKeepsWorking) {
    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
    // Kept to show by address that the refused calls did not replace the connection object.
    const vormak::zqcmd_spi* first = vormak::library().connection.get();
    vdut::dut().setChipId(0x1234);
    EXPECT_EQ(vormak_connect("SPITRANS=SIM"), 1);
    EXPECT_EQ(lastError(), kAlreadyConnected);
    EXPECT_EQ(vormak_connect("spitrans=LPT"), 1) << "the existing connection is checked first";
    EXPECT_EQ(lastError(), kAlreadyConnected);
    EXPECT_EQ(vormak::library().connection.get(), first);
    EXPECT_EQ(vormak_is_connected(), 1);
    EXPECT_EQ(vormak_get_chip_id(), 0x1234);
    EXPECT_EQ(vormak_disconnect(), 0);
    EXPECT_EQ(vormak_is_connected(), 0);
}

TEST_F(Frame, DisconnectDropsTheConnectionButLeavesTheTransportOpen) {
    // A failure text is planted first, so the success text seen afterwards must come from the
    // disconnect, which writes it even with nothing to drop.
    vormak::setLastError("something failed");
    EXPECT_EQ(vormak_disconnect(), 0) << "without a connection";
    EXPECT_EQ(lastError(), kSuccess);

    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
    vormak::library().connection->setCommandBuffer({16, 0x400});
    EXPECT_TRUE(vormak::library().connection->isReady());
    vormak::setLastError("something failed");
    EXPECT_EQ(vormak_disconnect(), 0);
    EXPECT_EQ(lastError(), kSuccess);
    EXPECT_EQ(vormak::library().connection, nullptr);
    EXPECT_NE(quell_isopen(), 0);
    EXPECT_EQ(vormak_get_chip_id(), 0) << "no connection";

    // A new connection starts with its command channel not set up.
    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
    // The command channel's state belongs to the connection object, so the buffer set on the
    // dropped connection must not show up in the new one.
    EXPECT_FALSE(vormak::library().connection->isReady());
    EXPECT_EQ(vormak::library().connection->commandBuffer().space, 0u);
    EXPECT_EQ(vormak::library().connection->doorbell(), 0x006B);
}

TEST_F(Frame, ConnectionCloseOnlyMarksTheChannelNotSetUp) {
    ASSERT_EQ(vormak_connect(nullptr), 0);
    vormak::zqcmd_spi& connection = *vormak::library().connection;
    EXPECT_EQ(connection.setCommandBuffer({16, 0x400}), 0);
    EXPECT_TRUE(vdut::dut().commandChannelSet());
    // Space 16 starts at word 0x8000 and counts in bytes: 0x8000 + 0x400 / 2 = 0x8200.
    EXPECT_EQ(vdut::dut().commandBuffer(), 0x8200);
    EXPECT_EQ(vdut::dut().commandDoorbell(), 0x006B);
    EXPECT_TRUE(connection.close());
    EXPECT_FALSE(connection.isReady());
    EXPECT_NE(quell_isopen(), 0);
    // close() was called on the object directly, so the library still holds the connection and
    // chip reads go on working.
    EXPECT_EQ(vormak_get_chip_id(), vdut::kDefaultChipId);
}

TEST_F(Frame, LastErrorCopiesTextsAndCutsFormattedOnesTo255) {
    vormak::setLastError("100% done %s %n %08X");
    EXPECT_EQ(lastError(), "100% done %s %n %08X") << "a message is never a format";

    const std::string longText(400, 'x');
    vormak::setLastError(longText.c_str());
    EXPECT_EQ(lastError(), longText.substr(0, 255));
    vormak::formatLastError("addr: 0x%08X, len: %d, %s", 0x11000080u, 4, longText.c_str());
    EXPECT_EQ(std::strlen(vormak_get_last_error()), 255u);
    // The prefix up to the last blank takes 26 characters, so the first 28 end with two of the
    // x's; the cut falls only in the long tail.
    EXPECT_EQ(lastError().substr(0, 28), "addr: 0x11000080, len: 4, xx");
}

// Addresses are in bytes and results in words. Space 1 starts at word 0x4000, so 0x11 gives 0x4000
// + 8 = 0x4008, the odd byte being rounded down. Space 4 starts at word 0, so 0x1FFFE gives 0xFFFF
// and 0x20000 falls outside. An empty optional stands for a refused pointer.
TEST(GenericPointer, TranslatesSpaces1_4_16AndRefusesTheRest) {
    struct Case {
        GenericPointer where;
        std::optional<uint16_t> word;
    };
    const Case cases[] = {
        {{1, 0}, 0x4000},       {{1, 0x11}, 0x4008},     {{1, 0x17FFE}, 0xFFFF},
        {{1, 0x18000}, {}},     // beyond the 64K-word map
        {{4, 0x1FD02}, 0xFE81}, {{4, 0x1FFFE}, 0xFFFF},  {{4, 0x20000}, {}},
        {{16, 2}, 0x8001},      {{16, 0xFFFE}, 0xFFFF},  {{16, 0x10000}, {}},
        {{0, 0}, {}},           {{17, 0}, {}},           {{32, 0}, {}},
        {{33, 0x100}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vormak::toWordAddress(c.where), c.word) << c.where.space << ":" << c.where.address;
    }
    // The top 8 bits hold the space and the low 24 the address. Space 0x21 is 33, which the table
    // above refuses: unpacking does not check whether a pointer can be translated.
    const GenericPointer unpacked = vormak::unpackPointer(0x21ABCDEF);
    EXPECT_EQ(unpacked.space, 0x21u);
    EXPECT_EQ(unpacked.address, 0xABCDEFu);
    EXPECT_EQ(vormak::packPointer(unpacked), 0x21ABCDEFu);
}

TEST_F(Frame, ConnectionReadsWordsOnlyAtTranslatablePointers) {
    ASSERT_EQ(vormak_connect(nullptr), 0);
    // Byte address 0x20 in space 1 is word 0x4000 + 0x10 = 0x4010; the second word read follows at
    // 0x4011.
    vdut::dut().poke(0x4010, 0xBEEF);
    vdut::dut().poke(0x4011, 0xCAFE);
    uint16_t words[2] = {};
    EXPECT_TRUE(vormak::library().connection->read({1, 0x20}, 2, words));
    EXPECT_EQ(words[0], 0xBEEF);
    EXPECT_EQ(words[1], 0xCAFE);

    // Clears the reads counted so far, so that the zero below speaks for the refused pointer
    // alone.
    vdut::dut().clearCounts();
    EXPECT_FALSE(vormak::library().connection->read({17, 0x20}, 2, words));
    EXPECT_EQ(vdut::dut().totalCounts().reads, 0u) << "untranslatable: no transport access";

    // The same pointer was read successfully above, so the failure now comes from the transport
    // access and not from translation.
    vdut::dut().addFault(vdut::Fault::failRead(0x4010));
    EXPECT_FALSE(vormak::library().connection->read({1, 0x20}, 2, words));
}

}  // namespace
