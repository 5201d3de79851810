// The kit's rules through a probe module: call checks, prefix removal,
// case-insensitive dispatch, status reporting, help and info, conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit_testing/module_call.h"

namespace kit::testing {
namespace {

CallOutcome probe(int nlhs, const std::vector<Value>& arguments) { return callModule("orxkitprobe", nlhs, arguments); }

std::string unrecognised(const std::string& name) {
    return "Function name '" + name + "' unrecognised. See \"orxkitprobe('help')\" for a list of supported commands.";
}

struct DispatchCase {
    const char* written;
    const char* runs;  // command expected to run; nullptr: unrecognised
    const char* reportedName;
};

TEST(KitDispatch, PrefixAndCaseRules) {
    const DispatchCase cases[] = {
        {"hidden", "hidden", nullptr},
        {"probe_hidden", "hidden", nullptr},
        {"HIDDEN", "hidden", nullptr},
        {"probe_HiDdEn", "hidden", nullptr},
        {"PROBE_hidden", nullptr, "PROBE_hidden"},  // the prefix is matched case-sensitively
        {"probe_", nullptr, ""},
        {"", nullptr, ""},
        {"hid", nullptr, "hid"},                    // names match in full
        {"hiddenx", nullptr, "hiddenx"},
        {"probe_probe_hidden", nullptr, "probe_hidden"},  // the prefix is removed once
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.written);
        const CallOutcome outcome = probe(1, {std::string(c.written)});
        if (c.runs != nullptr) {
            ASSERT_EQ(outcome.rc, 0) << outcome.error;
            EXPECT_EQ(outcome.text(0), "hidden ran");
        } else {
            EXPECT_NE(outcome.rc, 0);
            EXPECT_EQ(outcome.error, unrecognised(c.reportedName));
        }
    }
}

TEST(KitDispatch, CallChecksInOrder) {
    const std::string tooLong(1024, 'a');  // with its NUL it does not fit the name buffer
    struct Case {
        int nlhs;
        std::vector<Value> arguments;
        const char* error;
    } cases[] = {
        {3, {std::string("hidden")}, "Too many result parameters"},
        {3, {}, "Too many result parameters"},  // before the first argument is examined
        {0, {}, "First argument should be a string identifying Probe function name"},
        {1, {7.0}, "First argument should be a string identifying Probe function name"},
        {1, {Fields{{"a", 1}}}, "First argument should be a string identifying Probe function name"},
        {1, {tooLong}, "Error parsing Probe function name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const CallOutcome outcome = probe(c.nlhs, c.arguments);
        EXPECT_NE(outcome.rc, 0);
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST(KitDispatch, OverlongUnrecognisedNameIsCutToTheMessageBuffer) {
    const std::string name(1023, 'z');  // fits the name buffer, not the message
    const CallOutcome outcome = probe(0, {name});
    ASSERT_NE(outcome.rc, 0);
    EXPECT_EQ(outcome.error.size(), 1023u);
    EXPECT_EQ(outcome.error, unrecognised(name).substr(0, 1023));
}

// plain reports in slot 0, value puts 42 in slot 0 and reports in slot 1.
struct StatusCase {
    const char* command;
    int nlhs;
    double status;
    bool raises;
    std::optional<double> slot0;
    std::optional<double> slot1;
};

TEST(KitStatus, SlotOrErrorByResultsRequested) {
    const StatusCase cases[] = {
        {"plain", 0, 0, false, std::nullopt, std::nullopt},
        {"plain", 0, 5, true, std::nullopt, std::nullopt},
        {"plain", 1, 0, false, 0.0, std::nullopt},
        {"plain", 1, 5, false, 5.0, std::nullopt},
        {"plain", 2, 5, false, 5.0, std::nullopt},
        {"value", 0, 0, false, 42.0, std::nullopt},  // the value is stored even when not requested
        {"value", 1, 0, false, 42.0, std::nullopt},
        {"value", 1, 3, true, std::nullopt, std::nullopt},
        {"value", 2, 3, false, 42.0, 3.0},
        {"value", 2, 0, false, 42.0, 0.0},
        {"value", 2, -1, false, 42.0, -1.0},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " nlhs=" + std::to_string(c.nlhs) + " status=" + std::to_string(c.status));
        const CallOutcome outcome = probe(c.nlhs, {std::string(c.command), c.status, std::string("link down")});
        if (c.raises) {
            EXPECT_NE(outcome.rc, 0);
            EXPECT_EQ(outcome.error, "Probe error: link down");
            continue;
        }
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(0), c.slot0);
        EXPECT_EQ(outcome.number(1), c.slot1);
    }
}

TEST(KitStatus, LongLibraryTextIsCutToTheMessageBuffer) {
    const std::string text(1020, 'e');
    const CallOutcome outcome = probe(0, {std::string("plain"), 1.0, text});
    ASSERT_NE(outcome.rc, 0);
    EXPECT_EQ(outcome.error, ("Probe error: " + text).substr(0, 1023));
}

TEST(KitHelp, ListsEveryGroupAndCommand) {
    const CallOutcome outcome = probe(0, {std::string("help")});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.console,
              "\n"
              "    This is Probe for Orvana help. The following commands are available:\n"
              "\n    General commands:\n"
              "      help                      instructions on how to use Probe for Orvana\n"
              "      info                      outputs information about orxkitprobe.dll\n"
              "      get_last_error            returns the last Probe error as string\n"
              "\n    Calls:\n"
              "      plain                     a call without a value\n"
              "      value                     a call with a value\n"
              "      convert                   converts field x\n"
              "      connect                   reads connect arguments\n"
              "      version_txt               formats a packed version\n"
              "\n    Type \"orxkitprobe('help', '<command>')\" to find out more about each of the commands above.\n");
}

TEST(KitHelp, TopicPrintsTheDetailsWithTheFieldsOfTheRecordDescription) {
    const std::string expected =
        "\n    record\n"
        "\n    Usage:\n"
        "      r = orxkitprobe('record', params)\n"
        "\n    Arguments:\n"
        "      params  structure with the fields below\n"
        "\n    Structure fields read, in this order:\n"
        "      word   number, -32768 to 65535, low 16 bits passed\n"
        "      exact  exactly 3 numbers, low 16 bits of each passed\n"
        "      upto   at most 4 numbers, low 16 bits of each passed\n"
        "      wide   number, -2147483648 to 4294967295, low 32 bits passed\n"
        "      A number outside its range is cut to its low bits, NaN and infinities\n"
        "      to 0, with a warning.\n"
        "\n    Example:\n"
        "      r = orxkitprobe('record', struct('word', 1))\n"
        "\n";
    // Matched like a dispatched name: any case, prefix removed.
    for (const char* topic : {"record", "RECORD", "probe_record"}) {
        const CallOutcome outcome = probe(0, {std::string("help"), std::string(topic)});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.console, expected) << topic;
    }
}

