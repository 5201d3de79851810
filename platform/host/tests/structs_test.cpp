#include "orvana/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class Structs : public testing::Test {
protected:
    void SetUp() override
    {
        // Counted before the structure exists, whereas `baseline` is counted after, with its
        // fields still empty. Tests compare with `baseline`, TearDown with `before`.
        before = orvana_live_arrays();
        const char* fields[] = {"alpha", "beta"};
        size_t dims[] = {2, 3};
        s = ovaCreateStructArray(2, dims, 2, fields);
        baseline = orvana_live_arrays();
    }
    void TearDown() override
    {
        // Must free the values stored in the fields too, so tests destroy only the arrays they did
        // not store.
        ovaDestroyArray(s);
        EXPECT_EQ(orvana_live_arrays(), before);
    }
    size_t before = 0;
    ovaArray* s = nullptr;
    size_t baseline = 0;
};

TEST_F(Structs, ShapeAndOrderedEmptyFields)
{
    EXPECT_EQ(ovaGetClassID(s), ovaSTRUCT_CLASS);
    EXPECT_TRUE(ovaIsStruct(s));
    EXPECT_EQ(ovaGetM(s), 2u);
    EXPECT_EQ(ovaGetN(s), 3u);
    EXPECT_EQ(ovaGetNumberOfFields(s), 2);
    EXPECT_STREQ(ovaGetFieldNameByNumber(s, 0), "alpha");
    EXPECT_STREQ(ovaGetFieldNameByNumber(s, 1), "beta");
    // One past the last field gives null, not an error.
    EXPECT_EQ(ovaGetFieldNameByNumber(s, 2), nullptr);
    EXPECT_EQ(ovaGetFieldNumber(s, "beta"), 1);
    EXPECT_EQ(ovaGetFieldNumber(s, "gamma"), -1);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ovaGetField(s, i, "alpha"), nullptr);
    }
}

TEST_F(Structs, GetFieldReturnsNullForAbsentUnsetOrOutOfRange)
{
    // Index 5 is the last of the 2 * 3 = 6 elements, counted from 0.
    ovaSetField(s, 5, "beta", ovaCreateDoubleScalar(1.0));
    EXPECT_NE(ovaGetField(s, 5, "beta"), nullptr);
    EXPECT_EQ(ovaGetField(s, 4, "beta"), nullptr);     // unset
    EXPECT_EQ(ovaGetField(s, 6, "beta"), nullptr);     // past the last element
    EXPECT_EQ(ovaGetField(s, 5, "gamma"), nullptr);    // absent
    EXPECT_EQ(ovaGetFieldByNumber(s, 5, 2), nullptr);
    EXPECT_EQ(ovaGetFieldByNumber(s, 5, -1), nullptr);
    EXPECT_EQ(ovaGetField(ovaGetField(s, 5, "beta"), 0, "x"), nullptr); // not a structure
}

TEST_F(Structs, SettingAFieldFreesTheOldValue)
{
    ovaArray* first = ovaCreateDoubleScalar(1.0);
    ovaSetField(s, 2, "alpha", first);
    EXPECT_EQ(ovaGetField(s, 2, "alpha"), first); // stored, not copied
    // The old scalar goes as the string arrives, so the count stays one above `baseline`; two
    // would mean that the old value leaked.
    ovaSetField(s, 2, "alpha", ovaCreateString("second"));
    EXPECT_EQ(orvana_live_arrays(), baseline + 1);
    EXPECT_TRUE(ovaIsChar(ovaGetFieldByNumber(s, 2, 0)));
    // Storing null empties the field and frees its value, which brings the count back to
    // `baseline`.
    ovaSetFieldByNumber(s, 2, 0, nullptr);
    EXPECT_EQ(orvana_live_arrays(), baseline);
}

TEST_F(Structs, SettingAnAbsentFieldAppendsIt)
{
    ovaSetField(s, 0, "alpha", ovaCreateDoubleScalar(1.0));
    // The new field gets number 2 and exists for all elements, but only element 1 has a value;
    // element 0 reads null.
    ovaSetField(s, 1, "gamma", ovaCreateDoubleScalar(3.0));
    ASSERT_EQ(ovaGetNumberOfFields(s), 3);
    EXPECT_STREQ(ovaGetFieldNameByNumber(s, 2), "gamma");
    EXPECT_EQ(ovaGetScalar(ovaGetField(s, 1, "gamma")), 3.0);
    EXPECT_EQ(ovaGetScalar(ovaGetField(s, 0, "alpha")), 1.0); // earlier values keep their place
    EXPECT_EQ(ovaGetField(s, 0, "gamma"), nullptr);
}

