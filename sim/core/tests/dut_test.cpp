/*
 * Checks the simulated chip through its public interface: memory spaces, access counts, injected
 * faults, behaviour hooks, processor and core selection, and adapters. The tests share the one
 * object that vdut::dut() returns, so the fixture resets it around each of them. Most tests set or
 * inspect state with peek and poke, which bypass counts, faults and hooks, and exercise the
 * transport with read, write, readSpace and writeSpace. Fault sequences run as a parameterised
 * suite, and a Recorder logs the hooks as strings so that their order can be compared.
 */
#include "vdut/dut.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vdut::Fault;
using vdut::FaultAccess;
using vdut::FaultKind;

class DutTest : public ::testing::Test {
protected:
    // The reset before a test removes what earlier code left in the shared chip; the one after it
    // keeps this test's faults and behaviours from leaking into later ones.
    void SetUp() override { dut.resetForTest(); }
    void TearDown() override { dut.resetForTest(); }
    vdut::Dut& dut = vdut::dut();
};

TEST_F(DutTest, PowerOnState) {
    EXPECT_EQ(dut.chipId(), vdut::kDefaultChipId);
    EXPECT_EQ(dut.peek(vdut::kChipIdRegister), 0x0020);
    EXPECT_EQ(dut.selectedProcType(), vdut::kProcTypeRadio);
    EXPECT_TRUE(dut.stopped());
    EXPECT_EQ(dut.coreType(), vdut::kCoreTypeRadio);
    EXPECT_FALSE(dut.commandChannelSet());
    EXPECT_TRUE(dut.adapters("USB").empty());
    EXPECT_EQ(dut.peekSpace(vdut::kSpaceProgram1, 0x1234), 0);
}

TEST_F(DutTest, AliasingSpacesReachTheWordMap) {
    struct Case {
        uint32_t space;
        uint32_t byteAddress;
        uint16_t word;
    };
    // The word is the base of the space plus half the byte address: space 1 gives 0x4000 + 0x10 /
    // 2 = 0x4008, space 4 gives 0x1FD02 / 2 = 0xFE81, and space 16 gives 0x8000 + 0x20 / 2 =
    // 0x8010.
    const Case cases[] = {{1, 0x0, 0x4000}, {1, 0x10, 0x4008}, {4, 0x1FD02, 0xFE81}, {4, 0x1F096, 0xF84B}, {16, 0x20, 0x8010}};
    for (const Case& c : cases) {
        // Both directions are tried with different values, so a copy made in one direction only
        // would not pass.
        dut.pokeSpace(c.space, c.byteAddress, 0xBEEF);
        EXPECT_EQ(dut.peek(c.word), 0xBEEF) << "space " << c.space;
        dut.poke(c.word, 0x1234);
        EXPECT_EQ(dut.peekSpace(c.space, c.byteAddress), 0x1234) << "space " << c.space;
    }
}

TEST_F(DutTest, OwnMemoriesAreSeparate) {
    // All three words are written before the first is read back; with shared storage each would
    // read 33, the last value written.
    for (uint32_t space : {17u, 32u, 33u}) dut.pokeSpace(space, 0x80, static_cast<uint16_t>(space));
    for (uint32_t space : {17u, 32u, 33u}) EXPECT_EQ(dut.peekSpace(space, 0x80), space);
    EXPECT_EQ(dut.peekSpace(17, 0x81), 17) << "an odd byte address names the same word";
    // Byte address 0x80 is word 0x40, where the value would turn up if one of these spaces aliased
    // the word map from 0.
    EXPECT_EQ(dut.peek(0x40), 0) << "memories of their own do not alias the word map";
    EXPECT_THROW(dut.peekSpace(2, 0), std::out_of_range);
    EXPECT_THROW(dut.pokeSpace(0, 0, 1), std::out_of_range);
    EXPECT_THROW(dut.peekSpace(1, 0x18000), std::out_of_range) << "aliased addresses do not wrap";
    // The last word of the space: 0x4000 + 0x17FFE / 2 = 0xFFFF. The next one would be word
    // 0x10000, which no longer fits 16 bits.
    EXPECT_EQ(dut.peekSpace(1, 0x17FFE), dut.peek(0xFFFF));
    uint16_t value = 0;
    EXPECT_FALSE(dut.readSpace(16, 0x10000, value));
    EXPECT_FALSE(dut.readSpace(5, 0, value));
    EXPECT_FALSE(dut.writeSpace(5, 0, 1));
}

