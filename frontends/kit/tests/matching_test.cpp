// The two naming rules of the kit, applied to tables of rows: which row a
// word names, help topics included.
#include <gtest/gtest.h>

#include <string>

#include "kit/module.h"

namespace kit {
namespace {

void none(Call&) {}

constexpr Command kFunctionRows[] = {
    {"connect", "connects", none},
    {"cw_start", "starts", none},
    {"hidden", nullptr, none},
};
constexpr CommandGroup kFunctionGroups[] = {{nullptr, kFunctionRows}};
constexpr Module kFunctionNames = {.product = "Probe", .moduleName = "orxprobe", .prefix = "probe_",
                                   .groups = kFunctionGroups};

constexpr Command kWordRows[] = {
    {.name = "RESET", .handler = none},
    {.name = "LISTDEVICES", .handler = none, .characters = 10},
    {.name = "STATE", .handler = none},
    {.name = "STATEMENT", .handler = none},
    {.name = "ACCESS"},
};
constexpr CommandGroup kWordGroups[] = {{nullptr, kWordRows}};
constexpr Module kCommandWords = {.moduleName = "orxwords", .prefix = "probe_", .groups = kWordGroups,
                                  .matching = Matching::LeadingCharacters};

struct MatchCase {
    const char* name;
    const Module* module;
    const char* word;
    const char* row;  // nullptr: no row
};

class Matches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Matches, WordNamesTheExpectedRow) {
    const Command* command = findCommand(*GetParam().module, GetParam().word);
    if (GetParam().row == nullptr) {
        EXPECT_EQ(command, nullptr) << command->name;
    } else {
        ASSERT_NE(command, nullptr);
        EXPECT_STREQ(command->name, GetParam().row);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kit, Matches,
    ::testing::Values(MatchCase{"WholeName", &kFunctionNames, "connect", "connect"},
                      MatchCase{"WholeNameAnyCase", &kFunctionNames, "CW_Start", "cw_start"},
                      MatchCase{"WholeNameUnlisted", &kFunctionNames, "hidden", "hidden"},
                      MatchCase{"PrefixRemoved", &kFunctionNames, "probe_CONNECT", "connect"},
                      MatchCase{"PrefixIsCaseSensitive", &kFunctionNames, "PROBE_connect", nullptr},
                      MatchCase{"PrefixRemovedOnce", &kFunctionNames, "probe_probe_connect", nullptr},
                      MatchCase{"PrefixAlone", &kFunctionNames, "probe_", nullptr},
                      MatchCase{"NoLeadingMatch", &kFunctionNames, "conn", nullptr},
                      MatchCase{"NoLongerName", &kFunctionNames, "connects", nullptr},
                      MatchCase{"WordUpperCased", &kCommandWords, "reset", "RESET"},
                      MatchCase{"WordWithMore", &kCommandWords, "ResetNow", "RESET"},
                      MatchCase{"WordOfItsLeadingCharacters", &kCommandWords, "listdevice", "LISTDEVICES"},
                      MatchCase{"WordTooShort", &kCommandWords, "LISTDEV", nullptr},
                      MatchCase{"WordFirstRowWins", &kCommandWords, "statement", "STATE"},
                      MatchCase{"WordHelpTopic", &kCommandWords, "access", "ACCESS"},
                      MatchCase{"WordNoPrefixRemoved", &kCommandWords, "probe_reset", nullptr},
                      MatchCase{"WordEmpty", &kCommandWords, "", nullptr}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(KitPlaceholders, NamesCommandAndModuleTextsAreReplaced) {
    static constexpr HelpText kTexts[] = {{"topic", "cw_start of {module}"}, {"unused", "never printed"}};
    static constexpr Module kModule = {.product = "Probe", .moduleName = "orxprobe", .prefix = "probe_", .helpTexts = kTexts};
    EXPECT_EQ(withPlaceholders(kModule, "read", "{module}('{command}') of {product}, {prefix}x; {topic}; {topic}"),
              "orxprobe('read') of Probe, probe_x; cw_start of orxprobe; cw_start of orxprobe");
    EXPECT_EQ(withPlaceholders(kModule, "", "no {placeholder} here {"), "no {placeholder} here {");
}

}  // namespace
}  // namespace kit
