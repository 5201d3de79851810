/*
 * Drives quadrom end to end against the process-wide virtual DUT: boot download, EEPROM reads and
 * writes, and size queries. The fixture resets the transport and the chip, powers the chip up and
 * opens the simulated transport. Tests then put faults on registers or into the boot program and
 * check the returned error, the chip's state and the access counts. Waiting is measured on a test
 * clock, so timeouts are checked in simulated milliseconds. Tests of a failing command boot first
 * and add the fault afterwards, so that it cannot spoil the download.
 */
#include "quadrom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "quellink.h"
#include "quellink_testing.h"
#include "timing/test_clock.h"
#include "vdut/dut.h"
#include "vdut/power_on.h"
#include "vdut/wifi_chip.h"

namespace {

using E = quadrom::error;

// The text pointer starts as null, so the result is "(none)" when the transport supplies no text.
std::string transportError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text ? text : "(none)";
}

// Words are taken modulo 65536: seed 0x0102 gives 0x0102, 0x9F39, 0x3D70. The step is odd, so no
// value repeats within 65536 words and a shifted or swapped block shows up in a comparison.
std::vector<uint16_t> pattern(std::size_t count, uint16_t seed) {
    std::vector<uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(seed + i * 0x9E37u);
    return words;
}

// Names parametrised cases by their row's name.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

// A powered-up virtual DUT that is the Wi-Fi chip, the transport open on it
// and the test clock in place.
class QuadromTest : public ::testing::Test {
protected:
    // The order matters: resetting the DUT removes its behaviours, powerOn installs them again,
    // and the open comes last because its settings configure the chip that is then in place.
    void SetUp() override {
        quellink::testing::resetForTest();
        dut.resetForTest();
        vdut::powerOn(dut);
        open("SPITRANS=SIM SIMCORETYPE=3");
    }
    // The DUT outlives the test, so faults, counts and EEPROM contents would leak into the next
    // one. It is left powered up, as a new process would find it.
    void TearDown() override {
        quellink::testing::resetForTest();
        dut.resetForTest();
        vdut::powerOn(dut);
    }
    // Closes the current transport first, so a test can reopen with other settings. A failed
    // ASSERT returns from this helper alone; the calling test carries on.
    void open(const std::string& settings) {
        quell_close();
        ASSERT_NE(quell_open(settings.c_str(), 1, -1), 0) << transportError();
    }
    std::shared_ptr<vdut::WifiChip> chip() { return vdut::wifiChip(dut); }
    // A boot download writes the program window register 0xFE9E once, so its write count is the
    // number of downloads since the counts were last cleared.
    uint64_t downloads() { return dut.counts(0xFE9E).writes; }

    vdut::Dut& dut = vdut::dut();
    // Declared before scopedClock, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    benchkit::TestClock clock;
    benchkit::ScopedClock scopedClock{clock};
};

