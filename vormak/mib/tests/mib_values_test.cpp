/*
 * Tests MIBVALUES, a store of values by id that looks up kind, name and named values in the
 * MIBDEFS it was built on. Values enter as text, as raw bytes or as lines of a file, and are
 * checked mainly through textOf, dataOf and saveText. Since the definitions are consulted again on
 * output, redefining an id after a set changes what can be read. The round-trip tests save, clear
 * and load in that order, so what is found afterwards must have come from the file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mib_test_support.h"
#include "mib_values.h"

namespace vormak {
namespace {

// Integer 10 with named values (two share 1, one was declared as -1),
// string 20, integer 3, and integer 7 with a one-character name.
const char* const kDefs =
    "Name: power\nMIBID: 10\nType: integer\nNamedValues: off 0 on 1 low 1 minus -1\n.\n"
    "Name: label\nMIBID: 20\nType: string\n.\n"
    "Name: count\nMIBID: 3\nType: integer\n.\n"
    "Name: x\nMIBID: 7\nType: integer\n.\n";

class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override { defs.loadText(kDefs); }

    std::string text(uint32_t id) const { return values.textOf(id).value_or("<none>"); }

    MIBDEFS defs;
    // Built on defs, so it must stay declared after it: members are initialised in declaration
    // order. Definitions that a test loads later are seen by this store too.
    MIBVALUES values{defs};
};

struct TextCase {
    uint32_t id;
    const char* text;
    bool converts;
    const char* form;  // text form afterwards, on a fresh store
};

// Integer text is tried as a named value first, so "on" gives 1 and prints as "low", the first
// name for 1 in name order. "minus" was read as unsigned 32 bits and is 4294967295, while "-1" is
// decimal and stays -1. Hexadecimal keeps the last 16 digits: 0x123456789abcdef01 becomes
// 0x23456789abcdef01. For strings, "abc" has an odd digit count and is read as the bytes 0a bc.
TEST_F(ValuesTest, SetsFromTextInTheAcceptedOrder) {
    const TextCase cases[] = {
        // integer: named value, then 0x hexadecimal, then decimal
        {10, "on", true, "low"},  // equal named values print as the first name
        {10, "minus", true, "minus"},
        {10, "-1", true, "-1"},  // -1 by number is not the named 4294967295
        {10, "4294967295", true, "minus"},
        {10, "on ", true, "off"},  // not a name; decimal without digits gives 0
        {3, "0x10", true, "16"},
        {3, "0X10", true, "0"},  // capital X is decimal 0 then stop
        {3, "0x", true, "0"},
        {3, "0xFFFFFFFFFFFFFFFF", true, "-1"},
        {3, "0x123456789abcdef01", true, "2541551405711093505"},  // 17th digit shifts the first out
        {3, "0x1g", false, "0"},
        {3, "  -42kg", true, "-42"},
        {3, "+7", true, "7"},
        {3, "", true, "0"},
        {3, "99999999999999999999", true, "9223372036854775807"},
        {3, "-99999999999999999999", true, "-9223372036854775808"},
        {3, "-9223372036854775808", true, "-9223372036854775808"},
        // string: quoted bytes, else hexadecimal with optional 0x
        {20, "\"hi\"", true, "0x6869"},
        {20, "\"\"", true, "0x"},
        {20, "\"a b\"", true, "0x612062"},
        {20, "\"hi\" ", false, "0x"},  // quote not last: hexadecimal, fails
        {20, "\"", false, "0x"},
        {20, "0x80", true, "0x80"},
        {20, "0a", true, "0x0a"},
        {20, "abc", true, "0x0abc"},  // odd count: first digit alone
        {20, "0xDEADbeef", true, "0xdeadbeef"},
        {20, "0x", false, "0x"},
        {20, "", false, "0x"},
        {20, "0xzz", false, "0x"},
        // one-character name, and no definition at all
        {7, "5", true, "5"},
        {99, "5", false, "<none>"},
    };
    for (const auto& c : cases) {
        // A new store per case shows what a failed set leaves behind: 0 for an integer, an empty
        // string for a string, and no entry without a definition.
        MIBVALUES fresh{defs};
        EXPECT_EQ(fresh.setFromText(c.id, c.text), c.converts) << c.id << " '" << c.text << "'";
        EXPECT_EQ(fresh.textOf(c.id).value_or("<none>"), c.form) << c.id << " '" << c.text << "'";
    }
}

TEST_F(ValuesTest, FailedConversionsKeepIntegersAndEmptyStrings) {
    ASSERT_TRUE(values.setFromText(3, "5"));
    EXPECT_FALSE(values.setFromText(3, "0x5q"));
    EXPECT_EQ(text(3), "5");

    ASSERT_TRUE(values.setFromText(20, "0x010203"));
    // Two valid bytes come before the bad digits. A failed string set gives up the old bytes as
    // well, so a caller cannot assume the earlier value is still there.
    EXPECT_FALSE(values.setFromText(20, "0x0102zz"));
    EXPECT_EQ(text(20), "0x");  // never part of the old or the new bytes

    EXPECT_FALSE(values.setFromText(99, "1"));
    EXPECT_EQ(values.find(99), nullptr);
}

TEST_F(ValuesTest, SetsFromRawData) {
    // Raw bytes are taken low byte first and missing high bytes are zero: FF FF is 65535, and -2
    // needs all eight bytes. Nine bytes are refused without creating an entry, unlike failed text,
    // which leaves a 0.
    struct Case {
        uint32_t id;
        std::vector<uint8_t> data;
        bool sets;
        const char* form;
    } cases[] = {
        {3, {0xFF, 0xFF}, true, "65535"},  // low bytes, no sign extension
        {3, {}, true, "0"},
        {3, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, "-2"},
        {3, std::vector<uint8_t>(9, 1), false, "<none>"},  // refused, nothing created
        {20, {0x00, 0x0A, 0x80}, true, "0x000a80"},
        {20, {}, true, "0x"},
        {99, {1}, false, "<none>"},
    };
    for (const auto& c : cases) {
        MIBVALUES fresh{defs};
        // An empty vector may hand over a null pointer, so null has to be accepted when the length
        // is 0; with length 2, further down, it is refused.
        EXPECT_EQ(fresh.setFromData(c.id, c.data.data(), c.data.size()), c.sets) << c.id;
        EXPECT_EQ(fresh.textOf(c.id).value_or("<none>"), c.form) << c.id;
    }

    // Too many bytes for an integer leave the stored value alone.
    ASSERT_TRUE(values.setFromText(3, "77"));
    const std::vector<uint8_t> nine(9, 0xAB);
    EXPECT_FALSE(values.setFromData(3, nine.data(), nine.size()));
    EXPECT_EQ(text(3), "77");
    EXPECT_FALSE(values.setFromData(3, nullptr, 2));
    EXPECT_EQ(text(3), "77");

    EXPECT_EQ(values.dataOf(3), (std::vector<uint8_t>{77, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(values.setFromText(3, "-2"));
    EXPECT_EQ(values.dataOf(3), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(values.dataOf(20));
}

TEST_F(ValuesTest, StringsLongerThanASixteenBitLengthAreRefused) {
    // Two hexadecimal digits make one byte, so this text converts to exactly kMibMaxStringLength
    // bytes.
    const std::string longest(2 * kMibMaxStringLength, 'a');
    EXPECT_TRUE(values.setFromText(20, longest));
    EXPECT_EQ(values.dataOf(20)->size(), kMibMaxStringLength);
    // One byte too many counts as a failed conversion and empties the string. The quoted and raw
    // forms below meet the same limit, with one byte per character or element.
    EXPECT_FALSE(values.setFromText(20, longest + "aa"));
    EXPECT_EQ(text(20), "0x");
    EXPECT_FALSE(values.setFromText(20, "\"" + std::string(kMibMaxStringLength + 1, 'q') + "\""));
    const std::vector<uint8_t> bytes(kMibMaxStringLength + 1, 1);
    EXPECT_FALSE(values.setFromData(20, bytes.data(), bytes.size()));
}

TEST_F(ValuesTest, AValueOfTheOtherKindIsNeitherReadNorSaved) {
    ASSERT_TRUE(values.setFromText(3, "5"));
    ASSERT_TRUE(values.setFromText(10, "on"));
    // Id 3 is now a string by definition while the stored value is still an integer. The getters
    // and the writer then pass over the value rather than convert it.
    defs.loadText("Name: count\nMIBID: 3\nType: string\n.\n");
    EXPECT_FALSE(values.textOf(3));
    EXPECT_FALSE(values.dataOf(3));
    EXPECT_EQ(values.saveText(), "power ::= low\n");
    // A new set replaces it with a value of the definition's kind.
    ASSERT_TRUE(values.setFromText(3, "0x01"));
    EXPECT_EQ(text(3), "0x01");
    EXPECT_EQ(values.find(3)->type, MibType::String);
}

struct ValuesFileCase {
    const char* label;
    std::string text;
    std::string saved;  // the store written back afterwards
};

std::ostream& operator<<(std::ostream& out, const ValuesFileCase& c) { return out << c.label; }

class ValuesFileTest : public ValuesTest, public ::testing::WithParamInterface<ValuesFileCase> {};

TEST_P(ValuesFileTest, ReadsLinesIntoTheStore) {
    values.loadText(GetParam().text);
    // Compares through the writer, so the expected text is in its form and order: ascending ids,
    // names in place of ids, "low" for 1, lower-case hexadecimal.
    EXPECT_EQ(values.saveText(), GetParam().saved);
}

// A line splits at a colon followed by an equals sign, with blanks allowed between them, and the
// value begins after the last equals sign: in "x ::= 1=2= = 8" it is " 8", which reads as 8.
// Leading blanks belong to the name, so " count" matches nothing. A name starting with digits is
// an id: "3x" is 3, and 65539, which is 65536 + 3, must not be cut to 3. "on " is no named value
// and, as a decimal without digits, gives 0, or "off".
INSTANTIATE_TEST_SUITE_P(
    Snippets, ValuesFileTest,
    ::testing::Values(
        ValuesFileCase{"names and numbers, saved ascending",
                       "label ::= 0x0a80\npower ::= on\n3 ::= -4\nx ::= 9\n",
                       "count ::= -4\nx ::= 9\npower ::= low\nlabel ::= 0x0a80\n"},
        ValuesFileCase{"one-character number as name", "7: =1\n", "x ::= 1\n"},
        ValuesFileCase{"comments and lines without colon then equals are skipped",
                       "# x ::= 1\npower = on\npower: on\npower =: on\nx ::= 2\n", "x ::= 2\n"},
        ValuesFileCase{"blanks and tabs before the colon go, leading blanks stay",
                       "x\t :: = 3\n count ::= 4\n:= 5\n", "x ::= 3\n"},
        ValuesFileCase{"the value starts after the last equals sign", "x ::= 1=2= = 8\n", "x ::= 8\n"},
        ValuesFileCase{"0x on a string leaves an empty string", "label ::= 0x\n", "label ::= 0x\n"},
        ValuesFileCase{"a quoted string followed by a blank fails as hexadecimal",
                       "label ::= \"ab\" \n", "label ::= 0x\n"},
        ValuesFileCase{"a trailing blank spoils a named value", "power ::= on \n", "power ::= off\n"},
        ValuesFileCase{"unknown names are skipped", "nobody ::= 5\nPower ::= 1\n", ""},
        ValuesFileCase{"numbers keep all 32 bits: 65539 is not id 3", "3x ::= 6\n65539 ::= 5\n",
                       "count ::= 6\n"},
        ValuesFileCase{"CR LF line ends", "x ::= 1\r\nlabel ::= \"ok\"\r\n", "x ::= 1\nlabel ::= 0x6f6b\n"},
        ValuesFileCase{"later lines replace earlier ones", "x ::= 1\nx ::= 2\n", "x ::= 2\n"},
        ValuesFileCase{"a line past 1023 characters is read whole and so are the lines after it",
                       "x ::= 1\nlabel ::= 0x" + std::string(1100, 'a') + "\ncount ::= 2\n",
                       "count ::= 2\nx ::= 1\nlabel ::= 0x" + std::string(1100, 'a') + "\n"}),
    [](const ::testing::TestParamInfo<ValuesFileCase>& caseInfo) { return test::caseName(caseInfo.param.label); });

TEST_F(ValuesTest, AnUnknownNameDoesNotLandOnIdZero) {
    // Makes 0 a real id. As resolveId also answers 0 for an unknown name, its result alone cannot
    // decide whether a line should be applied.
    defs.loadText("Name: zero\nMIBID: 0\n.\n");
    values.loadText("nobody ::= 5\nzero ::= 6\n");
    EXPECT_EQ(text(0), "6");
    EXPECT_EQ(defs.resolveId("nobody"), 0u);
}

TEST_F(ValuesTest, LoadingKeepsValuesOfOtherIds) {
    ASSERT_TRUE(values.setFromText(3, "11"));
    values.loadText("x ::= 4\n");
    // Loading merges into the store: id 3 is not in the text and keeps 11. A caller who wants the
    // file's contents alone has to clear first.
    EXPECT_EQ(values.saveText(), "count ::= 11\nx ::= 4\n");
}

TEST_F(ValuesTest, SaveClearLoadGivesTheSameStore) {
    test::ScratchDir dir;
    ASSERT_TRUE(values.setFromText(20, "\"any\tbytes\""));
    ASSERT_TRUE(values.setFromText(10, "minus"));
    ASSERT_TRUE(values.setFromText(3, "-9223372036854775808"));
    // The last byte is the highest, and 0x88 sets the sign bit, which is why these bytes are
    // written as a negative number.
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    ASSERT_TRUE(values.setFromData(7, bytes.data(), bytes.size()));
    const std::string path = dir.file_path("values.txt");
    ASSERT_TRUE(values.save(path.c_str()));
    const std::string saved = dir.read("values.txt");
    EXPECT_EQ(saved,
              "count ::= -9223372036854775808\nx ::= -8644934341102468607\n"
              "power ::= minus\nlabel ::= 0x616e79096279746573\n");

    values.clearAll();
    EXPECT_EQ(values.size(), 0u);
    ASSERT_TRUE(values.load(path.c_str()));
    EXPECT_EQ(values.saveText(), saved);
    EXPECT_EQ(values.dataOf(7), bytes);
    // "minus" is the unsigned 32-bit 4294967295, so the upper four bytes are zero and not a sign
    // extension.
    EXPECT_EQ(values.dataOf(10), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

// Every file the writer writes loads back whole: long string values, strings
// at the length limit, named values and the ends of the integer range, with
// entries after the long lines kept too.
TEST_F(ValuesTest, SaveClearLoadGivesBackEveryValue) {
    struct Setting {
        uint32_t id;
        std::vector<uint8_t> data;  // raw data form
    };
    auto bytes = [](std::size_t n) {
        std::vector<uint8_t> data(n);
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
        return data;
    };
    // Writes the low byte first, the order dataOf returns. The cast to unsigned comes before the
    // shift so that a negative value shifts as plain bits: -1 gives eight FF.
    auto integer = [](int64_t v) {
        std::vector<uint8_t> data(8);
        for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
        return data;
    };
    struct Case {
        const char* name;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        {"1000 bytes of string data before later entries", {{20, bytes(1000)}, {30, integer(1)}, {3, integer(2)}}},
        {"string at the length limit", {{20, bytes(kMibMaxStringLength)}, {30, integer(-1)}}},
        {"string one line below the old limit", {{20, bytes(510)}, {7, integer(5)}}},
        {"empty string and named values", {{20, {}}, {10, integer(-1)}, {3, integer(INT64_MIN)}, {7, integer(INT64_MAX)}}},
        {"longest name with a string at the length limit", {{40, bytes(kMibMaxStringLength)}, {30, integer(3)}}},
    };
    test::ScratchDir dir;
    defs.loadText("Name: after\nMIBID: 30\n.\n");
    // The longest name a definitions line holds.
    defs.loadText("Name:" + std::string(kMibMaxLineLength - 5, 'n') + "\nMIBID: 40\nType: string\n.\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store and the file name are reused, so values from the case before must go, and save
        // has to replace the old file contents.
        values.clearAll();
        for (const Setting& setting : c.settings)
            ASSERT_TRUE(values.setFromData(setting.id, setting.data.data(), setting.data.size()));
        const std::string path = dir.file_path("values.txt");
        std::string error;
        ASSERT_TRUE(values.save(path.c_str(), &error)) << error;
        const std::string saved = values.saveText();
        EXPECT_EQ(dir.read("values.txt"), saved);

        values.clearAll();
        ASSERT_TRUE(values.load(path.c_str(), &error)) << error;
        EXPECT_EQ(values.size(), c.settings.size());
        for (const Setting& setting : c.settings) EXPECT_EQ(values.dataOf(setting.id), setting.data) << setting.id;
        EXPECT_EQ(values.saveText(), saved);
    }
}

// Names and named values that the reader would take for another entry or
// another number are written as the decimal id and number instead, so every
// entry comes back; names that read back as themselves stay.
TEST(ValuesRoundTripTest, EntriesComeBackWhateverTheirNames) {
    // Here 7 and 07 are names, for 9 and 8, and a=b contains the sign that starts a value.
    const std::string modes = "NamedValues: a=b 5 ok 6 7 9 07 8\n";
    MIBDEFS defs;
    // Several names do not lead back to their id: "2g_power" reads as id 2, "twin" resolves to 10
    // and not 11, "a:b" holds a colon, "#hash" looks like a comment, and "trail " loses its blank
    // before the colon. "19th" reads as 19, which is its own id, so it may stay.
    defs.loadText("Name: 2g_power\nMIBID: 7\n.\n"
                  "Name: twin\nMIBID: 10\n.\nMIBID: 11\n.\n"  // "twin" at 10 and 11
                  "Name: mode\nMIBID: 12\n" + modes + ".\n"
                  "Name: mode2\nMIBID: 13\n" + modes + ".\n"
                  "Name: mode3\nMIBID: 14\n" + modes + ".\n"
                  "Name: mode4\nMIBID: 15\n" + modes + ".\n"
                  "Name: a:b\nMIBID: 16\n.\n"
                  "Name: #hash\nMIBID: 17\nType: string\n.\n"
                  "Name:\nMIBID: 18\nType: integer\n.\n"
                  "Name: 19th\nMIBID: 19\n.\n"  // digits first, but its own id
                  "Name: 3rd\nMIBID: 20\n.\n"
                  "Name: trail \nMIBID: 21\n.\n"
                  "Name: plain\nMIBID: 22\n.\n");
    // A plain 7 for id 13 would be read back as the name "7", giving 9, and "07" would give 8. A
    // further zero makes "007", which is no name and reads as decimal 7. The rows must stay in
    // ascending id order, because the expected text is built from them in turn and the writer
    // sorts by id.
    struct Case {
        uint32_t id;
        const char* text;  // set from
        const char* line;  // as written
    } cases[] = {
        {7, "70", "7 ::= 70"},
        {10, "1", "twin ::= 1"},
        {11, "2", "11 ::= 2"},
        {12, "a=b", "mode ::= 5"},
        {13, "0x7", "mode2 ::= 007"},  // "7" and "07" are names of other numbers
        {14, "ok", "mode3 ::= ok"},
        {15, "7", "mode4 ::= 7"},  // the name of 9 reads back as 9
        {16, "3", "16 ::= 3"},
        {17, "0x0102", "17 ::= 0x0102"},
        {18, "4", "18 ::= 4"},
        {19, "5", "19th ::= 5"},
        {20, "6", "20 ::= 6"},
        {21, "8", "21 ::= 8"},
        {22, "-9", "plain ::= -9"},
    };
    MIBVALUES values{defs};
    std::string expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(values.setFromText(c.id, c.text)) << c.id;
        expected += std::string(c.line) + "\n";
    }
    std::vector<std::vector<uint8_t>> before;
    for (const Case& c : cases) before.push_back(values.dataOf(c.id).value());

    test::ScratchDir dir;
    const std::string path = dir.file_path("values.txt");
    ASSERT_TRUE(values.save(path.c_str()));
    EXPECT_EQ(dir.read("values.txt"), expected);
    values.clearAll();
    ASSERT_TRUE(values.load(path.c_str()));
    EXPECT_EQ(values.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(values.dataOf(cases[i].id), before[i]) << cases[i].id;
    EXPECT_EQ(values.saveText(), expected);
}

// A line longer than any the writer writes cannot be one of its values: the
// reader stops there rather than apply a cut value.
TEST_F(ValuesTest, ALineLongerThanTheWriterWritesStopsTheReader) {
    // The 12 characters before the digits take the line past the limit. Neither a shortened label
    // nor the x after it may turn up.
    const std::string tooLong = "label ::= 0x" + std::string(kMibMaxValuesLineLength, '5');
    values.loadText("count ::= 2\n" + tooLong + "\nx ::= 1\n");
    EXPECT_EQ(values.saveText(), "count ::= 2\n");
}

TEST_F(ValuesTest, FilesThatCannotBeReadOrWrittenFailWithTheirReason) {
    test::ScratchDir dir;
    ASSERT_TRUE(values.setFromText(3, "1"));
    struct Case {
        const char* name;
        std::string path;
        bool save;
        const char* reason;
    };
    const Case cases[] = {
        {"load missing file", dir.file_path("absent.txt"), false, "cannot open"},
        {"load a folder", dir.file_path(""), false, "cannot read"},
        {"save into a missing folder", dir.file_path("no/such/folder.txt"), true, "cannot create"},
        {"save onto a folder", dir.file_path(""), true, "cannot create"},
        {"save onto a full device", "/dev/full", true, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On Linux this device opens but refuses writes, so it reaches the write error and not the
        // create error. Systems without it skip the case.
        if (c.path == "/dev/full" && !std::filesystem::exists(c.path)) continue;
        std::string error;
        EXPECT_FALSE(c.save ? values.save(c.path.c_str(), &error) : values.load(c.path.c_str(), &error));
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(values.saveText(), "count ::= 1\n") << "the store is unchanged";
    }
}

}  // namespace
}  // namespace vormak
