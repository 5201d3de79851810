// orxvormak without a DUT: dispatch, argument errors, help and info,
// versions, last error, and the status rule on library failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kit_testing/help_text.h"
#include "vormak_fixture.h"

namespace orxvormak_test {
namespace {

// The library's last-error text while nothing has failed. Finding it again after a rejected
// command shows that no library call has failed in between.
const std::string kUntouched = "Operation completed successfully";

// Base of the tests that run without a DUT. Connection and last error belong to the process and
// not to a test object, so they have to be reset around each test.
class NoConnection : public ::testing::Test {
protected:
    // Resets first, so that a test does not depend on what ran before it in the same process.
    void SetUp() override {
        resetProcess();
        // Checks the starting text that later comparisons rely on. A fatal failure in SetUp keeps
        // the test body from running, so a bad start is reported here and not as a series of
        // misleading mismatches.
        ASSERT_STREQ(vormak_get_last_error(), kUntouched.c_str());
    }
    // Also closes what a test left behind, such as the transport opened by
    // ConnectArgumentErrorsComeBeforeTheTransport.
    void TearDown() override { resetProcess(); }
};

// Commands are recognised by the error they give when called without arguments: the text names the
// command that was reached, so no DUT is needed.
TEST_F(NoConnection, DispatchAfterPrefixRemoval) {
    // Begins with the quote that closes the command name, so each case adds just the opening words
    // and the name.
    const std::string unrecognisedTail = "' unrecognised. See \"orxvormak('help')\" for a list of supported commands.";
    // The prefix is removed only in lower case, while the rest is compared without regard to case:
    // vormak_GPIO_set reaches gpio_set, but VORMAK_connect is unknown. The bare prefix leaves an
    // empty name, which the error shows as ''.
    const std::pair<const char*, std::string> cases[] = {
        {"vormak_connect", "Vormak 'connect': need path to firmware image to download"},
        {"Connect", "Vormak 'connect': need path to firmware image to download"},
        {"CW_START", "Vormak 'cw_start': structure parameter required"},
        {"vormak_GPIO_set", "Vormak 'gpio_set': structure parameter required"},
        {"VORMAK_connect", "Function name 'VORMAK_connect" + unrecognisedTail},
        {"vormak_", "Function name '" + unrecognisedTail},
        {"rx_read_band_4_gain_index_bins", "Function name 'rx_read_band_4_gain_index_bins" + unrecognisedTail},
    };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        const CallOutcome outcome = vormak(0, {std::string(name)});
        EXPECT_NE(outcome.rc, 0);
        EXPECT_EQ(outcome.error, error);
    }
    // get_version has two results, the version and the status; asking for three is refused.
    const CallOutcome tooMany = vormak(3, {std::string("get_version")});
    EXPECT_EQ(tooMany.error, "Too many result parameters");
    // A number in place of the command name has its own error, since there is no name to quote.
    EXPECT_EQ(vormak(1, {1.0}).error, "First argument should be a string identifying Vormak function name");
}

TEST_F(NoConnection, StructureCommandsNeedAStructureBeforeAnyLibraryCall) {
    const char* commands[] = {"set_xtal_trim", "cw_start", "tx_set_params", "rx_start", "gpio_assign", "gpio_set"};
    for (const char* command : commands) {
        // Three kinds of wrong input: no argument, a number and a text. With six commands this
        // makes 18 calls.
        for (const std::vector<Value>& extra : {std::vector<Value>{}, std::vector<Value>{5.0},
                                                std::vector<Value>{std::string("trim")}}) {
            // The command name has to come first; the extra values follow as argument 2 onwards.
            std::vector<Value> arguments{std::string(command)};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            SCOPED_TRACE(std::string(command) + " with " + std::to_string(extra.size()) + " argument(s)");
            // Asks for the status on purpose. Wrong arguments are raised as an error even then;
            // the status slot is for failures of the library.
            const CallOutcome outcome = vormak(1, arguments);
            EXPECT_NE(outcome.rc, 0);
            EXPECT_EQ(outcome.error, "Vormak '" + std::string(command) + "': structure parameter required");
            EXPECT_EQ(vormak_get_last_error(), kUntouched);  // the library was not called
        }
    }
}

// Shows that connect reads all its arguments before it touches the transport or prints progress.
TEST_F(NoConnection, ConnectArgumentErrorsComeBeforeTheTransport) {
    // Opens the transport without a library connection, the state in which connect would close it
    // once its arguments are accepted. Nonzero means success here, unlike the vormak status.
    ASSERT_NE(quell_open("SPITRANS=SIM", 1, -1), 0);
    // Both texts may have at most 1023 characters. The firmware path of 1024 is one too long and
    // tests the limit itself; the settings of 2000 are well beyond it. Otherwise each case has
    // valid arguments up to the one under test, so the error belongs to that argument.
    const std::pair<std::vector<Value>, const char*> cases[] = {
        {{std::string("connect")}, "Vormak 'connect': need path to firmware image to download"},
        {{std::string("connect"), 12.0}, "Vormak 'connect': firmware argument must be a string"},
        {{std::string("connect"), std::string(1024, 'f')}, "Vormak 'connect': error parsing firmware argument"},
        {{std::string("connect"), std::string("fw.xbv"), 3.0}, "Vormak 'connect': transport argument should be a string"},
        {{std::string("connect"), std::string("fw.xbv"), std::string(2000, 't')},
         "Vormak 'connect': error parsing transport argument"},
    };
    for (const auto& [arguments, error] : cases) {
        SCOPED_TRACE(error);
        const CallOutcome outcome = vormak(1, arguments);
        EXPECT_EQ(outcome.error, error);
        // Not even "Connecting to DUT..." has been printed.
        EXPECT_EQ(outcome.console, "");
        // The transport is still open, so connect did not get as far as quell_close. This also
        // keeps the state needed by the next case.
        EXPECT_NE(quell_isopen(), 0);
        EXPECT_EQ(vormak_get_last_error(), kUntouched);
    }
}

TEST_F(NoConnection, HelpListsTheCommandsInTableOrder) {
    const CallOutcome outcome = vormak(0, {std::string("help")});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    const std::string& text = outcome.console;
    // rfind with start position 0 can match at the very beginning only, so this tests that the
    // text starts with the heading.
    EXPECT_EQ(text.rfind("\n    This is Vormak for Orvana help. The following commands are available:\n", 0), 0u);
    // Includes the padding: descriptions start 26 characters after the start of the name for names
    // shorter than that.
    EXPECT_NE(text.find("      get_last_error            returns the last Vormak error as string\n"), std::string::npos);
    EXPECT_NE(text.find("      gpio_get                  get GPIO line levels (all lines, or those of field mask"),
              std::string::npos);
    const std::string footer =
        "\n    Type \"orxvormak('help', '<command>')\" to find out more about each of the commands above.\n";
    // Without this check a shorter text would make the subtraction below wrap to a huge position,
    // and substr would throw instead of giving a readable failure.
    ASSERT_GE(text.size(), footer.size());
    EXPECT_EQ(text.substr(text.size() - footer.size()), footer);

    // The expected sequence. Other lines may stand between these names without failing the test;
    // the total number of commands is checked in EveryCommandHasDetailedHelpNamingItsFields.
    const char* order[] = {"help", "info", "get_last_error", "connect", "disconnect", "get_version",
                           "get_firmware_version", "get_version_txt", "get_firmware_version_txt", "set_value",
                           "init_radio", "deinit_radio", "set_xtal_trim", "cw_start", "cw_stop", "tx_set_params",
                           "tx_start", "tx_stop", "rx_start", "rx_stop", "rx_read",
                           "rx_read_band_1_gain_index_bins", "rx_read_band_2_gain_index_bins",
                           "rx_read_band_3_gain_index_bins", "gpio_assign", "gpio_get", "gpio_set"};
    // The search resumes behind the previous match, so a name that is listed too early is not
    // found and fails.
    size_t position = 0;
    for (const char* name : order) {
        // The line start and the blank after the name make it match as a whole: "connect" does not
        // match inside "disconnect", nor "get_version" in the line of get_version_txt.
        const std::string line = "\n      " + std::string(name) + " ";
        const size_t found = text.find(line, position);
        // Must end the test: npos + 1 is 0, so going on would restart the search at the top and
        // lose the order.
        ASSERT_NE(found, std::string::npos) << name;
        position = found + 1;
    }
}

TEST_F(NoConnection, HelpTopicAndInfo) {
    // Compares one complete topic, so that headings, indentation and blank lines are fixed as well
    // as the words. A change to the help of connect in kCommands has to be repeated here.
    EXPECT_EQ(vormak(0, {std::string("help"), std::string("connect")}).console,
              "\n    connect - connects to the DUT and loads the firmware\n"
              "\n    Usage:\n"
              "      status = orxvormak('connect', firmware [, settings])\n"
              "\n    Arguments:\n"
              "      firmware  text: path of the XBV firmware image to download, at most 1023\n"
              "                characters\n"
              "      settings  text: transport settings, blank-separated NAME=VALUE items that\n"
              "                begin with SPITRANS=, at most 1023 characters; without it the\n"
              "                transport's default.  A transport left open is closed first.\n"
              "\n    Example:\n"
              "      status = orxvormak('connect', [toolkitdata() '/firmware/uwb-sim.xbv'], 'SPITRANS=SIM')\n"
              "\n");
    // Uses the prefixed name, so it covers prefix removal for a command of the shared front end
    // too.
    EXPECT_EQ(vormak(0, {std::string("vormak_info")}).console, "Vormak for Orvana, v2.3.0.0\n");
}

// Every listed command has detailed help with a usage and an example that
// calls it; structure commands name the fields of their record in order,
// reading commands the fields of the structure they return.
TEST_F(NoConnection, EveryCommandHasDetailedHelpNamingItsFields) {
    const std::map<std::string, std::vector<std::string>> fieldsRead = {
        {"set_xtal_trim", {"trim"}},
        {"cw_start", {"band_num", "type", "amplitude", "carrier_num"}},
        {"tx_set_params",
         {"interval", "band_group", "tfc", "rate", "power", "length", "dest_addr", "src_addr", "flags", "data_param"}},
        {"rx_start", {"band_group", "tfc", "flags", "src_addr", "dest_addr"}},
        {"gpio_assign", {"direction"}},
        {"gpio_set", {"mask", "value"}},
        {"gpio_get", {"mask"}},
    };
    const std::vector<std::string> commands = listedCommands(vormak(0, {std::string("help")}).console);
    ASSERT_EQ(commands.size(), 28u);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const CallOutcome help = vormak(0, {std::string("help"), command});
        ASSERT_EQ(help.rc, 0) << help.error;
        ASSERT_FALSE(helpSection(help.console, "Usage").empty()) << help.console;
        ASSERT_EQ(helpSection(help.console, "Example").size(), 1u) << help.console;
        EXPECT_NE(helpSection(help.console, "Example")[0].find("orxvormak('" + command + "'"), std::string::npos);
        EXPECT_EQ(help.console.find('{'), std::string::npos) << "a placeholder the module does not fill";
        const auto read = fieldsRead.find(command);
        EXPECT_EQ(helpFieldNames(help.console), read != fieldsRead.end() ? read->second : std::vector<std::string>{});

        // A reading command's structure, asked for without a DUT, has its fields (empty).
        const CallOutcome run = vormak(2, {command, 5.0});
        const bool structure = run.rc == 0 && run.result(0) != nullptr && ovaIsStruct(run.result(0));
        const std::vector<std::string> returned = structure ? run.fieldNames(0) : std::vector<std::string>{};
        EXPECT_EQ(helpResultNames(help.console), returned);
    }
}