// Fixes the number as well as the text of each error. The last three rows step just outside the
// range on both sides and far beyond it, where the lookup must fall back instead of indexing a
// table.
TEST(QuadromErrorText, EveryValueAndUnknown) {
    const std::vector<std::pair<int, std::string>> cases{
        {0, "No error"},
        {1, "Chip not recognised"},
        {2, "Unable to read from Veltra"},
        {3, "Unable to write to Veltra"},
        {4, "Couldn't stop Veltra"},
        {5, "Couldn't start Veltra"},
        {6, "EEPROM boot program failed to initialise"},
        {7, "EEPROM boot program halted"},
        {8, "XAP error"},
        {9, "Timeout waiting on Veltra"},
        {10, "EEPROM not responding"},
        {-1, "Unknown error"},
        {11, "Unknown error"},
        {0x7FFFFFFF, "Unknown error"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(quadrom::GetErrorText(static_cast<E>(value)), text) << "value " << value;
}

// The boot program counts as running although the processor is stopped afterwards: the download
// starts it, then stops the processor so that later commands can be prepared. The last check
// allows a single write to 0xFDBA in the whole sequence.
TEST_F(QuadromTest, DownloadBootStartsTheProgramAndLeavesTheProcessorStopped) {
    const quadrom rom;
    EXPECT_EQ(rom.DownloadBoot(), E::no_error);
    EXPECT_TRUE(chip()->bootProgramRunning());
    EXPECT_EQ(dut.selectedProcType(), vdut::kProcTypeWifi);
    EXPECT_TRUE(dut.stopped());
    EXPECT_EQ(dut.counts(0xFDBA).writes, 1u);
}

// The virtual DUT's default is a combo chip: selecting the Wi-Fi chip makes
// it one, with no setting.
TEST_F(QuadromTest, ComboChipBecomesTheWifiChipWhenSelected) {
    open("SPITRANS=SIM SIMCORETYPE=combo");
    EXPECT_EQ(dut.coreType(), vdut::kCoreTypeRadio);
    const quadrom rom;
    EXPECT_EQ(rom.DownloadBoot(), E::no_error);
    EXPECT_EQ(dut.coreType(), vdut::kCoreTypeWifi);
    EXPECT_TRUE(chip()->bootProgramRunning());
}

// Counts are cleared after the open, so the zero total covers GetSize alone. The core type must
// therefore be judged without a register access.
TEST_F(QuadromTest, ChipOfAnotherCoreTypeIsNotRecognisedAndNotTouched) {
    for (const char* coreType : {"2", "4"}) {
        open(std::string("SPITRANS=SIM SIMCORETYPE=") + coreType);
        dut.clearCounts();
        quadrom rom;
        uint16_t size = 0;
        EXPECT_EQ(rom.GetSize(size), E::chip_not_recognised) << "core type " << coreType;
        EXPECT_EQ(dut.totalCounts().reads + dut.totalCounts().writes, 0u) << "core type " << coreType;
    }
}

// One way the boot download meets a failing chip access.
struct BootCase {
    std::string name;
    vdut::Fault fault;
    E expected;
};

class QuadromBootFailure : public QuadromTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(QuadromBootFailure, GivesItsError) {
    dut.addFault(GetParam().fault);
    const quadrom rom;
    EXPECT_EQ(rom.DownloadBoot(), GetParam().expected);
}

// The rows follow the download from window to data, code, program counter and mailbox. The fault
// addresses lie inside the blocks: 0xA9FF is data word 511 (0xA800 + 0x1FF) and 0x2400 is code
// word 1024 of 1196, so an error late in a block must be noticed too. A corrupted write reports
// success to the host and is found by reading back, yet gives the same error as a refused one. A
// failed write to 0xFDBA is the one row that still ends in no_error.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuadromBootFailure,
    ::testing::Values(
        BootCase{"ResetControlWriteIsNotExamined", vdut::Fault::failWrite(0xFDBA), E::no_error},
        BootCase{"ProgramWindowWriteFails", vdut::Fault::failWrite(0xFE9E), E::write_failed},
        BootCase{"DataBlockDoesNotVerify", vdut::Fault::corruptWrite(0xA9FF), E::write_failed},
        BootCase{"CodeBlockWriteFails", vdut::Fault::failWrite(0x2400), E::write_failed},
        BootCase{"ProgramCounterHighWriteFails", vdut::Fault::failWrite(0xFFE9), E::start_failed},
        BootCase{"ProgramCounterLowDoesNotVerify", vdut::Fault::corruptWrite(0xFFEA), E::start_failed},
        BootCase{"CommandRegisterUnreadableAfterStop", vdut::Fault::failRead(0x8000), E::boot_halted},
        BootCase{"ResultRegisterUnreadable", vdut::Fault::failRead(0x8001), E::boot_init_failed},
        BootCase{"ResultRegisterNotTheReadyValue", vdut::Fault::corruptRead(0x8001), E::boot_init_failed}),
    caseName<BootCase>);

TEST_F(QuadromTest, CodeThatIsNotTheBootProgramHaltsTheCore) {
    // The chip ignores the code: every word lands flipped, and read back flipped
    // again, so the verified download passes but the chip holds other code.
    vdut::Fault flipWrites = vdut::Fault::corruptWrite(0x2000);
    // A write stores value ^ flip and a read returns stored ^ flip. With the same mask f both ways
    // the host sees v ^ f ^ f = v, while the chip's behaviour works on v ^ f.
    vdut::Fault flipReads = vdut::Fault::corruptRead(0x2000);
    dut.addFault(flipWrites);
    dut.addFault(flipReads);
    const quadrom rom;
    EXPECT_EQ(rom.DownloadBoot(), E::boot_init_failed);
    EXPECT_FALSE(chip()->bootProgramRunning());
}

// A failed initialisation still counts as a download made by this object. The following Read goes
// straight to its command and succeeds, and the program window is not written a second time.
TEST_F(QuadromTest, AfterAFailedInitialisationReadsDoNotDownloadAgain) {
    dut.addFault(vdut::Fault::corruptRead(0x8001, 2));
    const quadrom rom;
    ASSERT_EQ(rom.DownloadBoot(), E::boot_init_failed);
    ASSERT_EQ(downloads(), 1u);
    std::vector<uint16_t> words(4);
    EXPECT_EQ(rom.Read(0, words.data(), 4), E::no_error);
    EXPECT_EQ(downloads(), 1u);
}

// The knowledge that the chip is booted belongs to the object and travels with assignment. The
// copy therefore adds no download, while a newly made object downloads again even though the chip
// already runs the program.
TEST_F(QuadromTest, AnAssignedObjectUsesTheBootOfItsSource) {
    quadrom booted;
    ASSERT_EQ(booted.DownloadBoot(), E::no_error);
    quadrom copy;
    copy = booted;
    uint16_t size = 0;
    EXPECT_EQ(copy.GetSize(size), E::no_error);
    EXPECT_EQ(size, 8192);
    EXPECT_EQ(downloads(), 1u);
    const quadrom fresh;
    std::vector<uint16_t> words(1);
    EXPECT_EQ(fresh.Read(0, words.data(), 1), E::no_error);
    EXPECT_EQ(downloads(), 2u);
}

// A mailbox command against a misbehaving boot program, timed on the test clock.
struct CommandCase {
    std::string name;
    vdut::WifiBootFault fault;
    char operation; // 'r' read, 'w' write, 's' size
    E expected;
    uint64_t minMs; // test-clock time the command took
    uint64_t maxMs;
};

class QuadromCommand : public QuadromTest, public ::testing::WithParamInterface<CommandCase> {};

// The boot must finish before the fault is set, and the clock counts are reset after that, so
// sleptMs() holds the time of the one command.
TEST_P(QuadromCommand, GivesItsErrorInItsTime) {
    const CommandCase& c = GetParam();
    quadrom rom;
    ASSERT_EQ(rom.DownloadBoot(), E::no_error);
    chip()->setFault(c.fault);
    clock.resetCounts();
    std::vector<uint16_t> words(16, 0x1234);
    uint16_t size = 0;
    // Any letter other than 'r' or 'w' runs the size query.
    const E result = c.operation == 'r'   ? rom.Read(0, words.data(), 16)
                     : c.operation == 'w' ? rom.Write(0, words.data(), 16)
                                          : rom.GetSize(size);
    EXPECT_EQ(result, c.expected) << quadrom::GetErrorText(result);
    EXPECT_GE(clock.sleptMs(), c.minMs);
    EXPECT_LE(clock.sleptMs(), c.maxMs);
}

// A command that ends normally takes one 10 ms wait. Reads and writes give up after 300 ms and the
// size query after 4000 ms, so their windows start one millisecond later. With KeepsRunning the
// size query ends by 310 ms, far below its own limit, which shows that the probe ended it. For a
// read the probe and the time limit fall almost together, and the probe must win: the result is
// no_error, not chip_timeout.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuadromCommand,
    ::testing::Values(
        CommandCase{"ReadDone", vdut::WifiBootFault::None, 'r', E::no_error, 10, 10},
        CommandCase{"ReadNeverClearsTimesOut", vdut::WifiBootFault::NeverClears, 'r', E::chip_timeout, 301, 310},
        CommandCase{"WriteNeverClearsTimesOut", vdut::WifiBootFault::NeverClears, 'w', E::chip_timeout, 301, 310},
        CommandCase{"SizeNeverClearsTimesOut", vdut::WifiBootFault::NeverClears, 's', E::chip_timeout, 4001, 4010},
        CommandCase{"ReadHaltsBusy", vdut::WifiBootFault::HaltsBusy, 'r', E::boot_halted, 10, 10},
        CommandCase{"SizeHaltsBusy", vdut::WifiBootFault::HaltsBusy, 's', E::boot_halted, 10, 10},
        CommandCase{"ReadKeepsRunningIsStoppedByTheProbe", vdut::WifiBootFault::KeepsRunning, 'r', E::no_error, 300, 310},
        CommandCase{"SizeKeepsRunningIsStoppedByTheProbe", vdut::WifiBootFault::KeepsRunning, 's', E::no_error, 300, 310},
        CommandCase{"SizeZeroIsNotResponding", vdut::WifiBootFault::SizeZero, 's', E::eeprom_not_responding, 10, 10}),
    caseName<CommandCase>);

