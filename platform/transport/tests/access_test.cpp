/*
 * Runs the quell_* word, block, pointer and sequence accesses against the virtual DUT and checks
 * the return value, the data and the last-error text. A test prepares memory with poke, arms a
 * fault where it needs one, makes the call and looks at the result through peek, which does not go
 * through the quell_* calls. Two tests are table-driven: one crosses access kinds with fault
 * set-ups, the other pins the exact text and code of a failure. Memory, faults and counts live on
 * in the DUT until it is reset, so a test that repeats a run under another fault resets it first.
 */
#include "fixture.h"

#include <functional>
#include <vector>

namespace {

using vdut::Fault;

constexpr uint16_t kAddress = 0x0100;
constexpr uint16_t kCount = 4;

// CorruptRead lets the read succeed with a changed word; in the two Fail set-ups the access itself
// reports the failure.
enum class FaultSetup { None, FailRead, FailWrite, CorruptRead };

// Each access kind, run against one fault set-up: returns whether the call
// reported success and whether the data came out right.
struct AccessKind {
    // The export's name without quell_. It also steers the test: a name containing "block" is
    // taken to cover kCount words, any other one word, and "quell_" plus the name must occur in
    // the error text.
    const char* name;
    std::function<int(std::vector<uint16_t>&)> call; // the export's result: 0 done
    bool reads;                                       // reads into the buffer (else writes it)
    // The call makes a second, checking access: a repeated read, or a read-back after a write.
    bool verifies;
};

// Four different words, so that a swapped or shifted word shows up in the comparison.
const uint16_t kPattern[kCount] = {0x1111, 0x2222, 0x3333, 0x4444};

// The pointer rows use space 4 at byte address 2 * kAddress = 0x200, which is word 0x0100 of the
// word map. That lets every row be prepared and checked with the same peek and poke addresses.
std::vector<AccessKind> accessKinds() {
    return {
        {"read", [](auto& w) { return quell_read(kAddress, w.data()); }, true, false},
        {"write", [](auto& w) { return quell_write(kAddress, w[0]); }, false, false},
        {"read_verify", [](auto& w) { return quell_read_verify(kAddress, w.data()); }, true, true},
        {"write_verify", [](auto& w) { return quell_write_verify(kAddress, w[0]); }, false, true},
        {"read_block", [](auto& w) { return quell_read_block(kAddress, kCount, w.data()); }, true, false},
        {"write_block", [](auto& w) { return quell_write_block(kAddress, kCount, w.data()); }, false, false},
        {"read_block_verify", [](auto& w) { return quell_read_block_verify(kAddress, kCount, w.data()); }, true, true},
        {"write_block_verify", [](auto& w) { return quell_write_block_verify(kAddress, kCount, w.data()); }, false, true},
        {"writegp_verify", [](auto& w) { return quell_writegp_verify(GenericPointer{4, 2 * kAddress}, w[0]); }, false, true},
        {"writegp_block_verify",
         [](auto& w) { return quell_writegp_block_verify(GenericPointer{4, 2 * kAddress}, kCount, w.data()); }, false, true},
    };
}

struct SetupCase {
    const char* name;
    FaultSetup setup;
};

class AccessTest : public QuellinkTest, public ::testing::WithParamInterface<SetupCase> {};

// Expected: a failing access fails every kind that does it; a corrupted
// read-back fails only the verified kinds (the plain read returns the
// corrupted word: nothing can tell).
TEST_P(AccessTest, EveryKindWithAndWithoutVerification) {
    const FaultSetup setup = GetParam().setup;
    for (const AccessKind& kind : accessKinds()) {
        // A fault left armed or a word written by the previous kind would decide this one's
        // result, so each kind starts from a reset DUT.
        dut.resetForTest();
        // Readers find the pattern and writers find zeros: a write that reports success without
        // storing anything shows as 0 against 0x1111.
        for (uint16_t i = 0; i < kCount; ++i) dut.poke(kAddress + i, kind.reads ? kPattern[i] : 0);
        // Fault on the last word of the range so that blocks fail part-way.
        const uint16_t target = kAddress + (std::string(kind.name).find("block") != std::string::npos ? kCount - 1 : 0);
        switch (setup) {
        case FaultSetup::None: break;
        case FaultSetup::FailRead: dut.addFault(Fault::failRead(target)); break;
        case FaultSetup::FailWrite: dut.addFault(Fault::failWrite(target)); break;
        // The fault has to hit one read and spare the next. If both reads of a verified read came
        // back with the same flipped bit they would agree, and the call would succeed.
        case FaultSetup::CorruptRead: dut.addFault(Fault::corruptRead(target, 1, 0x8000)); break;
        }
        std::vector<uint16_t> words(kPattern, kPattern + kCount);
        // A read starts from a zeroed buffer, so words it leaves unfilled cannot pass for the
        // pattern.
        if (kind.reads) words.assign(kCount, 0);
        // Verified writes belong here too, because their read-back reads the target.
        const bool readsFromChip = kind.reads || kind.verifies;
        const bool writes = !kind.reads;
        bool expectFailure = false;
        if (setup == FaultSetup::FailRead) expectFailure = readsFromChip;
        if (setup == FaultSetup::FailWrite) expectFailure = writes;
        // A plain read succeeds with the wrong word, and a plain write makes no read that could
        // meet the fault.
        if (setup == FaultSetup::CorruptRead) expectFailure = kind.verifies;

        const int result = kind.call(words);
        EXPECT_EQ(result != 0, expectFailure) << kind.name << ": " << lastError();
        // After an expected failure only the text is checked; how much of a block was transferred
        // by then is left open.
        if (expectFailure) {
            EXPECT_NE(lastError().find("quell_" + std::string(kind.name)), std::string::npos) << lastError();
            continue;
        }
        const size_t n = std::string(kind.name).find("block") != std::string::npos ? kCount : 1;
        for (size_t i = 0; i < n; ++i) {
            // The flipped bit is expected only in the buffer of a plain read, at the target: for
            // read_block word 3 is 0x4444 ^ 0x8000 = 0xC444 and words 0 to 2 are unchanged; for
            // read word 0 is 0x9111. Writers are compared with the stored memory, where no flip is
            // expected.
            const uint16_t expected = kPattern[i] ^ (setup == FaultSetup::CorruptRead && kind.reads && kAddress + i == target ? 0x8000 : 0);
            EXPECT_EQ(kind.reads ? words[i] : dut.peek(static_cast<uint16_t>(kAddress + i)), expected) << kind.name << " word " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, AccessTest,
                         ::testing::Values(SetupCase{"none", FaultSetup::None}, SetupCase{"failRead", FaultSetup::FailRead},
                                           SetupCase{"failWrite", FaultSetup::FailWrite},
                                           SetupCase{"corruptRead", FaultSetup::CorruptRead}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Each way a block access can fail, with the full text and code it leaves:
// the block at 0x0100 holds kPattern, the sparse block at space 17, byte
// address 0x80, too; faults hit the last word.
struct FailureCase {
    const char* name;
    // Runs after the pattern is in place and before the call; it arms a fault, closes the
    // transport or does nothing.
    std::function<void(vdut::Dut&)> arrange;
    std::function<int(uint16_t* words)> call; // reads into `words`, kCount of them
    // In the table 3 goes with a closed transport, 4 with a failed access, 5 with words that
    // compare unequal and 6 with refused arguments.
    int code;
    const char* text;
};

class FailureText : public QuellinkTest, public ::testing::WithParamInterface<FailureCase> {};

// Narrows a ready-made fault to a single hit, with nth counted from 1. With failRead and nth 2,
// the first read of a verified read passes and the second fails, which separates the "second read"
// text from the plain "read" text.
Fault nthAccess(Fault fault, uint32_t nth) {
    fault.nth = nth;
    fault.count = 1;
    return fault;
}

// The range is the single byte address 0x86 = 0x80 + 2 * 3, the fourth word of the block at 0x80.
// kEvery keeps the fault in force for each matching access; in the corrupting row the mask turns
// 0x4444 into 0xC444.
Fault spaceFault(vdut::FaultKind kind, vdut::FaultAccess access) {
    Fault fault;
    fault.space = 17;
    fault.first = fault.last = 0x86;
    fault.kind = kind;
    fault.access = access;
    fault.count = Fault::kEvery;
    fault.mask = 0x8000;
    return fault;
}

// The block writes that reach the DUT send the pattern that is already stored, so a mismatch can
// come only from the armed fault.
TEST_P(FailureText, NamesTheOperationThePlaceAndTheWord) {
    for (uint16_t i = 0; i < kCount; ++i) {
        dut.poke(kAddress + i, kPattern[i]);
        // Spaces are addressed in bytes, so words lie 2 apart (0x80 to 0x86), while the word map
        // steps by 1.
        dut.pokeSpace(17, 0x80 + 2 * i, kPattern[i]);
    }
    GetParam().arrange(dut);
    uint16_t words[kCount] = {};
    EXPECT_EQ(GetParam().call(words), 1);
    EXPECT_EQ(lastError(), GetParam().text);
    // With size 0 and no buffer the call serves to fetch the code alone.
    EXPECT_EQ(quell_get_last_error(0, nullptr), GetParam().code);
}

// Texts are compared whole, so a change of wording in the library needs the same change here. A
// failed access names the whole block, a mismatch the single word (0x0103, or byte address 0x86).
// The bounds rows: 0xFFF0 + 0x11 = 0x10001 passes the 0x10000 words of the map, and 2 words from
// byte address 0xFFFFFFFE need 4 bytes where 32-bit addresses have 2 left.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureText,
    ::testing::Values(
        FailureCase{"read_fails", [](vdut::Dut& d) { d.addFault(Fault::failRead(0x103)); },
                    [](uint16_t* w) { return quell_read_block(kAddress, kCount, w); }, 4,
                    "quell_read_block: read of 4 words at 0x0100 failed"},
        FailureCase{"second_read_fails", [](vdut::Dut& d) { d.addFault(nthAccess(Fault::failRead(0x103), 2)); },
                    [](uint16_t* w) { return quell_read_block_verify(kAddress, kCount, w); }, 4,
                    "quell_read_block_verify: second read of 4 words at 0x0100 failed"},
        FailureCase{"reads_differ", [](vdut::Dut& d) { d.addFault(nthAccess(Fault::corruptRead(0x103, 1, 0x8000), 2)); },
                    [](uint16_t* w) { return quell_read_block_verify(kAddress, kCount, w); }, 5,
                    "quell_read_block_verify: word 0x0103 read 0x4444, then 0xC444"},
        FailureCase{"write_fails", [](vdut::Dut& d) { d.addFault(Fault::failWrite(0x103)); },
                    [](uint16_t*) { return quell_write_block(kAddress, kCount, kPattern); }, 4,
                    "quell_write_block: write of 4 words at 0x0100 failed"},
        FailureCase{"read_back_fails", [](vdut::Dut& d) { d.addFault(Fault::failRead(0x103)); },
                    [](uint16_t*) { return quell_write_block_verify(kAddress, kCount, kPattern); }, 4,
                    "quell_write_block_verify: read-back of 4 words at 0x0100 failed"},
        FailureCase{"read_back_differs", [](vdut::Dut& d) { d.addFault(Fault::corruptWrite(0x103, 1, 0x8000)); },
                    [](uint16_t*) { return quell_write_block_verify(kAddress, kCount, kPattern); }, 5,
                    "quell_write_block_verify: word 0x0103 read back 0xC444 after writing 0x4444"},
        FailureCase{"space_write_fails",
                    [](vdut::Dut& d) { d.addFault(spaceFault(vdut::FaultKind::Fail, vdut::FaultAccess::Write)); },
                    [](uint16_t*) { return quell_writegp_block_verify(GenericPointer{17, 0x80}, kCount, kPattern); }, 4,
                    "quell_writegp_block_verify: write of 4 words at space 17, byte address 0x80 failed"},
        FailureCase{"space_read_back_fails",
                    [](vdut::Dut& d) { d.addFault(spaceFault(vdut::FaultKind::Fail, vdut::FaultAccess::Read)); },
                    [](uint16_t*) { return quell_writegp_block_verify(GenericPointer{17, 0x80}, kCount, kPattern); }, 4,
                    "quell_writegp_block_verify: read-back of 4 words at space 17, byte address 0x80 failed"},
        FailureCase{"space_read_back_differs",
                    [](vdut::Dut& d) { d.addFault(spaceFault(vdut::FaultKind::CorruptWrite, vdut::FaultAccess::Write)); },
                    [](uint16_t*) { return quell_writegp_block_verify(GenericPointer{17, 0x80}, kCount, kPattern); }, 5,
                    "quell_writegp_block_verify: space 17, byte address 0x86 read back 0xC444 after writing 0x4444"},
        FailureCase{"past_the_word_map", [](vdut::Dut&) {}, [](uint16_t* w) { return quell_read_block(0xFFF0, 0x11, w); }, 6,
                    "quell_read_block: 17 words at 0xFFF0 run past the end of the word map"},
        FailureCase{"no_buffer", [](vdut::Dut&) {}, [](uint16_t*) { return quell_write_block_verify(kAddress, 2, nullptr); }, 6,
                    "quell_write_block_verify: no word buffer for 2 words"},
        FailureCase{"space_not_reachable", [](vdut::Dut&) {}, [](uint16_t*) { return quell_writegp_verify(GenericPointer{2, 0}, 1); },
                    6, "quell_writegp_verify: memory space 2 cannot be reached"},
        FailureCase{"past_the_space", [](vdut::Dut&) {},
                    [](uint16_t*) { return quell_writegp_block_verify(GenericPointer{17, 0xFFFFFFFE}, 2, kPattern); }, 6,
                    "quell_writegp_block_verify: 2 words at space 17, byte address 0xFFFFFFFE run past the end of the space"},
        FailureCase{"space_no_buffer", [](vdut::Dut&) {},
                    [](uint16_t*) { return quell_writegp_block_verify(GenericPointer{17, 0x80}, 2, nullptr); }, 6,
                    "quell_writegp_block_verify: no word buffer for 2 words"},
        FailureCase{"transport_closed", [](vdut::Dut&) { quell_close(); }, [](uint16_t* w) { return quell_read(kAddress, w); }, 3,
                    "quell_read: transport not open"}),
    [](const ::testing::TestParamInfo<FailureCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(QuellinkTest, BlockBoundsAndArguments) {
    uint16_t words[0x20] = {};
    // 0xFFF0 + 0x10 = 0x10000, so the last word read is 0xFFFF.
    EXPECT_EQ(quell_read_block(0xFFF0, 0x10, words), 0) << "ends exactly at the last word";
    EXPECT_EQ(quell_read_block(0xFFF0, 0x11, words), 1);
    EXPECT_NE(lastError().find("run past the end of the word map"), std::string::npos) << lastError();
    EXPECT_EQ(quell_write_block_verify(0xFFFF, 2, words), 1);
    EXPECT_EQ(quell_read_block(0x10, 0, nullptr), 0) << "an empty block touches nothing";
    // The sixteen reads are those of the first call; the refused calls and the empty one added
    // none.
    EXPECT_EQ(dut.totalCounts().reads, 0x10u);
    EXPECT_EQ(quell_read(0x10, nullptr), 1);
    EXPECT_EQ(quell_read_block_verify(0x10, 2, nullptr), 1);
    EXPECT_NE(lastError().find("no word buffer"), std::string::npos) << lastError();
}

TEST_F(QuellinkTest, PointerWritesReachEverySpace) {
    struct Case {
        uint32_t space;
        uint32_t byteAddress;
        bool reachable;
    };
    // In the last row the space is reachable but the address is not: space 1 begins at word
    // 0x4000, and 0x4000 + 0x18000 / 2 = 0x10000 is one past the last word.
    const Case cases[] = {{17, 0x80, true}, {33, 0x80, true}, {32, 0x10, true}, {1, 0x10, true}, {4, 0x1F096, true},
                          {16, 0x20, true}, {0, 0, false},    {2, 0, false},    {34, 0, false},  {1, 0x18000, false}};
    const uint16_t block[3] = {0xA1, 0xB2, 0xC3};
    for (const Case& c : cases) {
        const int result = quell_writegp_block_verify(GenericPointer{c.space, c.byteAddress}, 3, block);
        ASSERT_EQ(result == 0, c.reachable) << "space " << c.space << ": " << lastError();
        if (!c.reachable) continue;
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(dut.peekSpace(c.space, c.byteAddress + 2 * i), block[i]);
    }
    EXPECT_EQ(dut.peek(0xF84B), 0xA1) << "space 4 aliases the word map at byte address / 2";
    // Left by the space 1 row: 0x4000 + 0x10 / 2 = 0x4008.
    EXPECT_EQ(dut.peek(0x4008), 0xA1);
    // Called afresh because the loop's last failure was the space 1 row, which replaced the text
    // for space 2.
    EXPECT_EQ(quell_writegp_verify(GenericPointer{2, 0}, 1), 1);
    EXPECT_NE(lastError().find("memory space 2 cannot be reached"), std::string::npos) << lastError();
}

TEST_F(QuellinkTest, PointerBlockWriteFailsWithItsPlaceInTheText) {
    Fault fault;
    fault.space = 17;
    fault.first = 0x80;
    // The last address is inclusive: 256 words of 2 bytes from 0x80 end at 0x27F.
    fault.last = 0x80 + 2 * 256 - 1;
    fault.kind = vdut::FaultKind::CorruptWrite;
    // The tenth matching write is word 9 of the block, at 0x80 + 2 * 9 = 0x92, the address the
    // text must name.
    fault.nth = 10;
    dut.addFault(fault);
    // The fault's mask is left at its default; the expected text shows it flipping the lowest bit,
    // 0x5A5A to 0x5A5B.
    std::vector<uint16_t> block(256, 0x5A5A);
    EXPECT_EQ(quell_writegp_block_verify(GenericPointer{17, 0x80}, 256, block.data()), 1);
    EXPECT_NE(lastError().find("space 17, byte address 0x92 read back 0x5A5B after writing 0x5A5A"), std::string::npos)
        << lastError();
}

TEST_F(QuellinkTest, SequenceRunsInOrderAndStopsAtTheFirstFailure) {
    uint16_t first[2] = {1, 2};
    uint16_t second[3] = {7, 8, 9};
    uint16_t readBack[5] = {};
    quell_item items[4];
    quell_makewrite(&items[0], 0x200, 2, first);
    quell_makewrite(&items[1], 0x202, 3, second);
    // The read spans both writes, 0x200 to 0x204, so it gives 1, 2, 7, 8, 9 only if both ran
    // before it.
    quell_makeread(&items[2], 0x200, 5, readBack);
    quell_makewrite(&items[3], 0x300, 1, first);
    EXPECT_EQ(sizeof(quell_item), 24u);
    ASSERT_EQ(quell_sequence(items, 4), 0) << lastError();
    const uint16_t expected[5] = {1, 2, 7, 8, 9};
    EXPECT_TRUE(std::equal(readBack, readBack + 5, expected));
    EXPECT_EQ(dut.peek(0x300), 1);

    // The first run already read 0x200 and wrote 0x300; without the reset its counts would spoil
    // the checks below that later items did not run.
    dut.resetForTest();
    // The middle word of the second item. The text still names that item's start and length, 3
    // words at 0x0202.
    dut.addFault(Fault::failWrite(0x203));
    // Overwrites the first run's results, so an untouched buffer can be told from one that was
    // read again.
    std::fill(readBack, readBack + 5, 0xEEEE);
    EXPECT_EQ(quell_sequence(items, 4), 1);
    EXPECT_NE(lastError().find("quell_sequence: write of 3 words at 0x0202 failed"), std::string::npos) << lastError();
    EXPECT_EQ(dut.peek(0x201), 2) << "items before the failure ran";
    EXPECT_EQ(dut.counts(0x200).reads, 0u) << "items after the failure did not run";
    EXPECT_EQ(dut.counts(0x300).writes, 0u);
    EXPECT_EQ(readBack[0], 0xEEEE);

    EXPECT_EQ(quell_sequence(items, 0), 0);
    EXPECT_EQ(quell_sequence(nullptr, 1), 1);
    // An all-zero item is refused, so items have to come from quell_makeread or quell_makewrite.
    quell_item bogus{};
    EXPECT_EQ(quell_sequence(&bogus, 1), 1);
    EXPECT_NE(lastError().find("not made by quell_makeread"), std::string::npos) << lastError();
}

} // namespace
