/*
 * Checks the chip table from outside, through findChip, chipRows and defaultChip. One set of cases
 * feeds identifiers to the search, matching and not, and another repeats the table's values row by
 * row as a second copy. A deliberate change to the table therefore has to be made in both places.
 * The rows are compared by index, so their order counts too.
 */
#include "vormak/chip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vormak::ChipDescription;
using vormak::ChipInitWrite;
using vormak::findChip;

// The pairs probe both sides of a mask: 0x1F01 differs from 0x1001 only in the ignored digit and
// still matches, while 0x1002 differs in a compared bit and gives the default row.
struct IdCase {
    uint16_t id;
    const char* productName;  // "" for the default row
};

// Which identifier bits are compared, row by row.
const IdCase kIdCases[] = {
    {0x1001, "Veltra-1"}, {0x1F01, "Veltra-1"}, {0x1002, ""},      {0x2001, "Veltra-2"},
    {0x2A01, "Veltra-2"}, {0x3001, "Veltra-3"}, {0x4001, ""},      {0x0022, "Veltra-4"},
    {0xAB22, "Veltra-4"}, {0x0023, "Panveltra (5)"}, {0x0020, "Zandrel"}, {0x0120, "Zandrel"},
    {0x0021, ""},         {0x0000, ""},         {0xFFFF, ""},
};

TEST(ChipTable, FindChipComparesOnlyMaskedBits) {
    for (const IdCase& c : kIdCases) {
        EXPECT_STREQ(findChip(c.id).productName, c.productName) << std::hex << "id 0x" << c.id;
    }
}

TEST(ChipTable, DefaultRowStillNamesTheSharedRegisters) {
    const ChipDescription& row = findChip(0);
    // Compares addresses, so an equal copy of the default row would not pass.
    EXPECT_EQ(&row, &vormak::defaultChip());
    EXPECT_STREQ(row.codename, "");
    EXPECT_EQ(row.initCount, 0u);
    EXPECT_EQ(row.codeBase, 0u);
    EXPECT_EQ(row.registers.doorbellReg, 0x006B);
    EXPECT_EQ(row.registers.pcHighReg, 0xFFE9);
    EXPECT_EQ(row.registers.pcLowReg, 0xFFEA);
    EXPECT_EQ(row.registers.slutPtrLowReg, 0xF84B);
    EXPECT_EQ(row.registers.slutPtrHighReg, 0xF84C);
    EXPECT_EQ(row.registers.chipIdReg, 0xFE81);
}

// The expected values of one row, with the register addresses in the order registerMap takes them.
struct RowCase {
    const char* codename;
    const char* productName;
    uint16_t mask, value;
    uint32_t codeBase;
    uint16_t setupA, doorbell, setupB, procSelect, setupC;
    uint32_t initCount;
    // The ends of the initialisation list. Together with initCount they catch a lost, added or
    // moved end write; the writes between them are not compared by the row test.
    ChipInitWrite first, last;
};
const RowCase kRowCases[] = {
    {"Brumble", "Veltra-1", 0xF0FF, 0x1001, 0x100000, 0xFE87, 0x006B, 0xFE9C, 0xFE91, 0xFE70, 8,
     {0xFDBB, 0xFFFF}, {0xFDBA, 0x0000}},
    {"Gourdel", "Veltra-2", 0xF0FF, 0x2001, 0x100000, 0xFE87, 0x006B, 0xFE9C, 0xFE91, 0xFE70, 7,
     {0xFDB6, 0x0FFF}, {0xF006, 0x0050}},
    {"Gourdel", "Veltra-3", 0xF0FF, 0x3001, 0x100000, 0xFE87, 0x006B, 0xFE9C, 0xFE91, 0xFE70, 7,
     {0xFDB6, 0x0FFF}, {0xF006, 0x0050}},
    {"Emberlin", "Veltra-4", 0x00FF, 0x0022, 0xC00000, 0xF84F, 0xF81D, 0x006B, 0xF830, 0x0055, 5,
     {0xF81C, 0x00FF}, {0xF802, 0x0FFF}},
    {"Seravine", "Panveltra (5)", 0x00FF, 0x0023, 0xC00000, 0xF84F, 0xF81D, 0x006B, 0xF830, 0x0055, 5,
     {0xF81C, 0x00FF}, {0xF802, 0x0FFF}},
    {"Skitter", "Zandrel", 0x00FF, 0x0020, 0xC00000, 0xF84F, 0x006B, 0xF81D, 0xF830, 0x0055, 10,
     {0xF81C, 0x0100}, {0xF80C, 0x0100}},
};

TEST(ChipTable, RowsHoldTheirTabledValuesInOrder) {
    auto rows = vormak::chipRows();
    // Stops the test on a different row count, because the loop uses the same index for both
    // tables.
    ASSERT_EQ(rows.size(), std::size(kRowCases));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ChipDescription& r = rows[i];
        const RowCase& c = kRowCases[i];
        SCOPED_TRACE(c.productName);
        EXPECT_EQ(r.disabled, 0u);
        EXPECT_STREQ(r.codename, c.codename);
        EXPECT_STREQ(r.productName, c.productName);
        EXPECT_EQ(r.idMask, c.mask);
        EXPECT_EQ(r.idValue, c.value);
        EXPECT_EQ(r.codeBase, c.codeBase);
        EXPECT_EQ(r.registers.setupRegA, c.setupA);
        EXPECT_EQ(r.registers.doorbellReg, c.doorbell);
        EXPECT_EQ(r.registers.setupRegB, c.setupB);
        EXPECT_EQ(r.registers.procSelectReg, c.procSelect);
        EXPECT_EQ(r.registers.setupRegC, c.setupC);
        EXPECT_EQ(r.registers.chipIdReg, 0xFE81);
        EXPECT_EQ(r.registers.slutPtrLowReg, 0xF84B);
        EXPECT_EQ(r.registers.slutPtrHighReg, 0xF84C);
        // Has to stop the test on a mismatch: front() and back() below need a list that is not
        // empty.
        ASSERT_EQ(r.initCount, c.initCount);
        EXPECT_EQ(r.inits().front().address, c.first.address);
        EXPECT_EQ(r.inits().front().value, c.first.value);
        EXPECT_EQ(r.inits().back().address, c.last.address);
        EXPECT_EQ(r.inits().back().value, c.last.value);
    }
}

TEST(ChipTable, ZandrelEnablesOneBitPerWrite) {
    auto writes = findChip(0x0020).inits();
    ASSERT_EQ(writes.size(), 10u);
    // Starts at 1 because the first write goes to 0xF81C. The value then follows the index: 1 << 0
    // is 0x0001 for write 1 and 1 << 8 is 0x0100 for write 9.
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].address, 0xF80C);
        EXPECT_EQ(writes[i].value, 1u << (i - 1));
    }
}

}  // namespace
