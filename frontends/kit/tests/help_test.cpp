// The texts of a command's detailed help: field ranges by shape, and the
// layout of the sections.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kit/help.h"
#include "kit_testing/help_text.h"

namespace kit {
namespace {

TEST(CommandHelp, RangeTextSaysWhatEachShapeTakes) {
    const struct {
        FieldShape shape;
        const char* text;
    } cases[] = {
        {{.bits = 16}, "number, -32768 to 65535, low 16 bits passed"},
        {{.bits = 32}, "number, -2147483648 to 4294967295, low 32 bits passed"},
        {{.bits = 16, .isSigned = true}, "number, -32768 to 32767, low 16 bits passed"},
        {{.bits = 32, .isSigned = true}, "number, -2147483648 to 2147483647, low 32 bits passed"},
        {{.bits = 16, .checked = false}, "number, low 16 bits passed"},
        {{.bits = 16, .count = 3, .checked = false}, "exactly 3 numbers, low 16 bits of each passed"},
        {{.bits = 16, .count = 1180, .atMost = true, .checked = false},
         "at most 1180 numbers, low 16 bits of each passed"},
    };
    for (const auto& c : cases) EXPECT_EQ(rangeText(c.shape), c.text);
}

TEST(CommandHelp, SectionsInOrderAndReturnedNamesWrapped) {
    std::vector<std::string> storage;
    for (int k = 0; k < 30; ++k) storage.push_back("counter_number_" + std::to_string(k));
    std::vector<Entry> names;
    for (const std::string& name : storage) names.push_back({name.c_str(), nullptr});
    const CommandHelp help = {
        .usage = "[c, status] = orxmod('read')", .results = names, .example = "c = orxmod('read')"};

    const std::string text = detailedText("read", "reads counters", help);
    EXPECT_EQ(text.rfind("\n    read - reads counters\n\n    Usage:\n      [c, status] = orxmod('read')\n"
                         "\n    Arguments:\n      none\n\n    Fields of the returned structure:\n",
                         0),
              0u);
    EXPECT_TRUE(text.ends_with("\n    Example:\n      c = orxmod('read')\n\n")) << text;
    EXPECT_EQ(text.find("Structure fields read"), std::string::npos);  // no fields given

    std::istringstream lines(text);
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 78u) << line;
        if (line.rfind("      counter_number_", 0) == 0) joined += line.substr(6) + " ";
    }
    std::string expected;
    for (std::size_t k = 0; k < storage.size(); ++k) expected += storage[k] + (k + 1 < storage.size() ? ", " : " ");
    EXPECT_EQ(joined, expected);
}

// Inputs and results of a one-call module: names in one column, each text
// wrapped beside it at a word, a word longer than the room on its own line.
TEST(CommandHelp, InputsAndResultsAreNamedInAColumnAndWrapped) {
    const Entry inputs[] = {
        {"n", "1 number: the length, a whole number from 1 to 1000; odd for types 1 and 3, even for 2 and 4 "
              "and never above the grid"},
        {"grid", "1 by G: frequencies 0 to 1"},
    };
    const std::string longWord(70, 'x');
    const Entry outputs[] = {{"taps", longWord.c_str()}};
    const CommandHelp help = {.usage = "taps = orxmod(n, grid)", .inputs = inputs, .outputs = outputs};
    EXPECT_EQ(detailedText("orxmod", "designs", help),
              "\n    orxmod - designs\n"
              "\n    Usage:\n      taps = orxmod(n, grid)\n"
              "\n    Arguments:\n"
              "      n     1 number: the length, a whole number from 1 to 1000; odd for types\n"
              "            1 and 3, even for 2 and 4 and never above the grid\n"
              "      grid  1 by G: frequencies 0 to 1\n"
              "\n    Results:\n"
              "      taps  " + longWord + "\n"
              "\n");
    // An arguments text, where a command has one, comes before the inputs' place.
    const CommandHelp both = {.usage = "orxmod(n)", .arguments = "n  the length", .inputs = inputs};
    EXPECT_EQ(detailedText("orxmod", nullptr, both).find("1 number"), std::string::npos);
}

// A field's meaning is wrapped under its range; returned fields with
// meanings stand one per line, the names a test reads back unchanged.
TEST(CommandHelp, MeaningsStandUnderTheirFieldAndBesideTheirResult) {
    const Field fields[] = {
        {"rate", {.bits = 16}, "data rate code: 0 is 53.3 Mb/s, 1 is 80 Mb/s and so on up to 7, 480 Mb/s; codes "
                               "above 7 are the firmware's"},
        {"power", {.bits = 16}},
    };
    const Entry results[] = {{"count_total", "frames seen, good or lost"}, {"map", nullptr}};
    const CommandHelp help = {.usage = "orxmod('set', params)", .fields = fields, .results = results};
    const std::string text = detailedText("set", nullptr, help);
    EXPECT_NE(text.find("\n    Structure fields read, in this order:\n"
                        "      rate   number, -32768 to 65535, low 16 bits passed\n"
                        "             data rate code: 0 is 53.3 Mb/s, 1 is 80 Mb/s and so on up to 7,\n"
                        "             480 Mb/s; codes above 7 are the firmware's\n"
                        "      power  number, -32768 to 65535, low 16 bits passed\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n    Fields of the returned structure:\n"
                        "      count_total  frames seen, good or lost\n"
                        "      map\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(testing::helpFieldNames(text), (std::vector<std::string>{"rate", "power"}));
    EXPECT_EQ(testing::helpResultNames(text), (std::vector<std::string>{"count_total", "map"}));
}

TEST(CommandHelp, JoinedListsKeepTheirOrderAndEntryNamesFollowThem) {
    constexpr auto kFirst = std::to_array<Entry>({{"a", "first"}, {"b", "second"}});
    constexpr auto kSecond = std::to_array<Entry>({{"c", "third"}});
    constexpr auto kNames = entryNames(joined(kFirst, kSecond));
    static_assert(kNames.size() == 3);
    EXPECT_STREQ(kNames[0], "a");
    EXPECT_STREQ(kNames[1], "b");
    EXPECT_STREQ(kNames[2], "c");
}

}  // namespace
}  // namespace kit