// Every range ends where the chip's memory ends: a transport read or write
// one word outside fails and is not counted, a test access throws the text
// that names the ranges.
TEST_F(DutTest, OwnMemoriesEndAtTheChipsSizes) {
    struct Case {
        uint32_t space;
        uint32_t first;
        uint32_t last; // byte address of the last word
    };
    const Case cases[] = {{17, 0, vdut::kProgramMemoryBytes - 2},
                          {17, vdut::kWifiCodeMemoryFirstByte, vdut::kWifiCodeMemoryFirstByte + vdut::kWifiCodeMemoryBytes - 2},
                          {32, 0, vdut::kDataMemory2Bytes - 2},
                          {33, 0, vdut::kProgramMemoryBytes - 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("space " + std::to_string(c.space) + " from " + std::to_string(c.first));
        ASSERT_TRUE(dut.writeSpace(c.space, c.first, 0x1111));
        ASSERT_TRUE(dut.writeSpace(c.space, c.last, 0x2222));
        uint16_t value = 0;
        // last is the even address of the last word, so last + 1 is still inside the range and
        // last + 2 is the first address beyond it.
        ASSERT_TRUE(dut.readSpace(c.space, c.last + 1, value)) << "the high octet of the last word";
        EXPECT_EQ(value, 0x2222);
        EXPECT_EQ(dut.peekSpace(c.space, c.first), 0x1111);
        // The word next to one just written lies in a page that now exists, so this checks that a
        // new page starts out zeroed.
        EXPECT_EQ(dut.peekSpace(c.space, c.first + 2), 0) << "unwritten words read 0";
        dut.clearCounts();
        // A value that is stored nowhere, so that a failed read that touched its output would
        // show.
        value = 0x5555;
        EXPECT_FALSE(dut.writeSpace(c.space, c.last + 2, 1));
        EXPECT_FALSE(dut.readSpace(c.space, c.last + 2, value));
        EXPECT_EQ(value, 0x5555);
        // Only the second range of space 17 starts above 0. The word below it falls into the gap
        // after program memory; for the other ranges, first - 2 would wrap around.
        if (c.first > 0) {
            EXPECT_FALSE(dut.readSpace(c.space, c.first - 2, value));
        }
        EXPECT_EQ(dut.totalCounts().reads + dut.totalCounts().writes, 0u);
        EXPECT_THROW(dut.pokeSpace(c.space, c.last + 2, 1), std::out_of_range);
        EXPECT_FALSE(vdut::Dut::outsideSpace(c.space, c.last + 2).empty());
        // The word count includes both ends: for space 32 it is 0xFFFE / 2 + 1 = 0x8000.
        EXPECT_TRUE(vdut::Dut::outsideSpace(c.space, c.first, (c.last - c.first) / 2 + 1).empty()) << "the whole range";
    }
    // EXPECT_THROW checks only the type of the exception, so the text is compared in a handler,
    // and the failure after the call catches a missing throw.
    try {
        dut.peekSpace(32, 0x10000);
        ADD_FAILURE() << "no throw";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "vdut: space 32 holds byte addresses 0x0 to 0xFFFF (data memory of processor 2); "
                                   "byte address 0x10000 is outside");
    }
    EXPECT_EQ(vdut::Dut::outsideSpace(2, 0), "the chip has no memory space 2 (it has spaces 1, 4, 16, 17, 32, 33)");
    // Two words from 0xFFFFFFFE cover four bytes, so the last one is 0xFFFFFFFE + 3 = 0x100000001.
    EXPECT_EQ(vdut::Dut::outsideSpace(33, 0xFFFFFFFE, 2),
              "space 33 holds byte addresses 0x0 to 0x3FFFFF (program memory of processor 2); "
              "byte addresses 0xFFFFFFFE to 0x100000001 are not all inside")
        << "the end of a block does not wrap";
}

TEST_F(DutTest, TransportAccessesAreCountedPeekIsNot) {
    uint16_t value = 0;
    dut.peek(0x10);
    dut.poke(0x10, 1);
    ASSERT_TRUE(dut.write(0x10, 7));
    ASSERT_TRUE(dut.read(0x10, value));
    ASSERT_TRUE(dut.read(0x10, value));
    // This write raises the total to 2 but leaves the count of word 0x10 at 1.
    ASSERT_TRUE(dut.writeSpace(17, 0, 1));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(dut.counts(0x10).reads, 2u);
    EXPECT_EQ(dut.counts(0x10).writes, 1u);
    EXPECT_EQ(dut.totalCounts().reads, 2u);
    EXPECT_EQ(dut.totalCounts().writes, 2u);
    dut.clearCounts();
    EXPECT_EQ(dut.totalCounts().reads, 0u);
}

