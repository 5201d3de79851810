/*
 * Runs whole firmware downloads against a virtual DUT whose boot ROM starts the loaded code. The
 * usual path is to reset the process, install the boot ROM, write an image, connect, inject faults
 * if wanted and load. The tests then compare the returned status and last-error text with the
 * state of the DUT: program counters, memory and whether firmware was started. The cases follow
 * the steps of vormak_load_firmware, so a change in the order of those steps shows up as another
 * status or text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image_files.h"
#include "quellink.h"
#include "timing/stopwatch.h"
#include "timing/test_clock.h"
#include "vdut/boot.h"
#include "vdut/dut.h"
#include "vormak/download_internal.h"
#include "vormak/library.h"
#include "vormak/test_seams.h"
#include "vormak/vormak.h"
#include "vormak/xbv.h"
#include "vormak_testing/running_dut.h"

namespace download_test {
namespace {

static_assert(vormak::kSetupKeyWords == vdut::kSetupKeyWords, "library and chip agree on the key words");

// A powered virtual DUT with its boot ROM, nothing loaded, not connected;
// the library runs on a test clock, so commands to a silent chip time out at once.
class Download : public vormak_testing::FreshProcess {
protected:
    void SetUp() override {
        // Each look at the clock moves it on by 1 ms, so a 2000 ms wait ends after about 2000
        // reads without real waiting.
        clock.setAdvancePerReadNs(1'000'000);
        FreshProcess::SetUp();
        rom = vdut::installBootRom(dut);
    }
    // A null path asks for the id stored in the library, not for that of a file.
    static std::string buildId() {
        char out[256];
        EXPECT_EQ(vormak_get_firmware_build_id(nullptr, out), 0);
        return out;
    }
    // A register command against whatever runs on the DUT.
    static bool firmwareAnswers() {
        // Writes two words to a register and reads them back. The reading structure starts with
        // zeros, so a match can only come from the DUT. A failed command counts as no answer.
        const vormak_register written{0x0101, 0xBEEF, 0x1234};
        if (vormak_register_set(&written) != 0) return false;
        vormak_register read{0x0101, 0, 0};
        return vormak_register_get(&read) == 0 && read.regWord1 == 0xBEEF && read.regWord2 == 0x1234;
    }

    vdut::Dut& dut = vdut::dut();
    // Its firmware() stays null until the boot ROM has started something. The loops install a new
    // one after each resetProcess.
    std::shared_ptr<vdut::BootRom> rom;
};

TEST_F(Download, ConnectDownloadAndTalkToTheRunningFirmware) {
    struct Case {
        const char* settings;
        uint32_t codeBase;
    };
    // The identifier picks the row and the row its code base. 0x0122 is masked with 0x00FF to
    // 0x0022, the Veltra-4 row, so it shares 0xC00000 with the default chip.
    const Case cases[] = {
        {"SPITRANS=SIM", 0xC00000},                  // the default chip, identifier 0x0020
        {"SPITRANS=SIM SIMCHIPID=0x1001", 0x100000}, // a chip of the first family row
        {"SPITRANS=SIM SIMCHIPID=0x0122", 0xC00000},
    };
    const std::string path = writeImage("good");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        vormak_testing::resetProcess();
        rom = vdut::installBootRom(dut);
        ASSERT_EQ(vormak_connect(c.settings), 0);
        ASSERT_EQ(vormak_load_firmware(path.c_str()), 0) << vormak_get_last_error();
        EXPECT_STREQ(vormak_get_last_error(), "Operation completed successfully");

        EXPECT_TRUE(rom->registersInitialised());
        // The last word of the big block, at byte 0x80 + 510, with the value 0x30FF.
        EXPECT_EQ(dut.peekSpace(17, kBigBlockByte + 2 * 255), 0x3000 + 255);
        // Entry points are byte addresses and program counters word addresses: 0x24 / 2 is 0x12,
        // giving 0xC00012 or 0x100012.
        EXPECT_EQ(dut.programCounter(0), c.codeBase + kEntryByte / 2);
        EXPECT_EQ(dut.programCounter(1), c.codeBase + kEntryByte / 2);
        EXPECT_TRUE(dut.radioRunning());
        ASSERT_NE(rom->firmware(), nullptr) << "the boot descriptor started the firmware";
        EXPECT_EQ(vormak::firmwareEntryPoint1().space, 17u);
        EXPECT_EQ(vormak::firmwareEntryPoint2().space, 33u);
        EXPECT_EQ(buildId(), "uwb-sim test build 7");

        EXPECT_TRUE(firmwareAnswers());
        EXPECT_EQ(rom->firmware()->registerWords(0x0101), (std::pair<uint16_t, uint16_t>(0xBEEF, 0x1234)));
    }
}

// The cases are in the order in which the load reaches its steps, from the missing connection to
// the program counters. Texts from the image step carry the prefix "Firmware download failed: ",
// the others do not.
TEST_F(Download, EveryFailureHasItsStatusAndText) {
    struct Case {
        const char* name;
        ImageParts parts;
        std::function<void(vdut::Dut&)> prepare;  // faults, disconnection
        int status;
        std::string lastError;
    };
    auto noBuildId = ImageParts{};
    noBuildId.withBuildId = false;
    auto noCommandBuffer = ImageParts{};
    noCommandBuffer.table = {{1, 17, kEntryByte}, {2, 33, kEntryByte}};
    // Setting up the command channel accepts a table it cannot read and goes on without a command
    // buffer. The failure therefore appears only when downloadImage reads the table again, with
    // status 7 instead of 1.
    auto tableMissing = ImageParts{};
    tableMissing.tablePointerByte = 0x300;  // no table there
    const std::string missingPath = ::testing::TempDir() + "download_no_such_image.xbv";
    const std::string missingText = vormak::XbvFile(missingPath.c_str()).message();
    ASSERT_NE(missingText.find("Couldn't open"), std::string::npos) << missingText;

    const Case cases[] = {
        {"no connection", {}, [](vdut::Dut&) { vormak_disconnect(); }, 1, "Unable to connect, object NULL pointer"},
        {"table without command buffer", noCommandBuffer, nullptr, 1,
         "The firmware image's symbol look-up table has no command buffer entry (key 9)"},
        {"chip id unreadable", {}, [](vdut::Dut& d) { d.addFault(vdut::Fault::failRead(0xFE81)); }, 1,
         "Could not communicate with the device. Verify power and connections"},
        {"key word register refuses writes", {}, [](vdut::Dut& d) { d.addFault(vdut::Fault::failWrite(0x0055)); }, 6,
         "Failed to initialise the hardware registers"},
        {"image missing", {}, nullptr, 7, "Firmware download failed: " + missingText},
        {"table pointer to no table", tableMissing, nullptr, 7, "Firmware download failed: Failed to read SLUT"},
        {"no build id", noBuildId, nullptr, 7, "Firmware download failed: Failed to get build ID string"},
        {"block fails verification",
         {},
         [](vdut::Dut& d) {
             // Corrupts one word, the eleventh of the big block, at byte 0x94. The expected text
             // still names the whole block: 0x11 is space 17, 0x40 the word address of byte 0x80,
             // and 256 the length in words.
             vdut::Fault fault;
             fault.space = 17;
             fault.first = fault.last = kBigBlockByte + 2 * 10;
             fault.kind = vdut::FaultKind::CorruptWrite;
             d.addFault(fault);
         },
         3,
         "Firmware download failed: Block write-verify to DUT failed (addr: 0x11000040, len: 256)"},
        {"program counter write fails", {}, [](vdut::Dut& d) { d.addFault(vdut::Fault::failWrite(0xFFE9)); }, 3,
         "Failed to set Program Counter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vormak_testing::resetProcess();
        rom = vdut::installBootRom(dut);
        const std::string path = std::string(c.name) == "image missing" ? missingPath : writeImage("failure", c.parts);
        ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
        // Comes after the connection is made, so that a fault or a disconnection affects the load
        // and not vormak_connect.
        if (c.prepare) c.prepare(dut);
        EXPECT_EQ(vormak_load_firmware(path.c_str()), c.status);
        EXPECT_EQ(std::string(vormak_get_last_error()), c.lastError);
        // The processors are released as the last step before the wait for an answer, so a failure
        // in any of these steps leaves them stopped.
        EXPECT_EQ(rom->firmware(), nullptr) << "nothing started";
        EXPECT_FALSE(dut.radioRunning());
    }
    // The build id changes at the download step, also when the download fails.
    EXPECT_EQ(buildId(), "uwb-sim test build 7");
}

TEST_F(Download, MissingBuildIdIsRecordedAsSuch) {
    ImageParts parts;
    parts.withBuildId = false;
    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
    EXPECT_EQ(vormak_load_firmware(writeImage("no_id", parts).c_str()), 7);
    // The stored text lacks the "Firmware download failed: " prefix, which is added to the last
    // error alone.
    EXPECT_EQ(buildId(), "Failed to get build ID string");
}

TEST_F(Download, RegisterInitialisationRetriesAndKeepsTheLastWriteFailure) {
    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
    // The first attempt still makes its remaining writes, then reports failure, and the second
    // attempt succeeds.
    dut.addFault(vdut::Fault::failWrite(0x0055, 1));  // only the first key word write of the first attempt
    EXPECT_EQ(vormak_load_firmware(writeImage("retry").c_str()), 0);
    // Success does not clear the last error, so the text of the failed write remains although the
    // load returned 0. The address is space 4 with register word 0x55.
    EXPECT_STREQ(vormak_get_last_error(), "Write-verify to DUT failed (addr: 0x04000055)");
    EXPECT_NE(rom->firmware(), nullptr);
}

TEST_F(Download, EntryPointsDecideWhereAndWhetherTheFirmwareStarts) {
    struct Case {
        const char* name;
        ImageParts parts;
        uint32_t pc1;
        uint32_t pc2;
        bool answers;  // the firmware started and serves commands
    };
    ImageParts noPointer;
    noPointer.withTablePointer = false;
    ImageParts farEntry;
    // Byte 0x1000 is word 0x800, hence the expected 0xC00800. The extra block puts code with a
    // boot descriptor there, so this firmware does start.
    farEntry.table = {{1, 17, 0x1000}, {2, 33, kEntryByte}, {9, 16, kCommandBufferByte}};
    farEntry.extraBlocks = {xbvwriter::fwdl(17, 0x1000, codeAt(1, 0x5000))};
    ImageParts entryInDataSpace;
    // Space 16 is data memory, not the first processor's program space 17, and the expected
    // program counter is then 0.
    entryInDataSpace.table = {{1, 16, kEntryByte}, {2, 33, kEntryByte}, {9, 16, kCommandBufferByte}};
    ImageParts noEntryKeys;
    // With a table that lacks keys 1 and 2, both entry points become byte 0 of their program
    // space, not the default byte 36 used when there is no table.
    noEntryKeys.table = {{9, 16, kCommandBufferByte}};
    ImageParts noDescriptor;  // code at the entry point lacks the boot descriptor
    noDescriptor.table = {{1, 17, 0x1000}, {2, 33, kEntryByte}, {9, 16, kCommandBufferByte}};
    noDescriptor.extraBlocks = {xbvwriter::fwdl(17, 0x1000, {0x1234, 0x5678, 0x9ABC, 0xDEF0})};

    const Case cases[] = {
        // Without a table the processors start at byte 36, but no command
        // buffer is known, so there is nothing to ask whether it runs.
        {"no table pointer", noPointer, 0xC00012, 0xC00012, false},
        {"entry point far in", farEntry, 0xC00800, 0xC00012, true},
        {"entry point outside program space", entryInDataSpace, 0, 0xC00012, false},
        {"no entry point keys", noEntryKeys, 0xC00000, 0xC00000, false},
        {"no boot descriptor", noDescriptor, 0xC00800, 0xC00012, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vormak_testing::resetProcess();
        rom = vdut::installBootRom(dut);
        ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
        const int status = vormak_load_firmware(writeImage("entry", c.parts).c_str());
        // Without a known command buffer there is nothing to wait for, so the load returns 0
        // although no command can be answered. With one, a silent chip makes the load fail.
        const bool commandBufferKnown = c.parts.withTablePointer;
        if (c.answers || !commandBufferKnown) {
            EXPECT_EQ(status, 0) << vormak_get_last_error();
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(std::string(vormak_get_last_error()).rfind("Firmware did not start: no answer", 0), 0u)
                << vormak_get_last_error();
        }
        // Checked for failed loads too, because the program counters are set before the processors
        // start.
        EXPECT_EQ(dut.programCounter(0), c.pc1);
        EXPECT_EQ(dut.programCounter(1), c.pc2);
        EXPECT_EQ(firmwareAnswers(), c.answers);
    }
}

// Firmware that never takes up its command buffer is reported by the
// download itself, within about 2 s, with the reason.
TEST_F(Download, FirmwareThatDoesNotComeUpFailsTheDownloadWithinTwoSeconds) {
    struct Case {
        const char* name;
        ImageParts parts;
        std::function<void(vdut::Dut&)> prepare;
        std::string textStart;
    };
    const auto good = vdut::makeBootDescriptor(1);
    ImageParts brokenCheckWord;  // a later block overwrites the descriptor's check word
    // The block repeats the first four descriptor words with one bit of the check word flipped. It
    // is written correctly, so the download itself passes, and the fault shows only when the boot
    // ROM examines the descriptor.
    brokenCheckWord.extraBlocks = {xbvwriter::fwdl(17, kEntryByte, {good[0], good[1], good[2],
                                                                      static_cast<uint16_t>(good[3] ^ 1)})};
    // The command buffer's address in the chip's word addressing: 0x8000 + 0x400 / 2 is 0x8200,
    // the word named in the expected texts.
    constexpr uint16_t kStateWord = 0x8000 + kCommandBufferByte / 2;
    // The default chip has its doorbell at 0x006B. On the Veltra-4 and Panveltra rows that address
    // is a set-up register, where the same fault would stop the load earlier, during chip
    // preparation.
    const Case cases[] = {
        {"broken boot check word", brokenCheckWord, nullptr,
         "Firmware did not start: no answer on its command buffer (word 0x8200) within 2000 ms"},
        {"command buffer reads fail", {}, [](vdut::Dut& d) { d.addFault(vdut::Fault::failRead(kStateWord)); },
         "Firmware did not start: its command buffer (word 0x8200) cannot be written: "},
        {"doorbell lost", {}, [](vdut::Dut& d) { d.addFault(vdut::Fault::failWrite(0x006B)); },
         "Firmware did not start: no answer on its command buffer (word 0x8200) within 2000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vormak_testing::resetProcess();
        rom = vdut::installBootRom(dut);
        const std::string path = writeImage("silent", c.parts);
        ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
        if (c.prepare) c.prepare(dut);
        const benchkit::ClockTime before = clock.now();
        EXPECT_EQ(vormak_load_firmware(path.c_str()), 1);
        const uint32_t tookMs = benchkit::elapsedMsBetween(before, clock.now());
        // Leaves 200 ms of test-clock time for the other steps on top of the 2000 ms wait.
        EXPECT_LE(tookMs, 2200u);
        const std::string text = vormak_get_last_error();
        // Compares the beginning only, since one of the texts goes on with a reason after its
        // colon.
        EXPECT_EQ(text.rfind(c.textStart, 0), 0u) << text;
        EXPECT_LE(text.size(), 255u);
    }
}

// The project's sample image, once it has been built.
TEST_F(Download, SampleImageBootsTheVirtualDut) {
    const std::string path = std::string(BENCHKIT_BUILD_DIR) + "/firmware/uwb-sim.xbv";
    // Skips only when the file cannot be opened. A sample that opens but is damaged goes on and
    // fails the load below.
    if (vormak::XbvFile(path.c_str()).status() == vormak::kXbvCannotOpen) GTEST_SKIP() << path << " not built";
    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
    ASSERT_EQ(vormak_load_firmware(path.c_str()), 0) << vormak_get_last_error();
    EXPECT_NE(rom->firmware(), nullptr);
    EXPECT_TRUE(firmwareAnswers());
    // The sample's own id is not fixed here; it is enough that the initial text has been replaced.
    EXPECT_NE(buildId(), "(no firmware has been loaded)");
}

}  // namespace
}  // namespace download_test