TEST(KitHelp, UnknownTopicIsAnErrorThatPointsToTheListing) {
    const CallOutcome outcome = probe(0, {std::string("help"), std::string("nosuch")});
    EXPECT_NE(outcome.rc, 0);
    EXPECT_EQ(outcome.error,
              "Probe 'help': no command is named 'nosuch'. See \"orxkitprobe('help')\" for a list of supported "
              "commands.");
    EXPECT_EQ(outcome.console, "");
}

TEST(KitHelp, TopicWithoutDetailsGivesTheGenericHint) {
    const std::string hint =
        "\n"
        "    No detailed help is available at this time. Please use the\n"
        "    generic help command: \"orxkitprobe('help')\"\n"
        "\n";
    EXPECT_EQ(probe(0, {std::string("help"), std::string("plain")}).console, hint);
    // A second argument that is not text gives the listing.
    EXPECT_NE(probe(0, {std::string("help"), 3.0}).console, hint);
}

// The shared rows name the module through placeholders; the module's own
// help texts fill the rest.
TEST(KitHelp, SharedRowsPrintWithTheModulesNamesAndTexts) {
    const CallOutcome outcome = probe(0, {std::string("help"), std::string("help")});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.console,
              "\n    help - instructions on how to use Probe for Orvana\n"
              "\n    Usage:\n"
              "      orxkitprobe('help' [, command])\n"
              "\n    Arguments:\n"
              "      command  text: a command name (the prefix probe_ may stay); without it,\n"
              "               the list of commands\n"
              "\n    Example:\n"
              "      orxkitprobe('help', 'record')\n"
              "\n");
}