TEST_F(DutTest, ChipIdRegisterIsReadOnlyForTheTransport) {
    // The write is acknowledged like any other, yet the id stays; only setChipId changes what the
    // register reads.
    ASSERT_TRUE(dut.write(vdut::kChipIdRegister, 0x1234));
    EXPECT_EQ(dut.chipId(), 0x0020);
    dut.setChipId(0x1001);
    uint16_t value = 0;
    ASSERT_TRUE(dut.read(vdut::kChipIdRegister, value));
    EXPECT_EQ(value, 0x1001);
}

// One access sequence per case: the fault, then reads (R) or writes (W) at
// address 0x100; the expected outcome per access: 'o' ok, 'f' failed, 'c' corrupted.
struct FaultCase {
    const char* name;
    Fault fault;
    const char* accesses;
    const char* expected;
};

// The default range is the single address that the test accesses. The mask flips the low octet,
// which turns 0x1200 into 0x12FF, the value expected of a corrupted read.
Fault make(FaultKind kind, FaultAccess access, uint32_t nth, uint32_t count, uint32_t first = 0x100, uint32_t last = 0x100) {
    Fault fault;
    fault.first = first;
    fault.last = last;
    fault.kind = kind;
    fault.access = access;
    fault.nth = nth;
    fault.count = count;
    fault.mask = 0x00FF;
    return fault;
}

// Deriving from DutTest gives each case a freshly reset chip, so the match counts of one case do
// not carry over to the next.
class DutFaultTest : public DutTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DutFaultTest, FiresOnTheChosenAccesses) {
    const FaultCase& c = GetParam();
    dut.addFault(c.fault);
    // Pokes must not count as accesses, here and in the loop; otherwise they would use up nth and
    // shift the outcomes along the expected string.
    dut.poke(0x100, 0x1200);
    // The length of accesses ends the loop, so expected needs one character for each of them.
    for (size_t i = 0; c.accesses[i] != 0; ++i) {
        const bool isRead = c.accesses[i] == 'R';
        char outcome;
        if (isRead) {
            uint16_t value = 0xAAAA;
            outcome = !dut.read(0x100, value) ? 'f' : value == 0x1200 ? 'o' : 'c';
            if (outcome == 'f') {
                EXPECT_EQ(value, 0xAAAA) << "a failed read leaves the word alone";
            }
            if (outcome == 'c') {
                EXPECT_EQ(value, 0x12FF);
            }
        } else {
            // Clearing the word first tells a write that failed, which leaves 0, from one that
            // landed, since the word held 0x1200 already.
            dut.poke(0x100, 0);
            outcome = !dut.write(0x100, 0x1200) ? 'f' : dut.peek(0x100) == 0x1200 ? 'o' : 'c';
            if (outcome == 'f') {
                EXPECT_EQ(dut.peek(0x100), 0) << "a failed write does not land";
            }
            // Puts back the word that the next read is compared with, whatever a failed or
            // corrupted write left there.
            dut.poke(0x100, 0x1200);
        }
        EXPECT_EQ(outcome, c.expected[i]) << c.name << ", access " << i;
    }
}

