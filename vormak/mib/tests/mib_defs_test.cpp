/*
 * Feeds definition text to the MIBDEFS reader and compares the store it leaves, written out by
 * test::describe, with an expected string. The reader works line by line on a current block:
 * keyword lines change its id, type, name and named values, and a line starting with a dot stores
 * a copy under the current id. Much of the table pins what carries over from one block to the
 * next. The remaining tests cover lookups by name or number and the adding up of several files.
 */
#include <gtest/gtest.h>

#include <string>

#include "mib_defs.h"
#include "mib_test_support.h"

namespace vormak {
namespace {

struct DefsCase {
    const char* label;
    std::string text;
    std::string expected;  // test::describe of the store afterwards
};

// Lets GoogleTest print the label of a failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const DefsCase& c) { return out << c.label; }

class DefsFileTest : public ::testing::TestWithParam<DefsCase> {};

TEST_P(DefsFileTest, LoadsTheExpectedStore) {
    MIBDEFS defs;
    const int count = defs.loadText(GetParam().text);
    EXPECT_EQ(test::describe(defs), GetParam().expected);
    // The result counts the definitions now in the store, not the blocks read: two blocks with id
    // 7 give 1.
    EXPECT_EQ(count, static_cast<int>(defs.size()));
}

// 1100 characters exceed the 1023 a line may hold. Placed after a dot, the cut line still starts
// with that dot and so stores its block before reading ends.
const std::string kLongTail(1100, 'x');

// Blocks inherit what they do not set. "MIBID: -1" makes the id 4294967295; the next block's empty
// MIBID leaves it there, so 'b' replaces 'a' and one entry remains. A Name line clears the named
// values but not the type or id, which is why "Type: text" after a string block stays a string.
// Labels become test names through caseName, so two labels must differ in more than punctuation.
INSTANTIATE_TEST_SUITE_P(
    Snippets, DefsFileTest,
    ::testing::Values(
        DefsCase{"full block", "Name: alpha\nMIBID: 5\nType: string\nLabel: shown to people\n.\n",
                 "5 s 'alpha' {}"},
        DefsCase{"first block without id or type is id 0 integer", "Name: first\n.\n", "0 i 'first' {}"},
        DefsCase{"integer32 is integer, int keeps the previous type",
                 "Name: a\nMIBID: 1\nType: string\n.\nName: b\nMIBID: 2\nType: integer32\n.\n"
                 "Name: c\nMIBID: 3\nType: int\n.\n",
                 "1 s 'a' {} ; 2 i 'b' {} ; 3 i 'c' {}"},
        DefsCase{"unknown type word keeps a string type",
                 "Name: a\nMIBID: 1\nType: string\n.\nName: b\nMIBID: 2\nType: text\n.\n",
                 "1 s 'a' {} ; 2 s 'b' {}"},
        DefsCase{"MIBID stops at the first non-digit", "Name: a\nMIBID: 12abc\n.\n", "12 i 'a' {}"},
        DefsCase{"MIBID -1 keeps its bits, an empty MIBID keeps the id",
                 "Name: a\nMIBID: -1\n.\nName: b\nMIBID:\n.\n", "4294967295 i 'b' {}"},
        DefsCase{"MIBID beyond 32 bits saturates", "Name: a\nMIBID: 99999999999\n.\n", "4294967295 i 'a' {}"},
        DefsCase{"MIBID without digits is 0", "Name: a\nMIBID: 4\n.\nName: b\nMIBID: none\n.\n",
                 "0 i 'b' {} ; 4 i 'a' {}"},
        DefsCase{"the later of two blocks with one id stays",
                 "Name: old\nMIBID: 7\nNamedValues: a 1\n.\nName: new\nMIBID: 7\n.\n", "7 i 'new' {}"},
        DefsCase{"a block without its dot is not stored", "Name: a\nMIBID: 1\n.\nName: b\nMIBID: 2\n",
                 "1 i 'a' {}"},
        DefsCase{"named values sort by name", "Name: p\nMIBID: 1\nNamedValues: on 1 off 0\n.\n",
                 "1 i 'p' {off=0,on=1}"},
        DefsCase{"named-value numbers are unsigned 32-bit, later pairs replace, lines add up",
                 "Name: p\nMIBID: 1\nNamedValues: neg -1 a 5\tb  6\nNamedValues: a 9 odd\n.\n",
                 "1 i 'p' {a=9,b=6,neg=4294967295}"},
        DefsCase{"a new name drops the named values, also after a nameless block",
                 "Name: p\nMIBID: 1\nNamedValues: x 1\n.\nName:\nMIBID: 2\nNamedValues: y 2\n.\n"
                 "Name: q\nMIBID: 3\n.\n",
                 "1 i 'p' {x=1} ; 2 i '' {y=2} ; 3 i 'q' {}"},
        DefsCase{"a second dot stores the same block again under the current id",
                 "Name: a\nMIBID: 1\nType: string\nNamedValues: k 3\n.\nMIBID: 2\n.\n",
                 "1 s 'a' {k=3} ; 2 s 'a' {k=3}"},
        DefsCase{"keywords need the line start and their exact case",
                 "Name: a\nMIBID: 1\n.\n Name: b\n MIBID: 2\nname: c\nmibid: 3\n.\n",
                 "1 i 'a' {}"},
        DefsCase{"trailing blanks stay in the name, leading ones and tabs go",
                 "Name:\t  spaced  \nMIBID: 1\n.\n", "1 i 'spaced  ' {}"},
        DefsCase{"CR LF line ends", "Name: a\r\nMIBID: 3\r\nType: string\r\nNamedValues: on 1\r\n.\r\n",
                 "3 s 'a' {on=1}"},
        DefsCase{"an over-long line is applied cut, then reading ends",
                 "Name: a\nMIBID: 3\n." + kLongTail + "\nMIBID: 4\n.\n", "3 i 'a' {}"},
        DefsCase{"a line of exactly 1023 characters is whole",
                 "Name: a\nMIBID: 3\n." + std::string(1022, 'x') + "\nMIBID: 4\n.\n",
                 "3 i 'a' {} ; 4 i 'a' {}"},
        DefsCase{"other text is ignored", "\n# comment\nFoo: bar\nName: a\nMIBID: 2\n\n.\n",
                 "2 i 'a' {}"}),
    [](const ::testing::TestParamInfo<DefsCase>& caseInfo) { return test::caseName(caseInfo.param.label); });

TEST(DefsStoreTest, ResolvesNamesAndNumbers) {
    MIBDEFS defs;
    // The second dot stores the block again after the id alone has changed, which puts one name at
    // two ids.
    defs.loadText(
        "Name: dup\nMIBID: 9\n.\nMIBID: 3\n.\n"  // "dup" at 3 and 9
        "Name: pad  \nMIBID: 4\n.\n"
        "Name: z\nMIBID: 1\n.\n");
    struct Case {
        const char* text;
        uint32_t id;
    } cases[] = {
        {"5", 5},       // a number needs no definition
        {"12abc", 12},  // digits first: read as a number
        {"dup", 3},     // lowest id with the name
        {"z", 1},
        {"pad", 0},     // the name keeps its trailing blanks
        {"pad  ", 4},
        {"Dup", 0},     // case-sensitive
        {"missing", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(defs.resolveId(c.text), c.id) << c.text;
    // resolveId gives 0 for an unknown name, which is also a usable id; lookupId is the call that
    // tells the two apart.
    EXPECT_FALSE(defs.lookupId("missing"));

    // Replacing id 3 with another name moves "dup" to its next id.
    defs.loadText("Name: other\nMIBID: 3\n.\n");
    EXPECT_EQ(defs.resolveId("dup"), 9u);
    EXPECT_EQ(defs.resolveId("other"), 3u);
}

TEST(DefsStoreTest, FileLoadsAddUpAndAMissingFileChangesNothing) {
    test::ScratchDir dir;
    MIBDEFS defs;
    EXPECT_EQ(defs.load(dir.write("a.mib", "Name: a\nMIBID: 20\n.\nName: b\nMIBID: 10\n.\n").c_str()), 2);
    // Four blocks have been read by now, but 'd' takes id 20 from 'a', so the store holds 3.
    EXPECT_EQ(defs.load(dir.write("b.mib", "Name: c\nMIBID: 15\n.\nName: d\nMIBID: 20\n.\n").c_str()), 3);
    EXPECT_EQ(defs.load(dir.file_path("absent.mib").c_str()), -1);
    // A null path fails like a missing file, with -1, and the check below shows the earlier
    // contents intact.
    EXPECT_EQ(defs.load(nullptr), -1);
    EXPECT_EQ(test::describe(defs), "10 i 'b' {} ; 15 i 'c' {} ; 20 i 'd' {}");
    ASSERT_NE(defs.find(15), nullptr);
    EXPECT_EQ(defs.find(15)->name, "c");
    EXPECT_EQ(defs.find(16), nullptr);
}

}  // namespace
}  // namespace vormak
