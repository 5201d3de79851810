// Value and reading commands: version packing, result fields in order,
// gpio_get's mask, debug_cmd's request and reply, counters on the clock.
#include <cmath>

#include "brisel_fixture.h"
#include "kit_testing/help_text.h"

namespace orxbrisel_test {
namespace {

using brisel::testing::lastRecord;

TEST_F(Brisel, LibraryVersionPacksTheMembersMostSignificantFirst) {
    const struct {
        brisel_version version;
        double number;
        const char* text;
    } cases[] = {
        {{1, 2, 3, 4}, 16777216.0 + 2 * 65536 + 3 * 256 + 4, "1.2.3.4"},
        // Above a byte: the number keeps member 0's low byte in the top and
        // the low bytes of the others; the text shows every member in full.
        {{0x1FF, 0x1FF, 2, 0x100}, 0xFFFF0200u, "511.511.2.256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        brisel_testing_set_version(&c.version);
        const CallOutcome number = brisel(2, {std::string("get_version")});
        EXPECT_EQ(number.number(0), c.number);
        EXPECT_EQ(number.number(1), 0.0);
        EXPECT_EQ(brisel(1, {std::string("get_version_txt")}).text(0), c.text);
    }

}

// A failed version read reports its status in slot 0, as a plain command
// does; [v, status] = ... gets the status in both results.
TEST_F(Brisel, FailedVersionReadReportsItsStatus) {
    const struct {
        const char* command;
        int results;
        std::vector<double> slots;  // numbers per result slot; empty: the call raises
    } cases[] = {
        {"get_version", 2, {BRISEL_DUT_ERROR, BRISEL_DUT_ERROR}},
        {"get_version_txt", 2, {BRISEL_DUT_ERROR, BRISEL_DUT_ERROR}},
        {"get_version", 1, {BRISEL_DUT_ERROR}},
        {"brisel_get_version_txt", 1, {BRISEL_DUT_ERROR}},
        {"get_version", 0, {}},
        {"get_version_txt", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(c.results) + " results");
        brisel_testing_fail_next("get_version", BRISEL_DUT_ERROR, "version unreadable");
        const CallOutcome failed = brisel(c.results, {std::string(c.command)});
        if (c.slots.empty()) {
            EXPECT_EQ(failed.error, "Brisel error: get_version: version unreadable");
            continue;
        }
        ASSERT_EQ(failed.rc, 0) << failed.error;
        for (std::size_t slot = 0; slot < c.slots.size(); ++slot) EXPECT_EQ(failed.number(slot), c.slots[slot]);
    }
}

TEST_F(Brisel, FirmwareVersionComesFromTheLoadedFile) {
    // Nothing is loaded yet. The call asks for no status and still returns 0 instead of raising an
    // error, so 0 is the number a script sees before connect.
    EXPECT_EQ(brisel(1, {std::string("get_firmware_version")}).number(0), 0.0);
    radioOn();
    const CallOutcome number = brisel(2, {std::string("brisel_get_firmware_version")});
    EXPECT_EQ(number.number(0), 5.0 * 16777216 + 2 * 65536 + 7);
    EXPECT_EQ(number.number(1), 0.0);
    EXPECT_EQ(brisel(1, {std::string("get_firmware_version_txt")}).text(0), "5.2.0.7");
}

// One connected session runs through reception and then transmission, so the order of the calls
// matters: each read depends on the start before it, and the transmission settings have to be in
// place before tx_start.
TEST_F(Brisel, ReadingCommandsReturnTheirFieldsInOrder) {
    radioOn();
    // The position of a name counts as much as its spelling, because the whole vector is compared
    // with the returned structure. The first 11 entries are totals, signal readings and the
    // interval; the per-rate counters begin at index 11, where the summing loop below starts.
    const std::vector<std::string> rxFields = {
        "ctr_total", "ctr_no_error", "ctr_crc_error", "ctr_bad_signal", "freq_offset_cur", "freq_offset_avg",
        "rssi_cur", "rssi_avg", "snr_cur", "snr_avg", "interval", "ctr_rate1", "ctr_rate2", "ctr_rate5",
        "ctr_rate11", "ctr_rate6", "ctr_rate9", "ctr_rate12", "ctr_rate18", "ctr_rate24", "ctr_rate36",
        "ctr_rate48", "ctr_rate54", "ctr_rate11n_6m5bps", "ctr_rate11n_13mbps", "ctr_rate11n_19m5bps",
        "ctr_rate11n_26mbps", "ctr_rate11n_39mbps", "ctr_rate11n_52mbps", "ctr_rate11n_58m5bps",
        "ctr_rate11n_65mbps", "ctr_rate11nsg_7m2bps", "ctr_rate11nsg_14m4bps", "ctr_rate11nsg_21m7bps",
        "ctr_rate11nsg_28m9bps", "ctr_rate11nsg_43m3bps", "ctr_rate11nsg_57m8bps", "ctr_rate11nsg_65mbps",
        "ctr_rate11nsg_72m2bps"};
    ASSERT_EQ(brisel(1, {std::string("rx_start"), Fields{{"channel", 6}, {"flags", 1}}}).number(0), 0.0);
    // Reception is simulated against the test clock, so without this step there would be no
    // elapsed time to count. The 250 ms show up twice in the reading: as the interval and, at one
    // frame per millisecond, as ctr_total.
    clock.advanceMs(250);
    const CallOutcome rx = brisel(2, {std::string("rx_read")});
    ASSERT_EQ(rx.number(1), 0.0) << brisel_get_last_error();
    EXPECT_EQ(rx.fieldNames(0), rxFields);
    EXPECT_EQ(rx.field(0, "ctr_total"), 250.0);
    EXPECT_EQ(rx.field(0, "interval"), 250.0);
    EXPECT_LT(*rx.field(0, "rssi_avg"), 0.0);  // signed words stay negative
    double rates = 0;
    // The counters from ctr_rate1 to the last name must add up to the frames received without
    // error. A counter that is dropped or filled from a neighbour's member breaks this sum even
    // when the field names are right. The counts are whole numbers, so adding them as doubles is
    // exact.
    for (std::size_t k = 11; k < rxFields.size(); ++k) rates += *rx.field(0, rxFields[k].c_str());
    EXPECT_EQ(rates, *rx.field(0, "ctr_no_error"));
    ASSERT_EQ(brisel(1, {std::string("rx_stop")}).number(0), 0.0);

    // The frame count is sent first because the command's help asks for tx_set_persist_data before
    // tx_set_params. The 3 given here is what the remaining count further down is measured
    // against.
    ASSERT_EQ(brisel(1, {std::string("tx_set_persist_data"), Fields{{"num_frames_to_send", 3}}}).number(0), 0.0);
    ASSERT_EQ(brisel(1, {std::string("tx_set_params"), Fields{{"channel", 6}, {"rate", 4}, {"length", 100}}}).number(0),
              0.0)
        << brisel_get_last_error();
    ASSERT_EQ(brisel(1, {std::string("tx_start")}).number(0), 0.0);
    // The clock is not advanced between tx_start and this read. One of the three frames has
    // already left the count, so 2 remain and the active flag is still set.
    const CallOutcome tx = brisel(2, {std::string("tx_read")});
    EXPECT_EQ(tx.fieldNames(0), (std::vector<std::string>{"flags", "ctr_frames_left_to_send"}));
    EXPECT_EQ(tx.field(0, "flags"), BRISEL_TX_ACTIVE);
    EXPECT_EQ(tx.field(0, "ctr_frames_left_to_send"), 2.0);
}

TEST_F(Brisel, GpioGetPassesAClearedRecordWithTheOptionalMask) {
    radioOn();
    const struct {
        std::vector<Value> arguments;
        // maskSent is what the module put in the record it handed over; mask and value are what
        // came back to the script. The two differ when no mask is given: 0 is sent and the reply
        // covers all 16 lines, 0xFFFF. A mask of 65536 + 0x0F is cut to its low 16 bits, 0x000F.
        uint16_t maskSent;
        double mask, value;
    } cases[] = {
        {{std::string("gpio_get")}, 0, 0xFFFF, 0xFFFF},  // all inputs, pulled up
        {{std::string("gpio_get"), Fields{{"value", 1}}}, 0, 0xFFFF, 0xFFFF},
        {{std::string("gpio_get"), Fields{{"mask", 0x00F0}}}, 0x00F0, 0x00F0, 0x00F0},
        {{std::string("gpio_get"), Fields{{"mask", 65536 + 0x0F}}}, 0x000F, 0x000F, 0x000F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maskSent);
        const CallOutcome outcome = brisel(2, c.arguments);
        ASSERT_EQ(outcome.number(1), 0.0);
        EXPECT_EQ(outcome.fieldNames(0), (std::vector<std::string>{"mask", "value"}));
        const auto sent = lastRecord<brisel_gpio_levels>("gpio_get");
        EXPECT_EQ(sent->mask, c.maskSent);
        // This is the check behind the row that passes a field named value: the 1 given there must
        // not reach the record, because the command reads mask and nothing else.
        EXPECT_EQ(sent->value, 0);
        EXPECT_EQ(outcome.field(0, "mask"), c.mask);
        EXPECT_EQ(outcome.field(0, "value"), c.value);
    }
}

TEST_F(Brisel, DebugCommandSendsItsRequestAndReturnsTheReply) {
    radioOn();
    // Command 5 alone: every other member of the 2068-octet request is 0.
    const CallOutcome unknown = brisel(2, {std::string("debug_cmd"), 5.0});
    // The DUT does not know command 5, so the status is an error, but the request was still handed
    // over and can be compared below.
    EXPECT_EQ(unknown.number(1), BRISEL_DUT_ERROR);
    brisel_debug_request expected{};
    expected.command = 5;
    // The comparison covers the whole record octet by octet, so a stray value in a member nobody
    // thought to check fails the test as well.
    EXPECT_TRUE(sameOctets(*lastRecord<brisel_debug_request>("debug_cmd"), expected));

    const CallOutcome echo = brisel(2, {std::string("debug_cmd"), 1.0,
                                        Fields{{"uparam0", 3}, {"uparam1", 10}, {"uparam3", 65536 + 4},
                                               {"param0", -2}, {"param3", 40000}}});
    ASSERT_EQ(echo.number(1), 0.0) << brisel_get_last_error();
    expected = {};
    expected.command = 1;
    expected.uparam0 = 3;
    expected.uparam1 = 10;
    expected.uparam3 = 4;
    expected.param0 = -2;
    // 40000 does not fit a signed 16-bit word. Its low 16 bits read as signed are 40000 - 65536 =
    // -25536, the same value that val3 echoes below.
    expected.param3 = static_cast<int16_t>(40000 - 65536);
    EXPECT_TRUE(sameOctets(*lastRecord<brisel_debug_request>("debug_cmd"), expected));
    EXPECT_EQ(echo.fieldNames(0),
              (std::vector<std::string>{"uval0", "uval1", "uval2", "uval3", "val0", "val1", "val2", "val3", "buf"}));
    // Command 1 echoes the words it was given and fills buf by counting: uparam0 is the number of
    // words and uparam1 the first value. With 3 and 10 the row is 10, 11, 12. Reading uval3 as 4
    // confirms that 65536 + 4 was cut before it was sent.
    EXPECT_EQ(echo.field(0, "uval0"), 3.0);
    EXPECT_EQ(echo.field(0, "uval3"), 4.0);
    EXPECT_EQ(echo.field(0, "val0"), -2.0);
    EXPECT_EQ(echo.field(0, "val3"), 40000.0 - 65536);
    const ovaArray* buf = ovaGetField(echo.result(0), 0, "buf");
    // These are assertions because the element reads below index straight into the data; a shorter
    // buf would be read past its end. The shape is one row with as many columns as words returned.
    ASSERT_EQ(ovaGetM(buf), 1u);
    ASSERT_EQ(ovaGetN(buf), 3u);
    EXPECT_EQ(ovaGetPr(buf)[0], 10.0);
    EXPECT_EQ(ovaGetPr(buf)[2], 12.0);
}

// The help's example is a command the firmware knows: four words from 100.
TEST_F(Brisel, DebugHelpExampleRuns) {
    const std::vector<std::string> example =
        helpSection(brisel(0, {std::string("help"), std::string("debug_cmd")}).console, "Example");
    // The example is compared literally because the call below repeats it by hand. If the help
    // text changes, this line fails first and shows that the arguments below need the same change.
    ASSERT_EQ(example, std::vector<std::string>{"reply = orxbrisel('debug_cmd', 1, struct('uparam0', 4, 'uparam1', 100))"});
    radioOn();
    const CallOutcome reply = brisel(1, {std::string("debug_cmd"), 1.0, Fields{{"uparam0", 4}, {"uparam1", 100}}});
    ASSERT_EQ(reply.rc, 0) << reply.error;
    const ovaArray* buf = ovaGetField(reply.result(0), 0, "buf");
    ASSERT_EQ(ovaGetNumberOfElements(buf), 4u);
    EXPECT_EQ(std::vector<double>(ovaGetPr(buf), ovaGetPr(buf) + 4), (Row{100, 101, 102, 103}));
}

// param0..param3 are signed words: their range, in the warning and in the
// help, ends at 32767.
TEST_F(Brisel, DebugSignedParametersTakeTheSignedRange) {
    // The first two rows lie just past either use of the range: 40000 - 65536 = -25536 and -32769
    // + 65536 = 32767. The next two are the limits themselves and must pass without a warning. The
    // last row gives an unsigned word the value that a signed one warns about.
    const struct {
        Fields fields;
        int16_t param0;
        uint16_t uparam0;
        std::string console;
    } cases[] = {
        {{{"param0", 40000}}, -25536, 0,
         "Warning: Brisel 'debug_cmd': field 'param0' = 40000 is outside -32768..32767; its low 16 bits, -25536, are "
         "passed\n"},
        {{{"param0", -32769}}, 32767, 0,
         "Warning: Brisel 'debug_cmd': field 'param0' = -32769 is outside -32768..32767; its low 16 bits, 32767, are "
         "passed\n"},
        {{{"param0", 32767}}, 32767, 0, ""},
        {{{"param0", -32768}}, -32768, 0, ""},
        {{{"uparam0", 40000}}, 0, 40000, ""},  // unsigned words keep their range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.console);
        brisel_testing_reset();
        // No connection is made here. Asking for the status keeps the library's refusal out of the
        // error text, and the request is recorded all the same, which is what the checks below
        // need.
        const CallOutcome outcome = brisel(2, {std::string("debug_cmd"), 0.0, c.fields});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.console, c.console);
        const auto sent = lastRecord<brisel_debug_request>("debug_cmd");
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->param0, c.param0);
        EXPECT_EQ(sent->uparam0, c.uparam0);
    }
    const std::vector<std::string> fields =
        helpSection(brisel(0, {std::string("help"), std::string("debug_cmd")}).console,
                    "Structure fields read, in this order");
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0], "param0   number, -32768 to 32767, low 16 bits passed");
    // Index 4 is the first unsigned word because the four signed ones are listed before it. Its
    // lower limit is still -32768, so a script may write an unsigned word as a negative number.
    EXPECT_EQ(fields[4], "uparam0  number, -32768 to 65535, low 16 bits passed");
}