// An access the fault does not select leaves its count alone. In WRWWW with nth 2 and count 2 for
// writes, the read is skipped, the second and third writes fail and the fourth passes: ooffo. The
// corrupting kinds look only at their own direction even with Any, so in WRR the first read is
// corrupted although a write came before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DutFaultTest,
    ::testing::Values(FaultCase{"fail every read", make(FaultKind::Fail, FaultAccess::Read, 1, Fault::kEvery), "RRWR", "ffof"},
                      FaultCase{"fail the 2nd access once", make(FaultKind::Fail, FaultAccess::Any, 2, 1), "RWRR", "ofoo"},
                      FaultCase{"fail 2 writes from the 2nd", make(FaultKind::Fail, FaultAccess::Write, 2, 2), "WRWWW", "ooffo"},
                      FaultCase{"corrupt the first read", make(FaultKind::CorruptRead, FaultAccess::Any, 1, 1), "WRR", "oco"},
                      FaultCase{"corrupt every write", make(FaultKind::CorruptWrite, FaultAccess::Any, 1, Fault::kEvery), "WRW", "coc"},
                      FaultCase{"nth 0 means the first", make(FaultKind::Fail, FaultAccess::Read, 0, 1), "RR", "fo"},
                      FaultCase{"other address untouched", make(FaultKind::Fail, FaultAccess::Any, 1, Fault::kEvery, 0x101, 0x1FF), "RW", "oo"}),
    [](const ::testing::TestParamInfo<FaultCase>& caseInfo) {
        // GoogleTest takes only letters, digits and underscores in these names and needs them
        // unique, so two cases must differ in more than punctuation: "fail every read" becomes
        // fail_every_read.
        std::string name = caseInfo.param.name;  // letters and digits kept, the rest '_'
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative values, which a signed
            // char can hold.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST_F(DutTest, FaultsOnOwnMemoriesUseByteAddresses) {
    Fault fault;
    fault.space = 17;
    fault.first = 0x80;
    // 256 words of two bytes each, with an inclusive end: 0x80 to 0x27F. The write at 0x7E below
    // is the last word before the range.
    fault.last = 0x80 + 2 * 256 - 1;
    fault.kind = FaultKind::Fail;
    fault.access = FaultAccess::Write;
    dut.addFault(fault);
    EXPECT_TRUE(dut.writeSpace(17, 0x7E, 1));
    EXPECT_FALSE(dut.writeSpace(17, 0x80, 1));
    EXPECT_TRUE(dut.writeSpace(33, 0x80, 1)) << "same byte address, other space";
    // Only the refused write counts as fired; the two that passed matched neither the range nor
    // the space.
    EXPECT_EQ(dut.faultsFired(), 1u);
    dut.clearFaults();
    EXPECT_TRUE(dut.writeSpace(17, 0x80, 1));
}

TEST_F(DutTest, FaultsMatchAliasedAccessesAsWordMap) {
    // The fault names a word address, with no space set. The access to byte address 2 * 0xFE87 in
    // space 4 is translated to word 0xFE87 before it is matched.
    dut.addFault(Fault::failWrite(0xFE87));
    EXPECT_FALSE(dut.writeSpace(4, 2 * 0xFE87, 1));
    EXPECT_TRUE(dut.writeSpace(4, 2 * 0xFE88, 1));
}

// Logs each hook as text with decimal numbers. Its pokes change the chip without raising further
// hooks, so answering from inside a hook adds no event and does not recurse.
struct Recorder : vdut::ChipBehaviour {
    std::vector<std::string> events;
    void onSpiWrite(vdut::Dut& d, uint16_t address, uint16_t value) override {
        events.push_back("w" + std::to_string(address) + "=" + std::to_string(value));
        if (address == 0x6B) d.poke(0x200, 0); // a doorbell answered at once
    }
    void onSpiRead(vdut::Dut& d, uint16_t address) override {
        events.push_back("r" + std::to_string(address));
        if (address == 0x300) d.poke(0x300, 42);
    }
    void onGo(vdut::Dut&) override { events.push_back("go"); }
    void onStop(vdut::Dut&) override { events.push_back("stop"); }
    void onReset(vdut::Dut&) override { events.push_back("reset"); }
};

TEST_F(DutTest, BehaviourSeesTransportAccessesOnly) {
    auto recorder = std::make_shared<Recorder>();
    dut.setBehaviour(recorder);
    dut.poke(0x200, 7);
    dut.peek(0x300);
    ASSERT_TRUE(dut.write(0x6B, 0));
    EXPECT_EQ(dut.peek(0x200), 0) << "the hook ran synchronously";
    uint16_t value = 0;
    ASSERT_TRUE(dut.read(0x300, value));
    EXPECT_EQ(value, 42) << "a poke in onSpiRead is what the read returns";
    ASSERT_TRUE(dut.writeSpace(4, 0x20, 5));
    ASSERT_TRUE(dut.writeSpace(17, 0x20, 5));
    dut.addFault(Fault::failWrite(0x11));
    dut.addFault(Fault::corruptWrite(0x12, Fault::kEvery, 0x1));
    EXPECT_FALSE(dut.write(0x11, 1));
    EXPECT_TRUE(dut.write(0x12, 2));
    dut.resetAndStop();
    dut.go();
    dut.stop();
    // 0x6B is 107 and 0x300 is 768. Byte address 0x20 of space 4 arrives as word 16, and the
    // corrupted write shows the flipped value, 2 ^ 1 = 3. Neither the write to space 17 nor the
    // failed write to 0x11 leaves an event.
    const std::vector<std::string> expected{"w107=0", "r768", "w16=5", "w18=3", "reset", "go", "stop"};
    EXPECT_EQ(recorder->events, expected);
    dut.setBehaviour(nullptr);
    EXPECT_TRUE(dut.write(0x6B, 0));
    EXPECT_EQ(recorder->events.size(), expected.size());
}

