// The memory spaces end where the chip's memories end: pointer writes at the
// first and last word of every range land, one word past fails with a text
// that names the space, the address and the ranges the space holds.
#include "fixture.h"

#include <cstdio>
#include <string>

namespace {

// Byte addresses count from the start of the space, two to a word: words 0x4000 to 0xFFFF are
// 0xC000 words, or 0x18000 bytes, hence the last byte 0x17FFF.
constexpr const char* kHolds1 = "space 1 holds byte addresses 0x0 to 0x17FFF (word map 0x4000 to 0xFFFF)";
constexpr const char* kHolds4 = "space 4 holds byte addresses 0x0 to 0x1FFFF (word map 0x0000 to 0xFFFF)";
constexpr const char* kHolds16 =
    "space 16 holds byte addresses 0x0 to 0xFFFF (data memory of processor 1, word map 0x8000 to 0xFFFF)";
// The one space here with two ranges. The hole from 0x400000 to 0x7FFFFF between them has to be
// refused too.
constexpr const char* kHolds17 = "space 17 holds byte addresses 0x0 to 0x3FFFFF (program memory of processor 1) and "
                                 "0x800000 to 0xBFFFFF (code memory of the Wi-Fi processor)";
constexpr const char* kHolds32 = "space 32 holds byte addresses 0x0 to 0xFFFF (data memory of processor 2)";
constexpr const char* kHolds33 = "space 33 holds byte addresses 0x0 to 0x3FFFFF (program memory of processor 2)";

// One word-sized write at a boundary, with `name` used as the test's name.
struct BoundCase {
    const char* name;
    uint32_t space;
    uint32_t byteAddress;
    const char* holds; // nullptr: the word is there; else the ranges the failure text names
};

class SpaceBounds : public QuellinkTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(SpaceBounds, FirstAndLastWordsLandOnePastFails) {
    const BoundCase& c = GetParam();
    const GenericPointer where{c.space, c.byteAddress};
    if (!c.holds) {
        ASSERT_EQ(quell_writegp_verify(where, 0xA55A), 0) << lastError();
        // Looks into the DUT directly, so the word is known to be in the right memory and not
        // merely to read back through the same path.
        EXPECT_EQ(dut.peekSpace(c.space, c.byteAddress), 0xA55A);
        return;
    }
    EXPECT_EQ(quell_writegp_verify(where, 0xA55A), 1);
    // Room enough for "0x", the 8 digits of a 32-bit address and the closing zero. %X writes no
    // leading zeros, as in the expected text.
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", c.byteAddress);
    // Compared whole and not by parts, so a change in the wording of the error shows up here.
    EXPECT_EQ(lastError(), "quell_writegp_verify: write of 1 words at space " + std::to_string(c.space) +
                               ", byte address " + address + " failed: " + c.holds + "; byte address " + address +
                               " is outside");
    EXPECT_EQ(quell_get_last_error(0, nullptr), 4);
    EXPECT_EQ(dut.totalCounts().writes, 0u) << "refused before it reaches the chip";
}

// A word takes two bytes, so the last word starts one below the last byte: 0x17FFE in a space that
// ends at 0x17FFF. Space 17 is tried on both sides of its hole, and 0x7FFFFFFE lies far beyond any
// range.
INSTANTIATE_TEST_SUITE_P(
    Table, SpaceBounds,
    ::testing::Values(BoundCase{"space1_first", 1, 0x0, nullptr}, BoundCase{"space1_last", 1, 0x17FFE, nullptr},
                      BoundCase{"space1_one_past", 1, 0x18000, kHolds1},
                      BoundCase{"space4_first", 4, 0x0, nullptr}, BoundCase{"space4_last", 4, 0x1FFFE, nullptr},
                      BoundCase{"space4_one_past", 4, 0x20000, kHolds4},
                      BoundCase{"space16_first", 16, 0x0, nullptr}, BoundCase{"space16_last", 16, 0xFFFE, nullptr},
                      BoundCase{"space16_one_past", 16, 0x10000, kHolds16},
                      BoundCase{"space17_first", 17, 0x0, nullptr}, BoundCase{"space17_last", 17, 0x3FFFFE, nullptr},
                      BoundCase{"space17_one_past", 17, 0x400000, kHolds17},
                      BoundCase{"space17_wifi_one_before", 17, 0x7FFFFE, kHolds17},
                      BoundCase{"space17_wifi_first", 17, 0x800000, nullptr},
                      BoundCase{"space17_wifi_last", 17, 0xBFFFFE, nullptr},
                      BoundCase{"space17_wifi_one_past", 17, 0xC00000, kHolds17},
                      BoundCase{"space32_first", 32, 0x0, nullptr}, BoundCase{"space32_last", 32, 0xFFFE, nullptr},
                      BoundCase{"space32_one_past", 32, 0x10000, kHolds32},
                      BoundCase{"space33_first", 33, 0x0, nullptr}, BoundCase{"space33_last", 33, 0x3FFFFE, nullptr},
                      BoundCase{"space33_one_past", 33, 0x400000, kHolds33},
                      BoundCase{"space33_far_past", 33, 0x7FFFFFFE, kHolds33}),
    [](const ::testing::TestParamInfo<BoundCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(QuellinkTest, ABlockRunningPastTheSpaceWritesNothing) {
    const uint16_t words[3] = {1, 2, 3};
    // Three words from 0xFFFC take six bytes, up to 0x10001, so the first two words would fit and
    // the third would not. The block is refused as a whole.
    EXPECT_EQ(quell_writegp_block_verify(GenericPointer{32, 0xFFFC}, 3, words), 1);
    EXPECT_EQ(lastError(), "quell_writegp_block_verify: write of 3 words at space 32, byte address 0xFFFC failed: " +
                               std::string(kHolds32) + "; byte addresses 0xFFFC to 0x10001 are not all inside");
    EXPECT_EQ(dut.peekSpace(32, 0xFFFC), 0) << "the words inside were not written either";
    // Begins inside the program memory, but its third word would be at 0x400000, in the hole
    // between the ranges.
    EXPECT_EQ(quell_writegp_block_verify(GenericPointer{17, 0x3FFFFC}, 3, words), 1) << "the gap to the Wi-Fi code";
    // One word lower, the block ends exactly at 0xFFFF and is accepted; its third word lands at
    // 0xFFFE.
    EXPECT_EQ(quell_writegp_block_verify(GenericPointer{32, 0xFFFA}, 3, words), 0) << lastError();
    EXPECT_EQ(dut.peekSpace(32, 0xFFFE), 3);
}

TEST_F(QuellinkTest, AFailureAfterARefusedAddressCarriesNoStaleText) {
    // Leaves behind an error text with the ranges of space 32. The two failures that follow have
    // other causes, and comparing their full texts shows that nothing of it is carried over.
    EXPECT_EQ(quell_writegp_verify(GenericPointer{32, 0x10000}, 1), 1);
    dut.addFault(vdut::Fault::failWrite(0x100));
    EXPECT_EQ(quell_write(0x100, 1), 1);
    EXPECT_EQ(lastError(), "quell_write: write of 1 words at 0x0100 failed");
    EXPECT_EQ(quell_set_proc_type(5), 1);
    EXPECT_EQ(lastError(), "quell_set_proc_type: unknown processor type 5 (9 radio chip, 0 Wi-Fi chip)");
}

} // namespace