// With 650 ms per clock reading about six readings fit into the 4000 ms limit (6 x 650 = 3900).
// The probe must come once its mark has been passed, since the clock jumps over the mark itself.
TEST_F(QuadromTest, ProbeStillComesWhenTheHostFallsBehind) {
    quadrom rom;
    ASSERT_EQ(rom.DownloadBoot(), E::no_error);
    chip()->setFault(vdut::WifiBootFault::KeepsRunning);
    // Each clock reading costs 650 ms more: the first pass already sees more
    // than 600 ms, past the first probe mark.  The 4000 ms size command still
    // ends at a probe instead of timing out.
    clock.setAdvancePerReadNs(650'000'000);
    uint16_t size = 0;
    EXPECT_EQ(rom.GetSize(size), E::no_error);
    EXPECT_EQ(size, 8192);
}

// One Write and Read back of a range of the EEPROM.
struct RangeCase {
    std::string name;
    uint16_t address;
    int count;
};

class QuadromRoundTrip : public QuadromTest, public ::testing::WithParamInterface<RangeCase> {};

// Checks three things: the words come back, Read stays within count, and the chip holds the words
// at the given address. The last one catches an address error that Write and Read have in common.
// No DownloadBoot call is made, so the first Write has to boot by itself, and the Read must not do
// so again.
TEST_P(QuadromRoundTrip, ReadsBackWhatWasWritten) {
    const RangeCase& c = GetParam();
    quadrom rom;
    const std::vector<uint16_t> written = pattern(static_cast<std::size_t>(c.count), c.address);
    ASSERT_EQ(rom.Write(c.address, written.data(), c.count), E::no_error);
    // One word longer than the range; the 0xDEAD at its end reveals a Read that runs over.
    std::vector<uint16_t> read(written.size() + 1, 0xDEAD);
    ASSERT_EQ(rom.Read(c.address, read.data(), c.count), E::no_error);
    EXPECT_EQ(std::vector<uint16_t>(read.begin(), read.end() - 1), written);
    EXPECT_EQ(read.back(), 0xDEAD) << "Read wrote past count";
    const std::vector<uint16_t> eeprom = chip()->eepromContents();
    EXPECT_TRUE(std::equal(written.begin(), written.end(), eeprom.begin() + c.address));
    EXPECT_EQ(downloads(), 1u);
}

