// The kit as orxbrisel sets it up: grouped help, info, the unlisted
// commands, status reporting with the library's texts.
#include <map>
#include <string>
#include <vector>

#include "brisel_fixture.h"
#include "kit_testing/help_text.h"

namespace orxbrisel_test {
namespace {

// The console text is compared as a whole, so group order, command order, column spacing and blank
// lines are all fixed here. An unlisted command that slipped into the list would fail the
// comparison too. Adding a command means editing this text and the count of 27 in the next test.
TEST_F(Brisel, HelpListsTheFourGroupsInOrderWithoutTheUnlistedCommands) {
    const CallOutcome help = brisel(0, {std::string("help")});
    ASSERT_EQ(help.rc, 0) << help.error;
    EXPECT_EQ(help.console,
              "\n"
              "    This is Brisel for Orvana help. The following commands are available:\n"
              "\n    General commands:\n"
              "      help                      instructions on how to use Brisel for Orvana\n"
              "      info                      outputs information about orxbrisel.dll\n"
              "      get_last_error            returns the last Brisel error as string\n"
              "\n    Connection and initialisation:\n"
              "      connect                   connects to the DUT and loads the firmware\n"
              "      disconnect                disconnects from the DUT\n"
              "      get_version               returns the Brisel.dll version\n"
              "      get_firmware_version      returns the firmware version\n"
              "      get_version_txt           returns the Brisel.dll version as text\n"
              "      get_firmware_version_txt  returns the firmware version as text\n"
              "      set_value                 sets a configuration value\n"
              "      init_radio                initialises the radio\n"
              "      deinit_radio              deinitialises the radio\n"
              "\n    Radio control and test commands:\n"
              "      set_xtal_trim             set crystal trim\n"
              "      cw_start                  starts carrier wave transmission\n"
              "      cw_stop                   stops carrier wave transmission\n"
              "      tx_set_persist_data       sets frame tx persistent data, use before tx_set_params\n"
              "      tx_set_params             sets frame transmission parameters\n"
              "      tx_start                  starts frame transmission\n"
              "      tx_stop                   stops frame transmission\n"
              "      tx_read                   retrieves transmitted frame counters\n"
              "      rx_start                  starts receiving frames\n"
              "      rx_stop                   stops receiving frames\n"
              "      rx_read                   retrieves received frame counters\n"
              "\n    Other commands:\n"
              "      gpio_assign               assigns GPIO line usage\n"
              "      gpio_get                  get GPIO line levels\n"
              "      gpio_set                  set GPIO line levels\n"
              "      debug_cmd                 undocumented extra functionality\n"
              "\n    Type \"orxbrisel('help', '<command>')\" to find out more about each of the commands above.\n");

    // The topic is asked for with the brisel_ prefix, yet the heading, usage and example show the
    // plain name: the prefix is removed before the topic is looked up.
    const CallOutcome topic = brisel(0, {std::string("help"), std::string("brisel_connect")});
    EXPECT_EQ(topic.console,
              "\n    connect - connects to the DUT and loads the firmware\n"
              "\n    Usage:\n"
              "      status = orxbrisel('connect', firmware [, settings])\n"
              "\n    Arguments:\n"
              "      firmware  text: path of the firmware file to load, at most 1023 characters\n"
              "      settings  text: transport settings, blank-separated NAME=VALUE items that\n"
              "                begin with SPITRANS=, at most 1023 characters; without it the\n"
              "                transport's default.  A transport left open is closed first.\n"
              "\n    Example:\n"
              "      status = orxbrisel('connect', 'build/firmware/wifi-sim.fw', 'SPITRANS=SIM')\n"
              "\n");
    EXPECT_EQ(brisel(0, {std::string("info")}).console, "Brisel for Orvana, v7.4.1.15\n");
}

// Every command, listed or not, has detailed help with a usage and an
// example that calls it; structure commands name the fields of their record
// in order, reading commands the fields of the structure they return.
TEST_F(Brisel, EveryCommandHasDetailedHelpNamingItsFields) {
    const std::map<std::string, std::vector<std::string>> fieldsRead = {
        {"set_value", {"vid", "val0", "val1", "val2", "buf"}},
        {"set_xtal_trim", {"trim"}},
        {"cw_start", {"iface", "channel", "sfactor", "freq", "type", "amplitude", "freq1", "freq2", "phase"}},
        {"tx_set_persist_data", {"num_frames_to_send"}},
        {"tx_set_params",
         {"iface", "channel", "sfactor", "freq", "rate", "power", "length", "dest_addr", "flags", "data_param",
          "interval", "ana_thresh", "dig_thresh", "src_addr", "bssid", "custom_data"}},
        {"rx_start", {"iface", "channel", "sfactor", "freq", "flags", "mac_addr"}},
        {"gpio_assign", {"usage"}},
        {"gpio_set", {"mask", "value", "toggle"}},
        {"gpio_get", {"mask"}},
        {"debug_cmd", {"param0", "param1", "param2", "param3", "uparam0", "uparam1", "uparam2", "uparam3"}},
        {"set_fem_txrx_en", {"wl_tx_en_2g5", "wl_rx_en_2g5", "wl_tx_en_5g", "wl_rx_en_5g"}},
        {"set_deep_sleep_coex", {"deep_sleep_on"}},
        {"deep_sleep", {"enter_deep_sleep"}},
    };
    std::vector<std::string> commands = listedCommands(brisel(0, {std::string("help")}).console);
    ASSERT_EQ(commands.size(), 27u);
    commands.insert(commands.end(), {"set_fem_txrx_en", "set_deep_sleep_coex", "deep_sleep"});
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const CallOutcome help = brisel(0, {std::string("help"), command});
        ASSERT_EQ(help.rc, 0) << help.error;
        ASSERT_FALSE(helpSection(help.console, "Usage").empty()) << help.console;
        ASSERT_EQ(helpSection(help.console, "Example").size(), 1u) << help.console;
        EXPECT_NE(helpSection(help.console, "Example")[0].find("orxbrisel('" + command + "'"), std::string::npos);
        EXPECT_EQ(help.console.find('{'), std::string::npos) << "a placeholder the module does not fill";
        const auto read = fieldsRead.find(command);
        EXPECT_EQ(helpFieldNames(help.console), read != fieldsRead.end() ? read->second : std::vector<std::string>{});

        // A reading command's structure, asked for without a connection, has its fields (empty).
        // gpio_get's optional argument must be a structure; the others pass over a number.
        const CallOutcome run = brisel(2, {command, command == "gpio_get" ? Value(Fields{}) : Value(5.0)});
        const bool structure = run.rc == 0 && run.result(0) != nullptr && ovaIsStruct(run.result(0));
        const std::vector<std::string> returned = structure ? run.fieldNames(0) : std::vector<std::string>{};
        EXPECT_EQ(helpResultNames(help.console), returned);
    }
}

// The table covers three ways of writing a name: plain, with the brisel_ prefix, and in capitals.
// No connection is made, so the status that comes back tells whether the library was reached.
TEST_F(Brisel, UnlistedCommandsAreAcceptedWithAndWithoutThePrefix) {
    const struct {
        const char* command;
        Fields fields;
    } cases[] = {
        {"set_fem_txrx_en", {{"wl_tx_en_2g5", 1}, {"wl_rx_en_5g", 1}}},
        {"set_deep_sleep_coex", {{"deep_sleep_on", 1}}},
        {"deep_sleep", {{"enter_deep_sleep", 1}}},
        {"brisel_deep_sleep", {{"enter_deep_sleep", 1}}},
        {"DEEP_SLEEP", {{"enter_deep_sleep", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Without this the record of an earlier deep_sleep row could stand in for that of a later
        // one.
        brisel_testing_reset();
        const CallOutcome outcome = brisel(1, {std::string(c.command), c.fields});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(0), BRISEL_NOT_CONNECTED);  // reached the library
    }
    // The last reset ran before the DEEP_SLEEP row, so this record can only come from the call in
    // capitals. It shows that the field was read there too, and not just that the name was
    // recognised.
    EXPECT_EQ(brisel::testing::lastRecord<brisel_deep_sleep_params>("deep_sleep")->enter_deep_sleep, 1);
    // Capitals are accepted in the name itself but not in the prefix: BRISEL_ is not removed, so
    // the lookup fails. The message quotes the name as the script wrote it.
    const CallOutcome unknown = brisel(0, {std::string("BRISEL_deep_sleep")});
    EXPECT_EQ(unknown.error,
              "Function name 'BRISEL_deep_sleep' unrecognised. See \"orxbrisel('help')\" for a list of supported commands.");
}

TEST_F(Brisel, FailuresCarryTheLibrarysTextOrGoToTheStatusSlot) {
    // The radio has to be on for the failures below to be about the order of calls. Without a
    // connection the library would answer BRISEL_NOT_CONNECTED instead of BRISEL_WRONG_STATE.
    radioOn();
    // A plain command: status in slot 0 when asked for, else the error.
    const CallOutcome stopped = brisel(1, {std::string("rx_stop")});
    EXPECT_EQ(stopped.rc, 0);
    EXPECT_EQ(stopped.number(0), BRISEL_WRONG_STATE);
    EXPECT_EQ(brisel(0, {std::string("rx_stop")}).error,
              "Brisel error: rx_stop: no reception is running; start one with rx_start");

    // A reading command: the structure with empty fields and the status.
    const CallOutcome early = brisel(2, {std::string("rx_read")});
    ASSERT_EQ(early.rc, 0) << early.error;
    EXPECT_EQ(early.number(1), BRISEL_WRONG_STATE);
    // The structure keeps all 39 names when the read fails, so a script can address a field
    // without first testing the status. The next line shows that such a field holds no number,
    // which sets it apart from a counter that is really 0.
    EXPECT_EQ(early.fieldNames(0).size(), 39u);
    EXPECT_FALSE(early.field(0, "ctr_total"));
    // A reading command has its status in slot 1. With one output only the structure would be
    // returned, so the failure is raised instead; a plain command with one output returns the
    // status, as rx_stop did above.
    EXPECT_EQ(brisel(1, {std::string("rx_read")}).error,
              "Brisel error: rx_read: reception has not been started; call rx_start first");

    // The text belongs to the rx_read call just before, without the "Brisel error: " prefix that
    // the module puts in front of raised errors. The status of 0 is that of get_last_error itself,
    // not of the failure it reports.
    const CallOutcome text = brisel(2, {std::string("get_last_error")});
    EXPECT_EQ(text.text(0), "rx_read: reception has not been started; call rx_start first");
    EXPECT_EQ(text.number(1), 0.0);

    // The injected text replaces a real failure, which shows that the module passes on whatever
    // the library reports instead of keeping messages of its own per status.
    brisel_testing_fail_next("init_radio", BRISEL_DUT_ERROR, "radio calibration timed out");
    EXPECT_EQ(brisel(0, {std::string("init_radio")}).error, "Brisel error: init_radio: radio calibration timed out");
}

TEST_F(Brisel, ConnectChecksItsArgumentsThenConnectsAndLoadsQuietly) {
    const struct {
        std::vector<Value> arguments;
        const char* error;
    } refused[] = {
        {{std::string("connect")}, "Brisel 'connect': need path to firmware image to download"},
        {{std::string("connect"), 3.0}, "Brisel 'connect': firmware argument must be a string"},
        {{std::string("connect"), std::string("fw"), 1.0}, "Brisel 'connect': transport argument should be a string"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(brisel(1, c.arguments).error, c.error);
    }

    const std::string firmware = sampleFirmware();
    const struct {
        std::vector<Value> arguments;
        int status;
        const char* lastError;
    } cases[] = {
        {{std::string("connect"), firmware}, BRISEL_OK, "Operation completed successfully"},
        {{std::string("connect"), firmware, std::string("SPITRANS=SIM SIMPER=1")}, BRISEL_OK,
         "Operation completed successfully"},
        // USB reaches the DUT only behind a declared adapter (transport_test.cpp).
        {{std::string("connect"), firmware, std::string("SPITRANS=USB")}, BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport USB: no USB adapter found"},
        {{std::string("connect"), std::string("/nonexistent.fw")}, BRISEL_FIRMWARE,
         "load_firmware: cannot open firmware file '/nonexistent.fw': No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastError);
        const CallOutcome outcome = brisel(1, c.arguments);
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(0), c.status);
        EXPECT_EQ(outcome.console, "");
        EXPECT_STREQ(brisel_get_last_error(), c.lastError);
    }
}

}  // namespace
}  // namespace orxbrisel_test