TEST_F(DutTest, ProcessorsAndProgramCounters) {
    struct Case {
        uint16_t chipId;
        uint16_t procSelect;
    };
    // The register that selects a processor depends on the chip id, so the id is set first and the
    // expected register is checked before it is written.
    for (const Case c : {Case{0x0020, 0xF830}, Case{0x0122, 0xF830}, Case{0x1F01, 0xFE91}, Case{0x0021, 0x0000}}) {
        dut.resetForTest();
        dut.setChipId(c.chipId);
        ASSERT_EQ(dut.procSelectRegister(), c.procSelect) << std::hex << c.chipId;
        ASSERT_TRUE(dut.write(c.procSelect, 0));
        ASSERT_TRUE(dut.write(vdut::kPcHighRegister, 0x00C0));
        ASSERT_TRUE(dut.write(vdut::kPcLowRegister, 0x0800));
        ASSERT_TRUE(dut.write(c.procSelect, 1));
        ASSERT_TRUE(dut.write(vdut::kPcHighRegister, 0x0012));
        ASSERT_TRUE(dut.write(vdut::kPcLowRegister, 0x0034));
        // The high register supplies the upper 16 bits: 0x00C0 and 0x0800 give 0xC00800. Reading
        // processor 0 after processor 1 was set shows that each keeps its own counter.
        EXPECT_EQ(dut.programCounter(0), 0xC00800u) << std::hex << c.chipId;
        EXPECT_EQ(dut.programCounter(1), 0x120034u) << std::hex << c.chipId;
    }
    // Continues on the chip of the last pass, whose program counters are still set, so that the
    // reset below has something to clear.
    EXPECT_TRUE(dut.go());
    EXPECT_FALSE(dut.stopped());
    EXPECT_TRUE(dut.radioRunning());
    EXPECT_TRUE(dut.resetAndStop());
    EXPECT_TRUE(dut.stopped());
    EXPECT_EQ(dut.programCounter(0), 0u);
    // An unknown type is refused and the earlier selection stays in force.
    EXPECT_FALSE(dut.selectProcType(5));
    EXPECT_EQ(dut.selectedProcType(), vdut::kProcTypeRadio);
    // The radio processor has to run here, or the stopped state seen after switching would prove
    // nothing.
    EXPECT_TRUE(dut.go());
    ASSERT_TRUE(dut.selectProcType(vdut::kProcTypeWifi));
    EXPECT_TRUE(dut.stopped()) << "each processor keeps its own run state";
    EXPECT_THROW(dut.programCounter(2), std::out_of_range);
}

TEST_F(DutTest, AdaptersAreListedByKindWithoutCase) {
    dut.declareAdapter({"USB", 3, "bench adapter"});
    dut.declareAdapter({"LPT", 1, "lpt1"});
    ASSERT_EQ(dut.adapters("usb").size(), 1u);
    EXPECT_EQ(dut.adapters("usb")[0].port, 3u);
    EXPECT_TRUE(dut.adapters("PCI").empty());
    dut.clearAdapters();
    EXPECT_TRUE(dut.adapters("USB").empty());
}

TEST_F(DutTest, HooksGoToTheBehaviourOfTheReportedCoreType) {
    auto radio = std::make_shared<Recorder>();
    auto wifi = std::make_shared<Recorder>();
    dut.setBehaviour(radio);
    dut.setBehaviour(vdut::kCoreTypeWifi, wifi);
    EXPECT_EQ(dut.behaviour(vdut::kCoreTypeRadio), radio) << "the shorthand is the radio core";
    ASSERT_TRUE(dut.write(0x10, 1));
    dut.setCoreType(vdut::kCoreTypeWifi);
    ASSERT_TRUE(dut.write(0x11, 2));
    EXPECT_TRUE(dut.go());
    // Changing the core type moves write and go hooks alike: the radio recorder keeps its single
    // event, and the rest goes to the other one.
    EXPECT_EQ(radio->events, std::vector<std::string>{"w16=1"});
    EXPECT_EQ(wifi->events, (std::vector<std::string>{"w17=2", "go"}));
    dut.setBehaviour(vdut::kCoreTypeWifi, nullptr);
    ASSERT_TRUE(dut.write(0x12, 3)) << "a core type without a behaviour is a bare chip";
    EXPECT_EQ(wifi->events.size(), 2u);
    EXPECT_EQ(dut.behaviour(vdut::kCoreTypeWifi), nullptr);
    EXPECT_EQ(dut.behaviour(), radio);
}