TEST_F(Brisel, DebugReplyRowIsLimitedToItsRoom) {
    radioOn();
    const struct {
        // count is the number of words the reply claims to hold, and columns the width the script
        // must see. 230 is the last count taken as it stands; 231 and 65535 are cut to 230, so the
        // module does not read beyond the reply's buffer. A count of 0 gives one row without
        // columns.
        int count;
        std::size_t columns;
    } cases[] = {{0, 0}, {230, 230}, {231, 230}, {65535, 230}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        brisel_testing_set_debug_reply_count(c.count);
        const CallOutcome outcome = brisel(2, {std::string("debug_cmd"), 1.0, Fields{{"uparam0", 230}}});
        ASSERT_EQ(outcome.number(1), 0.0) << brisel_get_last_error();
        const ovaArray* buf = ovaGetField(outcome.result(0), 0, "buf");
        EXPECT_EQ(ovaGetM(buf), 1u);
        EXPECT_EQ(ovaGetN(buf), c.columns);
        // An empty row has no last element, and columns - 1 would wrap around to a huge index. For
        // the others the first word is 0, since uparam1 is not given, so the last of 230 words is
        // 229.
        if (c.columns > 0) {
            EXPECT_EQ(ovaGetPr(buf)[c.columns - 1], static_cast<double>(c.columns - 1));
        }
    }
    brisel_testing_set_debug_reply_count(-1);

    static constexpr const char* kNotACommand =
        "Brisel 'debug_cmd': the command (argument 2) must be one whole number from 0 to 65535";
    // The first rows fail on the kind or absence of an argument, the last seven on its value.
    // 65536 matters most among those: cut to 16 bits like a structure field, it would be sent as
    // command 0.
    const struct {
        std::vector<Value> arguments;
        const char* error;
    } refused[] = {
        {{std::string("debug_cmd")}, "Brisel 'debug_cmd': numeric parameter required"},
        {{std::string("debug_cmd"), std::string("5")}, "Brisel 'debug_cmd': numeric parameter required"},
        {{std::string("debug_cmd"), Row{}}, "Brisel 'debug_cmd': numeric parameter required"},
        {{std::string("debug_cmd"), 5.0, 1.0}, "Brisel 'debug_cmd': if present, the second parameter must be a structure"},
        // Not one whole number of the command's range: refused, not sent as 0 or as the first number.
        {{std::string("debug_cmd"), std::nan("")}, kNotACommand},
        {{std::string("debug_cmd"), HUGE_VAL}, kNotACommand},
        {{std::string("debug_cmd"), -HUGE_VAL}, kNotACommand},
        {{std::string("debug_cmd"), Row{1, 99}}, kNotACommand},
        {{std::string("debug_cmd"), 1.5}, kNotACommand},
        {{std::string("debug_cmd"), -1.0}, kNotACommand},
        {{std::string("debug_cmd"), 65536.0}, kNotACommand},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        brisel_testing_reset();
        // Two outputs are requested, so a library failure would have gone to the status slot.
        // Argument errors are raised even so, because the module detects them before any status
        // exists.
        EXPECT_EQ(brisel(2, c.arguments).error, c.error);
        // The reset at the top of the loop makes this check meaningful: with no earlier request on
        // record, an empty result means that this call stopped in the module.
        EXPECT_FALSE(lastRecord<brisel_debug_request>("debug_cmd"));
    }
}

}  // namespace
}  // namespace orxbrisel_test
