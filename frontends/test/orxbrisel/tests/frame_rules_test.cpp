// The frame as orxbrisel sets it up: grouped help, info, the unlisted
// commands, status reporting with the library's texts.
#include "brisel_fixture.h"

namespace orxbrisel_test {
namespace {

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

    const CallOutcome topic = brisel(0, {std::string("help"), std::string("rx_read")});
    EXPECT_EQ(topic.console,
              "\n    No detailed help is available at this time. Please use the\n"
              "    generic help command: \"orxbrisel('help')\"\n\n");
    EXPECT_EQ(brisel(0, {std::string("info")}).console, "Brisel for Orvana, v7.4.1.15\n");
}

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
        brisel_testing_reset();
        const CallOutcome outcome = brisel(1, {std::string(c.command), c.fields});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(0), BRISEL_NOT_CONNECTED);  // reached the library
    }
    EXPECT_EQ(brisel::testing::lastRecord<brisel_deep_sleep_params>("deep_sleep")->enter_deep_sleep, 1);
    const CallOutcome unknown = brisel(0, {std::string("BRISEL_deep_sleep")});
    EXPECT_EQ(unknown.error,
              "Function name 'BRISEL_deep_sleep' unrecognised. See \"orxbrisel('help')\" for a list of supported commands.");
}

TEST_F(Brisel, FailuresCarryTheLibrarysTextOrGoToTheStatusSlot) {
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
    EXPECT_EQ(early.fieldNames(0).size(), 39u);
    EXPECT_FALSE(early.field(0, "ctr_total"));
    EXPECT_EQ(brisel(1, {std::string("rx_read")}).error,
              "Brisel error: rx_read: reception has not been started; call rx_start first");

    const CallOutcome text = brisel(2, {std::string("get_last_error")});
    EXPECT_EQ(text.text(0), "rx_read: reception has not been started; call rx_start first");
    EXPECT_EQ(text.number(1), 0.0);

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
        {{std::string("connect"), firmware, std::string("SPITRANS=USB")}, BRISEL_NOT_CONNECTED,
         "connect: transport 'USB' does not reach the Wi-Fi DUT; use SPITRANS=SIM or no settings (the virtual DUT)"},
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