TEST_F(Structs, StoringAValueHeldElsewhereStoresACopy)
{
    ovaArray* v = ovaCreateDoubleScalar(5.0);
    ovaSetField(s, 0, "alpha", v);
    // A value has one owner. Sharing the pointer between two fields would free it twice when the
    // structure is destroyed.
    ovaSetField(s, 1, "alpha", v); // already stored in element 0
    EXPECT_NE(ovaGetField(s, 1, "alpha"), v);
    EXPECT_EQ(ovaGetScalar(ovaGetField(s, 1, "alpha")), 5.0);
    // Storing the pointer itself would make the structure contain itself, and destroying it could
    // not end. The copy keeps the 2-by-3 shape.
    ovaSetField(s, 2, "beta", s);  // the structure into itself
    EXPECT_NE(ovaGetField(s, 2, "beta"), s);
    EXPECT_EQ(ovaGetM(ovaGetField(s, 2, "beta")), 2u);
}

TEST_F(Structs, DestroyingAStoredValueEmptiesItsField)
{
    ovaArray* v = ovaCreateDoubleScalar(5.0);
    ovaSetField(s, 3, "beta", v);
    // The field must be emptied as well, or TearDown would free the same array again.
    ovaDestroyArray(v);
    EXPECT_EQ(ovaGetField(s, 3, "beta"), nullptr);
}

TEST_F(Structs, DuplicateIsDeep)
{
    const char* inner[] = {"v"};
    size_t one[] = {1, 1};
    ovaArray* nested = ovaCreateStructArray(2, one, 1, inner);
    ovaSetField(nested, 0, "v", ovaCreateString("deep"));
    ovaSetField(s, 0, "alpha", nested);
    ovaArray* copy = ovaDuplicateArray(s);
    ovaArray* copiedNested = ovaGetField(copy, 0, "alpha");
    ASSERT_NE(copiedNested, nullptr);
    EXPECT_NE(copiedNested, nested);
    // Changing the original after the copy shows whether the nested level is shared; a shallow
    // copy would read "changed".
    ovaSetField(nested, 0, "v", ovaCreateString("changed"));
    char text[16];
    ASSERT_EQ(ovaGetString(ovaGetField(copiedNested, 0, "v"), text, sizeof text), 0);
    EXPECT_STREQ(text, "deep");
    // The copy is stored nowhere, so it must be freed here for TearDown's count to match.
    ovaDestroyArray(copy);
}

TEST(StructShapes, EmptyAndFieldless)
{
    // With no elements the structure still keeps its field name, and index 0 is already out of
    // range.
    size_t dims[] = {1, 0};
    const char* fields[] = {"a"};
    ovaArray* empty = ovaCreateStructArray(2, dims, 1, fields);
    EXPECT_TRUE(ovaIsEmpty(empty));
    EXPECT_EQ(ovaGetNumberOfFields(empty), 1);
    EXPECT_EQ(ovaGetField(empty, 0, "a"), nullptr);
    size_t scalar[] = {1, 1};
    // With a field count of 0 the names may be null; the 1-by-1 structure still has one element.
    ovaArray* bare = ovaCreateStructArray(2, scalar, 0, nullptr);
    EXPECT_EQ(ovaGetNumberOfFields(bare), 0);
    EXPECT_EQ(ovaGetNumberOfElements(bare), 1u);
    ovaDestroyArray(empty);
    ovaDestroyArray(bare);
}

TEST(StructMisuse, OutsideACallAborts)
{
    // The threadsafe style starts the test program anew, which a user-mode
    // emulator (BENCHKIT_EMULATOR, set by cross builds) cannot: fork there.
    GTEST_FLAG_SET(death_test_style, std::getenv("BENCHKIT_EMULATOR") ? "fast" : "threadsafe");
    size_t dims[] = {1, 1};
    const char* repeated[] = {"a", "a"};
    EXPECT_DEATH(ovaCreateStructArray(2, dims, 2, repeated), "repeated");
    EXPECT_DEATH(orxErrMsgIdAndTxt("test:id", "no call to unwind to"), "test:id: no call to unwind to");
}

} // namespace