TEST(KitCommands, LastErrorIsTheLibrarysTextWithStatusZero) {
    ASSERT_NE(probe(1, {std::string("plain"), 4.0, std::string("bus stalled")}).number(0), 0.0);
    const CallOutcome outcome = probe(2, {std::string("get_last_error")});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.text(0), "bus stalled");
    EXPECT_EQ(outcome.number(1), 0.0);
}

TEST(KitInfo, PrintsTheInfoLine) {
    EXPECT_EQ(probe(0, {std::string("INFO")}).console, "Probe for Orvana, v1.2.3.4\n");
}

TEST(KitArguments, NumbersBecomeRecordMembers) {
    struct Case {
        std::optional<double> x;  // nullopt: field absent
        double word;              // low 16 bits after truncation toward zero
        double longWord;          // low 32 bits
    } cases[] = {
        {std::nullopt, 0, 0},
        {65536.0 + 5, 5, 65541},
        {-2.7, 65534, 4294967294.0},
        {2.9, 2, 2},
        {-0.5, 0, 0},
        {65535, 65535, 65535},
        {4294967296.0 + 7, 7, 7},
        {std::nan(""), 0, 0},
        {HUGE_VAL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x ? std::to_string(*c.x) : "absent");
        Fields fields{{"other", 9}};
        if (c.x) fields["x"] = *c.x;
        const CallOutcome outcome = probe(1, {std::string("convert"), fields});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.fieldNames(0), (std::vector<std::string>{"word", "long"}));
        EXPECT_EQ(outcome.field(0, "word"), c.word);
        EXPECT_EQ(outcome.field(0, "long"), c.longWord);
    }
}

TEST(KitArguments, StructureParameterRequired) {
    for (const std::vector<Value>& arguments : {std::vector<Value>{std::string("convert")},
                                                std::vector<Value>{std::string("convert"), 4.0},
                                                std::vector<Value>{std::string("convert"), std::string("x")}}) {
        const CallOutcome outcome = probe(1, arguments);
        EXPECT_NE(outcome.rc, 0);
        EXPECT_EQ(outcome.error, "Probe 'convert': structure parameter required");
    }
}