// The radio test commands say what every field they read or return holds:
// a meaning under each field's range line, beside each counter's name.
TEST_F(NoConnection, RadioFieldsAndCountersSayWhatTheyHold) {
    const auto help = [](const char* command) { return vormak(0, {std::string("help"), std::string(command)}).console; };
    for (const char* command : {"tx_set_params", "rx_start"}) {
        SCOPED_TRACE(command);
        const std::vector<std::string> lines = helpSection(help(command), "Structure fields read, in this order");
        const std::vector<std::string> names = helpFieldNames(help(command));
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names) {
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const std::string& text) { return text.rfind(name + " ", 0) == 0; });
            ASSERT_TRUE(line != lines.end() && line + 1 != lines.end()) << name;
            EXPECT_EQ((line + 1)->rfind("  ", 0), 0u) << "no meaning under " << name;
        }
    }
    const std::vector<std::string> counters = helpSection(help("rx_read"), "Fields of the returned structure");
    const std::vector<std::string> names = helpResultNames(help("rx_read"));
    ASSERT_EQ(names.size(), 20u);
    for (const std::string& name : names) {
        const bool described = std::any_of(counters.begin(), counters.end(), [&](const std::string& text) {
            return text.rfind(name + "  ", 0) == 0 && text.find_first_not_of(' ', name.size()) != std::string::npos;
        });
        EXPECT_TRUE(described) << "no meaning beside " << name;
    }
}

