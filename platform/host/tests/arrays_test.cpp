/*
 * Exercises the array API directly, outside a module call, so each test owns what it creates and
 * destroys it itself. The first group covers double matrices, empty and scalar forms, special
 * values and null handles. The second covers character arrays, where a table of cases runs
 * ovaGetString against buffers that fit, just miss or have no room at all. No fixture is shared,
 * and the tests can run in any order.
 */
#include "orvana/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// Writing 0 to 5 in storage order and reading back index 1 + 2 * 2 = 5 pins the column-major
// layout; ovaGetScalar must give the first element.
TEST(Arrays, DoubleMatrixIsZeroedColumnMajorAndWritable)
{
    ovaArray* a = ovaCreateDoubleMatrix(2, 3, ovaREAL);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ovaGetClassID(a), ovaDOUBLE_CLASS);
    EXPECT_TRUE(ovaIsNumeric(a));
    EXPECT_FALSE(ovaIsChar(a));
    EXPECT_EQ(ovaGetM(a), 2u);
    EXPECT_EQ(ovaGetN(a), 3u);
    EXPECT_EQ(ovaGetNumberOfElements(a), 6u);
    double* pr = ovaGetPr(a);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pr[i], 0.0);
        pr[i] = i;
    }
    EXPECT_EQ(ovaGetScalar(a), 0.0);
    EXPECT_EQ(ovaGetPr(a)[1 + 2 * 2], 5.0); // row 1, column 2
    ovaDestroyArray(a);
}

// An empty matrix has no data pointer, yet ovaGetScalar must still answer 0. The live count
// returning to its start shows that the three arrays were really freed.
TEST(Arrays, EmptyAndScalarForms)
{
    size_t before = orvana_live_arrays();
    ovaArray* empty = ovaCreateDoubleMatrix(0, 0, ovaREAL);
    EXPECT_EQ(ovaGetPr(empty), nullptr);
    EXPECT_TRUE(ovaIsEmpty(empty));
    EXPECT_EQ(ovaGetScalar(empty), 0.0);
    ovaArray* s = ovaCreateDoubleScalar(-2.5);
    ovaArray* older = ovaCreateScalarDouble(4.0);
    EXPECT_EQ(ovaGetScalar(s), -2.5);
    EXPECT_EQ(ovaGetScalar(older), 4.0);
    EXPECT_EQ(ovaGetNumberOfElements(older), 1u);
    for (ovaArray* a : {empty, s, older}) {
        ovaDestroyArray(a);
    }
    EXPECT_EQ(orvana_live_arrays(), before);
}

TEST(Arrays, SpecialValues)
{
    EXPECT_TRUE(ovaIsNaN(ovaGetNaN()));
    EXPECT_FALSE(ovaIsNaN(ovaGetInf()));
    EXPECT_FALSE(ovaIsNaN(1.0));
    EXPECT_TRUE(std::isinf(ovaGetInf()));
    EXPECT_EQ(ovaGetEps(), std::ldexp(1.0, -52));
}

TEST(Arrays, NullHandleQueriesAreHarmless)
{
    EXPECT_EQ(ovaGetClassID(nullptr), ovaUNKNOWN_CLASS);
    EXPECT_EQ(ovaGetNumberOfElements(nullptr), 0u);
    EXPECT_EQ(ovaGetPr(nullptr), nullptr);
    ovaDestroyArray(nullptr);
}

// A character array has no double data, so ovaGetPr gives nullptr, while ovaGetScalar gives the
// code of the first character.
TEST(Strings, CreateGivesCharacterRow)
{
    ovaArray* a = ovaCreateString("Hello");
    EXPECT_EQ(ovaGetClassID(a), ovaCHAR_CLASS);
    EXPECT_TRUE(ovaIsChar(a));
    EXPECT_FALSE(ovaIsNumeric(a));
    EXPECT_EQ(ovaGetM(a), 1u);
    EXPECT_EQ(ovaGetN(a), 5u);
    EXPECT_EQ(ovaGetPr(a), nullptr);
    EXPECT_EQ(ovaGetScalar(a), 'H');
    ovaDestroyArray(a);
}

struct GetStringCase {
    const char* name;
    bool text;       // character array, else a double
    const char* value;
    size_t size;     // buffer size offered
    int status;      // 0 success
    const char* expect;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const GetStringCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}


class GetString : public testing::TestWithParam<GetStringCase> {};

TEST_P(GetString, CopiesOrFails)
{
    const GetStringCase& c = GetParam();
    ovaArray* a = c.text ? ovaCreateString(c.value) : ovaCreateDoubleScalar(65.0);
    char buf[1025]; // one guard byte past the largest size offered
    std::fill(std::begin(buf), std::end(buf), '#');
    int status = ovaGetString(a, buf, c.size);
    // Only zero against non-zero is compared; the exact failure code is not part of the contract
    // tested here.
    EXPECT_EQ(status != 0, c.status != 0);
    // With size 0 nothing may be written, not even a terminator, so buf is no string to compare
    // and only the guard check applies.
    if (c.size > 0) {
        EXPECT_STREQ(buf, c.expect);
    }
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
    ovaDestroyArray(a);
}

// The cases keep bare pointers into these strings, so they have to be static and defined before
// the table.
const std::string k1023(1023, 'a');
const std::string k1024(1024, 'a');

// The terminator counts: "abc" needs 4 bytes and just fits, while "abcd" needs 5 and must fail
// with an empty string rather than a shortened one. The highBytes case has bytes above 127, which
// are negative where char is signed.
INSTANTIATE_TEST_SUITE_P(Cases, GetString,
    testing::Values(GetStringCase{"fits", true, "abc", 1024, 0, "abc"},
                    GetStringCase{"exactFit", true, "abc", 4, 0, "abc"},
                    GetStringCase{"noRoomForNul", true, "abcd", 4, 1, ""},
                    GetStringCase{"empty", true, "", 1, 0, ""},
                    GetStringCase{"full1023", true, k1023.c_str(), 1024, 0, k1023.c_str()},
                    GetStringCase{"over1024", true, k1024.c_str(), 1023, 1, ""},
                    GetStringCase{"zeroSize", true, "a", 0, 1, ""},
                    GetStringCase{"notText", false, "", 1024, 1, ""},
                    GetStringCase{"highBytes", true, "\xe9t\xe9", 16, 0, "\xe9t\xe9"}),
    [](const testing::TestParamInfo<GetStringCase>& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
