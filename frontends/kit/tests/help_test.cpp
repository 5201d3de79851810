// The texts of a command's detailed help: field ranges by shape, and the
// layout of the sections.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kit/help.h"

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
    std::vector<const char*> names;
    for (const std::string& name : storage) names.push_back(name.c_str());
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

}  // namespace
}  // namespace kit