TEST_F(NoConnection, VersionsAsNumberAndText) {
    const struct {
        const char* command;
        Value value;
    } cases[] = {
        {"get_version", 50332416.0},  // 3.0.3.0 packed
        {"get_version_txt", std::string("3.0.3.0")},
        {"get_firmware_version", 4294967295.0},  // not known before a download
        {"get_firmware_version_txt", std::string("255.255.255.255")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CallOutcome outcome = vormak(2, {std::string(c.command)});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        // The type held by the expected value selects the comparison, so number and text commands
        // share one table.
        if (const auto* text = std::get_if<std::string>(&c.value)) {
            EXPECT_EQ(outcome.text(0), *text);
        } else {
            EXPECT_EQ(outcome.number(0), std::get<double>(c.value));
        }
        // The status is 0 for the unknown firmware version too; a script has to recognise that
        // case by the value.
        EXPECT_EQ(outcome.number(1), 0.0);
    }
}

TEST_F(NoConnection, SetValueIsAcceptedAndSaysItDoesNothing) {
    // With 1 or 2 results requested the command still succeeds, although it sets none.
    for (int nlhs : {0, 1, 2}) {
        const CallOutcome outcome = vormak(nlhs, {std::string("set_value"), std::string("NAME"), 3.0});
        EXPECT_EQ(outcome.rc, 0) << outcome.error;
        // The slots stay null, so a script that assigns the result gets no value from this
        // command.
        for (const ArrayPtr& slot : outcome.results) EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(outcome.console,
                  "Warning: Vormak 'set_value': the radio test library has no configuration values; nothing was set\n");
    }
    // Together with the warning this shows that the command ends in the front end.
    EXPECT_EQ(vormak_get_last_error(), kUntouched);
}

// Without a connection every radio command fails: the status goes to its
// slot when requested, otherwise the library's text is raised.
TEST_F(NoConnection, FailingCallsFollowTheStatusRule) {
    // statusSlot is 0 for commands whose only result is the status, and 1 for those that return a
    // structure first. cw_start with an empty structure passes the argument check, so its error
    // comes from the library. init_radio has a text of its own.
    const struct {
        std::vector<Value> arguments;
        int statusSlot;
        const char* text;
    } cases[] = {
        {{std::string("init_radio")}, 0, "Unable to connect, object NULL pointer"},
        {{std::string("tx_start")}, 0, "Object NULL pointer"},
        {{std::string("cw_start"), Fields{}}, 0, "Object NULL pointer"},
        {{std::string("rx_read")}, 1, "Object NULL pointer"},
        {{std::string("rx_read_band_2_gain_index_bins")}, 1, "Object NULL pointer"},
        {{std::string("gpio_get")}, 1, "Object NULL pointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::get<std::string>(c.arguments[0]));
        // Requests the results before the status but not the status itself: none for tx_start, one
        // for rx_read. The failure then has to be raised.
        const CallOutcome raised = vormak(c.statusSlot, c.arguments);
        EXPECT_NE(raised.rc, 0);
        EXPECT_EQ(raised.error, "Vormak error: " + std::string(c.text));

        // One more result takes in the status slot, and the same failure now returns normally.
        const CallOutcome returned = vormak(c.statusSlot + 1, c.arguments);
        ASSERT_EQ(returned.rc, 0) << returned.error;
        EXPECT_EQ(returned.number(c.statusSlot), 1.0);
        if (c.statusSlot == 1) {  // a reading command: the structure is there, its fields empty
            const std::vector<std::string> names = returned.fieldNames(0);
            // Without this the loop below would pass on a structure that has no fields.
            ASSERT_FALSE(names.empty());
            for (const std::string& name : names) EXPECT_EQ(returned.field(0, name.c_str()), std::nullopt) << name;
        }

        // The text is the library's own, without the "Vormak error: " that was put before it when
        // it was raised. Reading it succeeds, so its status is 0 although the command before it
        // failed.
        const CallOutcome lastError = vormak(2, {std::string("get_last_error")});
        EXPECT_EQ(lastError.text(0), c.text);
        EXPECT_EQ(lastError.number(1), 0.0);
    }
}

}  // namespace
}  // namespace orxvormak_test