// The address is also the pattern's seed, so FirstWord writes 0x0000 and LastWord 0x1FFF, neither
// of which looks like an erased word. LastWord ends exactly at 8192, the size of the EEPROM.
// NoWords must succeed, and it still costs one download.
INSTANTIATE_TEST_SUITE_P(Ranges, QuadromRoundTrip,
                         ::testing::Values(RangeCase{"FirstWord", 0, 1}, RangeCase{"LastWord", 8191, 1},
                                           RangeCase{"MiddleBlock", 1000, 256}, RangeCase{"WholeEeprom", 0, 8192},
                                           RangeCase{"NoWords", 17, 0}),
                         caseName<RangeCase>);

// The buffer starts as zeros, so a Read that leaves it alone cannot pass for one that found erased
// words.
TEST_F(QuadromTest, ErasedEepromReadsAllOnes) {
    quadrom rom;
    std::vector<uint16_t> words(8, 0);
    ASSERT_EQ(rom.Read(4000, words.data(), 8), E::no_error);
    EXPECT_EQ(words, std::vector<uint16_t>(8, 0xFFFF));
}

// 8190 + 4 = 8194 runs two words past the end of 8192. The range is refused as a whole: word 8190
// lies inside the EEPROM and must stay erased.
TEST_F(QuadromTest, RangesPastTheEepromEndAreNotAnswered) {
    quadrom rom;
    std::vector<uint16_t> words(4, 0);
    EXPECT_EQ(rom.Read(8190, words.data(), 4), E::eeprom_not_responding);
    EXPECT_EQ(rom.Write(8190, words.data(), 4), E::eeprom_not_responding);
    EXPECT_EQ(chip()->eepromContents()[8190], 0xFFFF);
}

