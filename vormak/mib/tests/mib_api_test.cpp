#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "mib_api.h"
#include "mib_test_support.h"
#include "vormak/mib.h"

namespace vormak {
namespace {

using namespace mib_api;

// The ids are listed as 10, 20, 3 so that an ascending id list cannot come from the order in the
// text, and the last block has an empty name.
const char* const kDefs =
    "Name: power\nMIBID: 10\nType: integer\nNamedValues: off 0 on 1 max 9\n.\n"
    "Name: label\nMIBID: 20\nType: string\n.\n"
    "Name:\nMIBID: 3\nType: string\n.\n";

class MibApiTest : public ::testing::Test {
protected:
    void SetUp() override { db.defs.loadText(kDefs); }

    // Fills with 0xAA rather than zero, because terminators and high bytes are written as zero and
    // would not stand out from untouched memory.
    template <std::size_t N>
    static std::array<uint8_t, N> filled() {
        std::array<uint8_t, N> bytes;
        bytes.fill(0xAA);
        return bytes;
    }

    MibDatabase db;
};

TEST_F(MibApiTest, ValueStringIsEmptyWithoutAValue) {
    char text[64] = "stale";
    EXPECT_EQ(getValueString(db, 10, text), MIB_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(setValueString(db, 10, "max"), MIB_OK);
    EXPECT_EQ(getValueString(db, 10, text), MIB_OK);
    EXPECT_STREQ(text, "max");
    EXPECT_EQ(setValueString(db, 44, "1"), MIB_OK);  // no definition: ignored, still 0
    EXPECT_EQ(getValueString(db, 44, text), MIB_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(clearValue(db, 10), MIB_OK);
    EXPECT_EQ(getValueString(db, 10, text), MIB_OK);
    EXPECT_STREQ(text, "");
}

TEST_F(MibApiTest, ValueDataReportsLengthAndCopiesOnlyIntoABuffer) {
    const std::vector<uint8_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(setValueData(db, 20, ten.data(), static_cast<uint16_t>(ten.size())), MIB_OK);

    uint16_t length = 0;
    EXPECT_EQ(getValueData(db, 20, nullptr, &length), MIB_OK);
    EXPECT_EQ(length, 10);
    auto buffer = filled<12>();
    EXPECT_EQ(getValueData(db, 20, buffer.data(), &length), MIB_OK);
    EXPECT_TRUE(std::equal(ten.begin(), ten.end(), buffer.begin()));
    // Ten bytes go to indexes 0 to 9, so index 10 still holding the fill shows that copying stops
    // at the value's length.
    EXPECT_EQ(buffer[10], 0xAA);

    ASSERT_EQ(setValueString(db, 10, "on"), MIB_OK);
    EXPECT_EQ(getValueData(db, 10, buffer.data(), &length), MIB_OK);
    // An integer is handed out as 8 bytes, low byte first, however small it is: "on" is 1, so the
    // first byte is 1.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(buffer[0], 1);

    length = 77;
    EXPECT_EQ(getValueData(db, 3, buffer.data(), &length), MIB_NO_VALUE);  // defined, no value
    EXPECT_EQ(getValueData(db, 44, buffer.data(), &length), MIB_NO_VALUE);  // no definition
    EXPECT_EQ(length, 77);

    // Nine bytes do not fit an 8-byte integer. The status is MIB_OK all the same, so it takes
    // reading back to show that 1 was not replaced by 0.
    const std::array<uint8_t, 9> nine{};
    EXPECT_EQ(setValueData(db, 10, nine.data(), 9), MIB_OK);  // refused quietly
    EXPECT_EQ(getValueData(db, 10, buffer.data(), &length), MIB_OK);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(MibApiTest, IdsListEveryDefinitionAscending) {
    auto buffer = filled<16>();
    EXPECT_EQ(getIds(db, buffer.data()), MIB_OK);
    // Layout: a 16-bit count, low byte first, two bytes that are not written, then 16-bit ids from
    // offset 4. Three ids end at offset 10, and the fill after them is intact.
    const std::array<uint8_t, 16> expected = {3, 0, 0xAA, 0xAA, 3, 0, 10, 0, 20, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(buffer, expected);

    // Ids beyond 16 bits cannot be named through these calls and are not listed.
    db.defs.loadText("Name: far\nMIBID: 70000\n.\n");
    buffer = filled<16>();
    // 70000 is 65536 + 4464, so an id cut to 16 bits would appear as 4464 and raise the count to
    // 4.
    EXPECT_EQ(getIds(db, buffer.data()), MIB_OK);
    EXPECT_EQ(buffer, expected);

    MibDatabase empty;
    buffer = filled<16>();
    EXPECT_EQ(getIds(empty, buffer.data()), MIB_OK);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_TRUE(std::all_of(buffer.begin() + 2, buffer.end(), [](uint8_t b) { return b == 0xAA; }));
}

TEST_F(MibApiTest, InfoGivesTypeNamedValueCountAndName) {
    auto buffer = filled<16>();
    EXPECT_EQ(getInfo(db, 10, buffer.data()), MIB_OK);
    // Bytes 0 and 1 are zero for an integer, bytes 2 and 3 hold the count 3, and the name with its
    // terminator starts at offset 4. That makes 10 bytes; the eleventh compared is the fill. The
    // zeros inside rule out a string comparison.
    EXPECT_EQ(std::memcmp(buffer.data(), "\x00\x00\x03\x00power\x00\xAA", 11), 0);

    buffer = filled<16>();
    EXPECT_EQ(getInfo(db, 3, buffer.data()), MIB_OK);  // nameless: the empty name
    EXPECT_EQ(std::memcmp(buffer.data(), "\x01\x00\x00\x00\x00\xAA", 6), 0);

    buffer = filled<16>();
    EXPECT_EQ(getInfo(db, 44, buffer.data()), MIB_NO_DEFINITION);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
}

TEST_F(MibApiTest, FileCallsThatFailReturnAnErrorWithItsReason) {
    test::ScratchDir dir;
    EXPECT_STREQ(lastError(db), "No error");
    EXPECT_EQ(loadDefs(db, dir.file_path("absent.mib").c_str()), MIB_FILE_ERROR);
    EXPECT_EQ(std::string(lastError(db)).rfind("Unable to load MIB definitions: cannot open '", 0), 0u) << lastError(db);
    EXPECT_EQ(loadValues(db, dir.file_path("absent.txt").c_str()), MIB_FILE_ERROR);
    EXPECT_EQ(std::string(lastError(db)).rfind("Unable to load MIB values: cannot open '", 0), 0u) << lastError(db);
    EXPECT_EQ(saveValues(db, dir.file_path("no/folder.txt").c_str()), MIB_FILE_ERROR);
    EXPECT_EQ(std::string(lastError(db)).rfind("Unable to save MIB values: cannot create '", 0), 0u) << lastError(db);
    EXPECT_NE(std::string(lastError(db)).find("no/folder.txt"), std::string::npos);
    EXPECT_EQ(loadValues(db, dir.file_path("").c_str()), MIB_FILE_ERROR) << "a folder as the path";
    EXPECT_EQ(db.defs.size(), 3u);
    EXPECT_EQ(clearAll(db), MIB_OK);
}

// Named files that are not regular, or larger than their format allows, are
// refused before a byte is read; the stores stay as they were.
TEST_F(MibApiTest, FileLoadsRefuseWhatIsNotARegularFileOfTheirSize) {
    const struct {
        const char* name;
        int (*load)(MibDatabase&, const char*);
        std::size_t cap;
        const char* prefix;
    } loaders[] = {
        {"definitions", loadDefs, kMibMaxDefinitionsFileSize, "Unable to load MIB definitions: cannot read '"},
        {"values", loadValues, kMibMaxValuesFileSize, "Unable to load MIB values: cannot read '"},
    };
    EXPECT_EQ(kMibMaxDefinitionsFileSize, 16u << 20);
    EXPECT_EQ(kMibMaxValuesFileSize, 64u << 20);
    ASSERT_EQ(setValueString(db, 10, "on"), MIB_OK);
    for (const auto& loader : loaders) {
        test::ScratchDir dir;
        for (const bytes_testing::HostileFile& file : bytes_testing::hostileFiles(dir, loader.cap)) {
            SCOPED_TRACE(std::string(loader.name) + " from " + file.name);
            EXPECT_EQ(loader.load(db, file.path.c_str()), MIB_FILE_ERROR);
            EXPECT_EQ(std::string(lastError(db)).rfind(loader.prefix + file.path + "': " + file.reason, 0), 0u)
                << lastError(db);
            EXPECT_EQ(db.defs.size(), 3u);
            EXPECT_EQ(db.values.saveText(), "power ::= on\n");
        }
    }
}

// The writer writes no file that the reader would refuse as too large.
TEST_F(MibApiTest, SaveRefusesAFileLargerThanTheReaderTakes) {
    test::ScratchDir dir;
    ASSERT_EQ(setValueString(db, 10, "on"), MIB_OK);
    const std::string path = dir.write("values.txt", "kept\n");
    std::string error;
    EXPECT_FALSE(db.values.save(path.c_str(), &error, 12));
    EXPECT_EQ(error, "the values take 13 bytes, over the size limit of 12 bytes for a values file; '" + path +
                         "' left as it was");
    EXPECT_EQ(dir.read("values.txt"), "kept\n");
    EXPECT_TRUE(db.values.save(path.c_str(), &error, 13)) << error;
    EXPECT_EQ(dir.read("values.txt"), "power ::= on\n");
}

// Nothing thrown inside an export leaves it: the export fails with its
// status and the last error names the call.
TEST_F(MibApiTest, GuardedCallsTurnExceptionsIntoAStatus) {
    EXPECT_EQ(guarded(db, "mib_load_defs", MIB_FILE_ERROR, []() -> int { throw std::bad_alloc(); }), MIB_FILE_ERROR);
    EXPECT_STREQ(lastError(db), "mib_load_defs did not finish: out of memory");
    EXPECT_EQ(guarded(db, "mib_get_ids", MIB_CALL_FAILED, []() -> int { throw std::length_error("too long"); }),
              MIB_CALL_FAILED);
    EXPECT_STREQ(lastError(db), "mib_get_ids did not finish: too long");
    EXPECT_EQ(guarded(db, "mib_clear_all", MIB_CALL_FAILED, [] { return MIB_OK; }), MIB_OK);
    EXPECT_STREQ(lastError(db), "mib_get_ids did not finish: too long") << "a call that finishes leaves it";
}

// A line past the reader's limit ends the reading: the load fails naming the
// file and the line, and keeps what came before it.
TEST_F(MibApiTest, AnOverLongLineFailsTheLoadAndKeepsWhatCameBefore) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        int (*load)(MibDatabase&, const char*);
        std::string contents;
        std::string reason;  // after the path
        const char* kept;    // the values written back afterwards
    };
    const Case cases[] = {
        {"definitions", loadDefs,
         "Name: before\nMIBID: 30\n.\nLabel: " + std::string(1100, 'x') + "\nName: after\nMIBID: 31\n.\n",
         "line 4 is longer than 1023 characters; reading stopped", "power ::= on\n"},
        {"values", loadValues,
         "power ::= max\nlabel ::= 0x" + std::string(kMibMaxValuesLineLength, '5') + "\nbefore ::= 2\n",
         "line 2 is longer than " + std::to_string(kMibMaxValuesLineLength) + " characters; reading stopped",
         "power ::= max\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("file", c.contents);
        // Sets power again for each case, so the "max" kept in the values case must have come from
        // the line ahead of the long one.
        ASSERT_EQ(setValueString(db, 10, "on"), MIB_OK);
        ASSERT_EQ(c.load(db, path.c_str()), MIB_FILE_ERROR);
        const std::string what = c.load == loadDefs ? "definitions" : "values";
        EXPECT_EQ(std::string(lastError(db)), "Unable to load MIB " + what + ": '" + path + "': " + c.reason);
        EXPECT_NE(db.defs.find(30), nullptr);
        EXPECT_EQ(db.defs.find(31), nullptr);
        EXPECT_EQ(db.values.saveText(), c.kept);
    }
}

// The exported functions over the process-wide database, as an outside
// caller uses them.  Only this test touches that database.
TEST(MibExportsTest, DefinitionsValuesAndFilesThroughTheExports) {
    test::ScratchDir dir;
    const std::string defs = dir.write("defs.mib",
                                       "Name: channel\nMIBID: 5\nType: integer\nNamedValues: ch9 9\n.\n"
                                       "Name: key\nMIBID: 2\nType: string\n.\n");
    EXPECT_EQ(mib_load_defs(defs.c_str()), 0);
    EXPECT_EQ(mib_load_values(dir.write("in.txt", "channel ::= ch9\nkey ::= \"k\"\n").c_str()), 0);

    char text[32];
    EXPECT_EQ(mib_get_value_string(5, text), 0);
    EXPECT_STREQ(text, "ch9");
    const uint8_t two[] = {0x34, 0x12};
    EXPECT_EQ(mib_set_value_data(5, two, 2), 0);
    EXPECT_EQ(mib_set_value_string(2, "0x0102"), 0);

    const std::string out = dir.file_path("out.txt");
    EXPECT_EQ(mib_save_values(out.c_str()), 0);
    EXPECT_EQ(dir.read("out.txt"), "key ::= 0x0102\nchannel ::= 4660\n");

    EXPECT_EQ(mib_clear_all(), 0);
    uint16_t length = 0;
    EXPECT_EQ(mib_get_value_data(5, nullptr, &length), 2);
    EXPECT_EQ(mib_load_values(out.c_str()), 0);
    EXPECT_EQ(mib_get_value_data(2, nullptr, &length), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(mib_clear_value(2), 0);
    EXPECT_EQ(mib_get_value_data(2, nullptr, &length), 2);
    EXPECT_EQ(mib_save_values(dir.file_path("missing/out.txt").c_str()), MIB_FILE_ERROR);
    EXPECT_EQ(std::string(mib_get_last_error()).rfind("Unable to save MIB values: ", 0), 0u) << mib_get_last_error();

    uint8_t ids[8];
    EXPECT_EQ(mib_get_ids(ids), 0);
    EXPECT_EQ(std::memcmp(ids, "\x02\x00", 2), 0);
    EXPECT_EQ(std::memcmp(ids + 4, "\x02\x00\x05\x00", 4), 0);
    uint8_t info[16];
    EXPECT_EQ(mib_get_info(2, info), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(info + 4), "key");
    EXPECT_EQ(mib_get_info(6, info), 3);

    // A device as the path fails at once instead of reading without end.
    EXPECT_EQ(mib_load_defs("/dev/zero"), MIB_FILE_ERROR);
    EXPECT_STREQ(mib_get_last_error(),
                 "Unable to load MIB definitions: cannot read '/dev/zero': it is a character device, not a regular file");
    EXPECT_EQ(mib_load_values("/dev/zero"), MIB_FILE_ERROR);
}

}  // namespace
}  // namespace vormak
