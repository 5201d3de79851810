// The chip family table: which row an identifier selects, and that the
// core and the boot ROM read their registers from that same row.
#include "vdut/boot.h"
#include "vdut/chip_family.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A procSelect of 0 marks an identifier that must have no table row. Names go straight into test
// names, so they hold letters, digits and underscores only.
struct FamilyCase {
    const char* name;
    uint16_t chipId;
    uint16_t procSelect;
    uint32_t codeBase;
    uint16_t setup;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class ChipFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ChipFamilyTest, OneRowAnswersEveryQuestion) {
    const FamilyCase& c = GetParam();
    const vdut::ChipFamily* family = vdut::findChipFamily(c.chipId);
    if (c.procSelect == 0) {
        EXPECT_EQ(family, nullptr);
    } else {
        // An assertion rather than an expectation, as the next check dereferences the pointer.
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->procSelectRegister, c.procSelect);
    }
    // Checked for unknown identifiers as well, where both lookups must give 0.
    EXPECT_EQ(vdut::codeBaseForChip(c.chipId), c.codeBase);
    EXPECT_EQ(vdut::setupRegCForChip(c.chipId), c.setup);
}

// 0x1F01 expects the values of 0x1001, while 0x0021 is unknown although it lies between 0x0020 and
// 0x0023, so a plain range test would fail here.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, ChipFamilyTest,
    ::testing::Values(FamilyCase{"early_1001", 0x1001, 0xFE91, 0x100000, 0xFE70},
                      FamilyCase{"early_revision_1F01", 0x1F01, 0xFE91, 0x100000, 0xFE70},
                      FamilyCase{"early_3001", 0x3001, 0xFE91, 0x100000, 0xFE70},
                      FamilyCase{"late_0020", 0x0020, 0xF830, 0xC00000, 0x0055},
                      FamilyCase{"late_revision_0122", 0x0122, 0xF830, 0xC00000, 0x0055},
                      FamilyCase{"late_0023", 0x0023, 0xF830, 0xC00000, 0x0055},
                      FamilyCase{"unknown_0021", 0x0021, 0, 0, 0}, FamilyCase{"unknown_1002", 0x1002, 0, 0, 0},
                      FamilyCase{"unknown_4001", 0x4001, 0, 0, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