// The object has not booted yet, so the zero access count shows that arguments are checked before
// the download as well as before the command. The counts tried are those just outside 0 to
// kMaxWords.
TEST_F(QuadromTest, BadCountsAreRefusedWithoutTouchingTheChip) {
    quadrom rom;
    std::vector<uint16_t> words(quadrom::kMaxWords + 1);
    dut.clearCounts();
    for (int count : {-1, quadrom::kMaxWords + 1}) {
        EXPECT_EQ(rom.Read(0, words.data(), count), E::read_failed) << count;
        EXPECT_EQ(rom.Write(0, words.data(), count), E::write_failed) << count;
    }
    EXPECT_EQ(rom.Read(0, nullptr, 1), E::read_failed);
    EXPECT_EQ(rom.Write(0, nullptr, 1), E::write_failed);
    EXPECT_EQ(dut.totalCounts().reads + dut.totalCounts().writes, 0u);
}

// 0x4003 is the fourth word of the transfer buffer, within the eight words moved. 0x8003 is the
// length register, which a Read has to write, so that Read reports write_failed. Faults are
// cleared between steps to let each act alone.
TEST_F(QuadromTest, FailedTransfersGiveReadAndWriteErrors) {
    quadrom rom;
    ASSERT_EQ(rom.DownloadBoot(), E::no_error);
    std::vector<uint16_t> words(8);
    dut.addFault(vdut::Fault::failRead(0x4003));
    EXPECT_EQ(rom.Read(0, words.data(), 8), E::read_failed);
    dut.clearFaults();
    dut.addFault(vdut::Fault::failWrite(0x4003));
    EXPECT_EQ(rom.Write(0, words.data(), 8), E::write_failed);
    dut.clearFaults();
    dut.addFault(vdut::Fault::failWrite(0x8003));
    EXPECT_EQ(rom.Read(0, words.data(), 8), E::write_failed);
}

// The command finishes, but its result cannot be fetched. Write then gives read_failed, because it
// is the read of register 0x8001 that failed; GetSize gives eeprom_not_responding.
TEST_F(QuadromTest, UnreadableResultIsNoSuccess) {
    quadrom rom;
    ASSERT_EQ(rom.DownloadBoot(), E::no_error);
    dut.addFault(vdut::Fault::failRead(0x8001));
    std::vector<uint16_t> words(8);
    uint16_t size = 0;
    EXPECT_EQ(rom.Read(0, words.data(), 8), E::read_failed);
    EXPECT_EQ(rom.Write(0, words.data(), 8), E::read_failed);
    EXPECT_EQ(rom.GetSize(size), E::eeprom_not_responding);
}