TEST(KitArguments, ConnectArgumentsAndTheirErrors) {
    const std::string tooLong(1024, 'p');
    struct Case {
        std::vector<Value> arguments;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {{std::string("connect")}, "Probe 'connect': need path to firmware image to download"},
        {{std::string("connect"), 1.0}, "Probe 'connect': firmware argument must be a string"},
        {{std::string("connect"), tooLong}, "Probe 'connect': error parsing firmware argument"},
        {{std::string("connect"), std::string("fw.xbv"), 2.0}, "Probe 'connect': transport argument should be a string"},
        {{std::string("connect"), std::string("fw.xbv"), tooLong}, "Probe 'connect': error parsing transport argument"},
        {{std::string("connect"), std::string("fw.xbv")}, nullptr},
        {{std::string("connect"), std::string("fw.xbv"), std::string("SPITRANS=SIM"), 5.0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "accepted");
        const CallOutcome outcome = probe(1, c.arguments);
        if (c.error != nullptr) {
            EXPECT_NE(outcome.rc, 0);
            EXPECT_EQ(outcome.error, c.error);
            continue;
        }
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        const ovaArray* result = outcome.result(0);
        ASSERT_NE(result, nullptr);
        char path[64];
        ASSERT_EQ(ovaGetString(ovaGetField(result, 0, "path"), path, sizeof path), 0);
        EXPECT_STREQ(path, "fw.xbv");
        const ovaArray* transport = ovaGetField(result, 0, "transport");
        EXPECT_EQ(transport != nullptr, c.arguments.size() >= 3);
    }
}

// Rows of a record's arrays as the probe returns them.
std::vector<double> rowField(const CallOutcome& outcome, const char* name) {
    const ovaArray* a = ovaGetField(outcome.result(0), 0, name);
    if (a == nullptr) return {};
    return std::vector<double>(ovaGetPr(a), ovaGetPr(a) + ovaGetNumberOfElements(a));
}

TEST(KitArguments, ArrayRule) {
    using Row = std::vector<double>;
    const struct {
        const char* name;
        Fields fields;
        Row exact, upto;
        const char* error;
    } cases[] = {
        {"absent arrays stay untouched", {{"word", 1}}, {7, 7, 7}, {7, 7, 7, 7}, nullptr},
        {"converted like members", {{"exact", Row{65537, -1, 2.9}}, {"upto", Row{5}}}, {1, 65535, 2}, {5, 7, 7, 7}, nullptr},
        {"bounded, full", {{"upto", Row{1, 2, 3, 4}}}, {7, 7, 7}, {1, 2, 3, 4}, nullptr},
        {"bounded, empty", {{"upto", Row{}}}, {7, 7, 7}, {7, 7, 7, 7}, nullptr},
        {"exact, short", {{"exact", Row{1, 2}}}, {}, {}, "Probe: 'exact' should have 3 values"},
        {"exact, long", {{"exact", Row{1, 2, 3, 4}}}, {}, {}, "Probe: 'exact' should have 3 values"},
        {"bounded, long", {{"upto", Row{1, 2, 3, 4, 5}}}, {}, {}, "Probe: 'upto' should have at most 4 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CallOutcome outcome = probe(1, {std::string("record"), c.fields});
        if (c.error != nullptr) {
            EXPECT_EQ(outcome.error, c.error);
            continue;
        }
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(rowField(outcome, "exact"), c.exact);
        EXPECT_EQ(rowField(outcome, "upto"), c.upto);
    }
}

// Array elements get the warnings of single fields, each named with its
// element; a field that is neither numbers nor text is refused.
TEST(KitArguments, ArrayElementsAreCheckedLikeSingleFields) {
    using Row = std::vector<double>;
    const double nan = std::nan("");
    const struct {
        const char* name;
        Fields fields;
        Row exact, upto;
        std::string console;
        const char* error;
    } cases[] = {
        {"NaN, infinity, too large",
         {{"exact", Row{nan, -HUGE_VAL, 70000}}},
         {0, 0, 4464},
         {7, 7, 7, 7},
         "Warning: Probe 'record': field 'exact' element 1 is NaN; 0 is passed\n"
         "Warning: Probe 'record': field 'exact' element 2 is infinite; 0 is passed\n"
         "Warning: Probe 'record': field 'exact' element 3 = 70000 is outside -32768..65535; its low 16 bits, 4464, "
         "are passed\n",
         nullptr},
        {"edges of the range pass quietly, below it warns",
         {{"upto", Row{-32768, 65535.9, -40000.5}}},
         {7, 7, 7},
         {0x8000, 65535, 25536, 7},
         "Warning: Probe 'record': field 'upto' element 3 = -40000.5 is outside -32768..65535; its low 16 bits, 25536, "
         "are passed\n",
         nullptr},
        {"text gives its character codes", {{"upto", FieldValue::ofText("AB")}}, {7, 7, 7}, {65, 66, 7, 7}, "", nullptr},
        {"structures, as many as the array takes",
         {{"exact", FieldValue::ofStructures(3)}}, {}, {}, "",
         "Probe 'record': field 'exact' should hold numbers or text"},
        {"one structure", {{"upto", FieldValue::ofStructures(1)}}, {}, {}, "",
         "Probe 'record': field 'upto' should hold numbers or text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CallOutcome outcome = probe(1, {std::string("record"), c.fields});
        if (c.error != nullptr) {
            EXPECT_NE(outcome.rc, 0);
            EXPECT_EQ(outcome.error, c.error);
            continue;
        }
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(rowField(outcome, "exact"), c.exact);
        EXPECT_EQ(rowField(outcome, "upto"), c.upto);
        EXPECT_EQ(outcome.console, c.console);
    }
}

TEST(KitArguments, PackedVersionText) {
    const std::pair<double, const char*> cases[] = {
        {0x03000300, "3.0.3.0"}, {0xFFFFFFFF, "255.255.255.255"}, {0, "0.0.0.0"}, {0x01020304, "1.2.3.4"}};
    for (const auto& [packed, text] : cases) {
        EXPECT_EQ(probe(1, {std::string("version_txt"), packed}).text(0), text);
    }
}

}  // namespace
}  // namespace kit::testing
