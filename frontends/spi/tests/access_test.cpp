// Processor reset, reads, mixed writes and reads: one sequence per call with
// consecutive addresses merged, 16-bit conversion, refused inputs.
#include <string>
#include <vector>

#include "buslink_fixture.h"

namespace orxbuslink_test {
namespace {

using Item = quellink::testing::SequenceItem;
// The flag comes first in an expected Item, followed by start address and word count: {kRead, 5,
// 2} is one read of the words at 5 and 6.
constexpr bool kRead = false;
constexpr bool kWrite = true;

// One access call with the transport sequence and the result length it must give. Leaving values
// as nullopt makes a one-argument call that only reads; a NaN inside values turns that position
// into a read.
struct GroupCase {
    const char* name;
    Row addresses;
    std::optional<Row> values;
    std::vector<Item> items;
    size_t results;
};

class Grouping : public Buslink, public ::testing::WithParamInterface<GroupCase> {};

// The whole call must reach the transport as a single sequence, so comparing the last sequence
// with the item list is enough. The result is a column even with no addresses: 0 rows, but still 1
// column.
TEST_P(Grouping, OneSequenceWithConsecutiveAddressesMerged) {
    const GroupCase& c = GetParam();
    std::vector<Value> arguments{c.addresses};
    if (c.values) arguments.push_back(*c.values);
    const Outcome outcome = buslink(1, arguments);
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(quellink::testing::lastSequence(), c.items);
    ASSERT_NE(outcome.result(), nullptr);
    EXPECT_EQ(ovaGetM(outcome.result()), c.results);
    EXPECT_EQ(ovaGetN(outcome.result()), 1u);
}

// Items merge only when the direction matches and the address rises by one after wrapping to 16
// bits. Thus 65534, 65535, 65536 gives a two-word read at 65534 and a separate one at 0. With
// unequal argument lengths the shorter one decides: four addresses with two values write two words
// and return two rows.
INSTANTIATE_TEST_SUITE_P(
    Buslink, Grouping,
    ::testing::Values(
        GroupCase{"TwoRuns", {0, 1, 2, 5, 6}, std::nullopt, {{kRead, 0, 3}, {kRead, 5, 2}}, 5},
        GroupCase{"DescendingNotMerged", {3, 2, 1}, std::nullopt, {{kRead, 3, 1}, {kRead, 2, 1}, {kRead, 1, 1}}, 3},
        GroupCase{"RepeatNotMerged", {1, 1}, std::nullopt, {{kRead, 1, 1}, {kRead, 1, 1}}, 2},
        GroupCase{"Empty", {}, std::nullopt, {}, 0},
        GroupCase{"WriteReadWrite", {0, 1, 2}, Row{1, kNaN, 3}, {{kWrite, 0, 1}, {kRead, 1, 1}, {kWrite, 2, 1}}, 3},
        GroupCase{"ShorterValues", {0, 1, 2, 3}, Row{7, 8}, {{kWrite, 0, 2}}, 2},
        GroupCase{"ShorterAddresses", {9}, Row{7, 8}, {{kWrite, 9, 1}}, 1},
        GroupCase{"SplitAtTheWordMapEnd", {65534, 65535, 65536}, std::nullopt, {{kRead, 65534, 2}, {kRead, 0, 1}},
                  3}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// An item holds at most 65535 words, so 0..65534 fills the first one. Address 65535 then stands
// alone because its successor wraps to 0, and 65536..69999 becomes 70000 - 65536 = 4464 words from
// 0.
TEST_F(Buslink, BlocksLongerThanAnItemAreSplit) {
    Row addresses(70000);
    for (size_t k = 0; k < addresses.size(); ++k) addresses[k] = static_cast<double>(k);
    // 0..65535 then 65536..69999 (which wrap to 0..4463).
    const Outcome outcome = buslink(1, {addresses});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    const std::vector<Item> expected{{kRead, 0, 65535}, {kRead, 65535, 1}, {kRead, 0, 4464}};
    EXPECT_EQ(quellink::testing::lastSequence(), expected);
    EXPECT_EQ(outcome.numbers().size(), 70000u);
}

TEST_F(Buslink, WritesAreConvertedTo16BitsAndReadsReturnMemory) {
    vdut::dut().poke(0x101, 0x1234);
    // Addresses and values both keep their low 16 bits after the fraction is dropped: 65536 +
    // 0x102 addresses 0x102, 65536 + 4 writes 4, -1 writes 0xFFFF and 7.9 writes 7. The NaN leaves
    // 0x101 unwritten and returns the poked 0x1234.
    const Outcome outcome = buslink(1, {Row{0x100, 0x101, 65536 + 0x102, 0x103}, Row{65536 + 4, kNaN, -1, 7.9}});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.numbers(), (std::vector<double>{4, 0x1234, 65535, 7}));
    EXPECT_EQ(vdut::dut().peek(0x100), 4);
    EXPECT_EQ(vdut::dut().peek(0x102), 0xFFFF);
    EXPECT_EQ(vdut::dut().peek(0x103), 7);

    EXPECT_EQ(buslink(1, {Row{65536 + 0x100, 0x102}}).numbers(), (std::vector<double>{4, 0xFFFF}));
}

// The three addresses merge into one read, so a fault on the middle word costs the whole column
// and not just its own row. The call itself still succeeds and prints nothing, so a script sees
// the failure only through the NaN values.
TEST_F(Buslink, FailedSequenceGivesAColumnOfNaN) {
    vdut::dut().addFault(vdut::Fault::failRead(0x201));
    const Outcome outcome = buslink(1, {Row{0x200, 0x201, 0x202}});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    ASSERT_EQ(outcome.numbers().size(), 3u);
    for (double value : outcome.numbers()) EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(outcome.console, "");
}

// A call without arguments resets the processor. With a result requested, the status comes back as
// a number and the console stays quiet.
TEST_F(Buslink, ProcessorResetReportsItsStatus) {
    const Outcome reset = buslink(1, {});
    ASSERT_EQ(reset.rc, 0) << reset.error;
    EXPECT_EQ(reset.numbers(), std::vector<double>{0.0});
    EXPECT_EQ(reset.console, "");
    EXPECT_TRUE(vdut::dut().stopped());

    // Without a result the outcome is reported as text, here with verbose mode switched on first.
    buslink(0, {std::string("VERBOSE"), std::string("on")});
    EXPECT_EQ(buslink(0, {}).console, "Reset successful\n");
}

struct RefusedCase {
    const char* name;
    std::vector<Value> arguments;
    const char* error;
};

class Refused : public Buslink, public ::testing::WithParamInterface<RefusedCase> {};

// A closed transport after the call shows that the arguments are checked before the default open,
// and the zero counts show that no word was read or written.
TEST_P(Refused, BeforeAnyAccess) {
    const Outcome outcome = buslink(1, GetParam().arguments);
    EXPECT_EQ(outcome.error, GetParam().error);
    EXPECT_EQ(quell_isopen(), 0) << "nothing opened";
    EXPECT_EQ(vdut::dut().totalCounts().reads + vdut::dut().totalCounts().writes, 0u);
}

// Element numbers in the messages count from 1. The range cases sit one step outside the limits:
// 4294967296 above and -2147483649 below. In InfiniteValue the leading NaN is a valid read
// request, so the error names element 2.
INSTANTIATE_TEST_SUITE_P(
    Buslink, Refused,
    ::testing::Values(
        RefusedCase{"ThreeArguments", {Row{1}, Row{2}, Row{3}}, "\n3 right-hand-side argument(s) passed, (1 or 2 required).\n"},
        RefusedCase{"NaNAddressAmongOthers", {Row{1, kNaN}}, "ADDR element 2 is nan; give numbers from -2147483648 to 4294967295"},
        RefusedCase{"NaNAddressInWrite", {Row{kNaN}, Row{1}}, "ADDR element 1 is nan; give numbers from -2147483648 to 4294967295"},
        RefusedCase{"InfiniteAddress", {Row{1, 2, HUGE_VAL}}, "ADDR element 3 is inf; give numbers from -2147483648 to 4294967295"},
        RefusedCase{"AddressTooLarge", {Row{4294967296.0}}, "ADDR element 1 is 4.29497e+09; give numbers from -2147483648 to 4294967295"},
        RefusedCase{"InfiniteValue", {Row{1, 2}, Row{kNaN, -HUGE_VAL}}, "VAL element 2 is -inf; give numbers from -2147483648 to 4294967295 (NaN to read)"},
        RefusedCase{"ValueTooSmall", {Row{1}, Row{-2147483649.0}}, "VAL element 1 is -2.14748e+09; give numbers from -2147483648 to 4294967295 (NaN to read)"},
        RefusedCase{"StructureAddress", {OrderedFields{{"a", textField("b")}}}, "ADDR must be a numeric array"},
        RefusedCase{"TextValues", {Row{1}, std::string("ab")}, "VAL must be a numeric array"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace orxbuslink_test