// A combo chip by default: the report follows the host's selection until a
// type is pinned.
TEST_F(DutTest, ReportedCoreTypeFollowsTheSelectionUnlessPinned) {
    // The steps build on each other and must keep their order. The selection made while type 2 is
    // pinned is not reported at once but is remembered, so the last step returns to the Wi-Fi type
    // without selecting again.
    const struct {
        std::function<void()> step;
        int reported;
    } steps[] = {
        {[] {}, vdut::kCoreTypeRadio},
        {[&] { dut.selectCoreType(vdut::kCoreTypeWifiSelect); }, vdut::kCoreTypeWifi},
        {[&] { dut.selectCoreType(vdut::kCoreTypeRadio); }, vdut::kCoreTypeRadio},
        {[&] { dut.setCoreType(2); }, 2},
        {[&] { dut.selectCoreType(vdut::kCoreTypeWifiSelect); }, 2},
        {[&] { dut.followSelectedCore(); }, vdut::kCoreTypeWifi},
    };
    auto wifi = std::make_shared<Recorder>();
    dut.setBehaviour(vdut::kCoreTypeWifi, wifi);
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        steps[k].step();
        EXPECT_EQ(dut.coreType(), steps[k].reported) << "step " << k;
    }
    ASSERT_TRUE(dut.write(0x10, 1));
    EXPECT_EQ(wifi->events, std::vector<std::string>{"w16=1"}) << "hooks follow the report";
}

TEST_F(DutTest, ResetForTestRestoresPowerOn) {
    dut.poke(0x10, 1);
    dut.pokeSpace(33, 0, 1);
    dut.setChipId(0x1001);
    dut.addFault(Fault::failRead(0x10));
    dut.setCommandChannel(0x6B, 0x4000);
    dut.setBehaviour(std::make_shared<Recorder>());
    dut.setBehaviour(vdut::kCoreTypeWifi, std::make_shared<Recorder>());
    dut.addFault(Fault::failWrite(0x10));
    dut.declareAdapter({"USB", 1, "bench"});
    dut.setCoreType(vdut::kCoreTypeWifi);
    dut.selectCoreType(vdut::kCoreTypeWifiSelect);
    // Rates are in parts per million and are capped, so 2000000 reads back as 1000000.
    dut.setPeerPacketErrorRate(2000000);
    EXPECT_EQ(dut.peerPacketErrorRate(), 1000000u) << "more than every frame is every frame";
    dut.setPeerSeed(99);
    dut.go();
    dut.resetForTest();
    // Starts at 9 so that the 0 below must come from the read. That the read succeeds also shows
    // that the fault on 0x10 is gone.
    uint16_t value = 9;
    EXPECT_TRUE(dut.read(0x10, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(dut.peekSpace(33, 0), 0);
    EXPECT_EQ(dut.chipId(), 0x0020);
    EXPECT_FALSE(dut.commandChannelSet());
    EXPECT_EQ(dut.behaviour(), nullptr);
    EXPECT_EQ(dut.behaviour(vdut::kCoreTypeWifi), nullptr);
    EXPECT_TRUE(dut.stopped());
    EXPECT_TRUE(dut.adapters("USB").empty());
    EXPECT_EQ(dut.coreType(), vdut::kCoreTypeRadio);
    EXPECT_EQ(dut.selectedCoreType(), 0);
    EXPECT_EQ(dut.peerPacketErrorRate(), 0u);
    EXPECT_EQ(dut.peerSeed(), 1u);
    EXPECT_EQ(dut.totalCounts().writes, 0u);
}

TEST_F(DutTest, FaultsOfOneSourceClearAlone) {
    // Both faults are alike except for address and source, so only the source can decide which one
    // survives the clearing.
    Fault settings = Fault::failRead(0x10);
    settings.source = vdut::FaultSource::Settings;
    dut.addFault(settings);
    dut.addFault(Fault::failRead(0x11));
    dut.clearFaults(vdut::FaultSource::Settings);
    uint16_t value;
    EXPECT_TRUE(dut.read(0x10, value));
    EXPECT_FALSE(dut.read(0x11, value));
}

} // namespace