TEST_F(QuadromTest, SizeFollowsTheSetting) {
    open("SPITRANS=SIM SIMEEPROMSIZE=512");
    quadrom rom;
    uint16_t size = 0;
    EXPECT_EQ(rom.GetSize(size), E::no_error);
    EXPECT_EQ(size, 512);
    std::vector<uint16_t> words(1);
    // Valid addresses are 0 to 511, so 512 is the first one outside.
    EXPECT_EQ(rom.Read(512, words.data(), 1), E::eeprom_not_responding);
}

// The file is read while the transport is still open, so the words must have reached it without
// waiting for a close.
TEST_F(QuadromTest, EepromKeepsItsContentsInItsFileAcrossARestart) {
    bytes_testing::ScratchDir scratch;
    const std::string file = scratch.file_path("eeprom.bin");
    open("SPITRANS=SIM SIMCORETYPE=3 SIMEEPROM=" + file);
    const std::vector<uint16_t> written = pattern(300, 0x0102);
    {
        quadrom rom;
        ASSERT_EQ(rom.Write(7000, written.data(), 300), E::no_error);
    }
    const std::string kept = scratch.read("eeprom.bin");
    // 8192 words of two bytes; word 7000 starts at byte 14000. The first pattern word, 0x0102, is
    // stored as 0x02 then 0x01.
    ASSERT_EQ(kept.size(), 16384u);
    EXPECT_EQ(static_cast<uint8_t>(kept[14000]), written[0] & 0xFF) << "little-endian words";
    EXPECT_EQ(static_cast<uint8_t>(kept[14001]), written[0] >> 8);

    // A new process: a fresh chip powered up from the same file.
    quell_close();
    quellink::testing::resetForTest();
    dut.resetForTest();
    vdut::powerOn(dut);
    open("SPITRANS=SIM SIMCORETYPE=3 SIMEEPROM=" + file);
    quadrom rom;
    std::vector<uint16_t> read(300);
    ASSERT_EQ(rom.Read(7000, read.data(), 300), E::no_error);
    EXPECT_EQ(read, written);
}

// The 2000-byte file holds exactly 1000 words, and word 999 is its last. Both bytes of a word are
// 0x5A, so byte order plays no part here.
TEST_F(QuadromTest, EepromFileAndSizeWorkInEitherOrder) {
    bytes_testing::ScratchDir scratch;
    scratch.write("small.bin", std::string(2000, '\x5A'));
    const std::string file = scratch.file_path("small.bin");
    for (const std::string& settings : {"SPITRANS=SIM SIMCORETYPE=3 SIMEEPROMSIZE=1000 SIMEEPROM=" + file,
                                        "SPITRANS=SIM SIMCORETYPE=3 SIMEEPROM=" + file + " SIMEEPROMSIZE=1000"}) {
        SCOPED_TRACE(settings);
        quell_close();
        open(settings);
        quadrom rom;
        uint16_t size = 0;
        EXPECT_EQ(rom.GetSize(size), E::no_error);
        EXPECT_EQ(size, 1000);
        std::vector<uint16_t> word(1);
        ASSERT_EQ(rom.Read(999, word.data(), 1), E::no_error);
        EXPECT_EQ(word[0], 0x5A5A);
    }
}

// The values tried are zero, one more than 16 bits can hold, and words where a number or a known
// fault name is expected.
TEST_F(QuadromTest, BadEepromSettingsFailTheOpen) {
    quell_close();
    for (const char* settings : {"SPITRANS=SIM SIMEEPROMSIZE=0", "SPITRANS=SIM SIMEEPROMSIZE=65536",
                                 "SPITRANS=SIM SIMEEPROMSIZE=big", "SPITRANS=SIM SIMWIFIFAULT=sometimes"}) {
        EXPECT_EQ(quell_open(settings, 1, -1), 0) << settings;
        // substr(13) drops "SPITRANS=SIM " with its space, leaving the bad setting, which the
        // error text has to quote.
        EXPECT_NE(transportError().find(std::string(settings).substr(13)), std::string::npos) << transportError();
    }
}

}  // namespace
