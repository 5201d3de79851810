// Each structure command's record, read back through the library's test
// seam: member order, widths, the array rule and its messages, set_value.
#include <functional>
#include <limits>

#include "brisel_fixture.h"

namespace orxbrisel_test {
namespace {

using brisel::testing::lastRecord;

// Runs `command` with `fields` (status requested, so the library's refusal
// of an unconnected call does not matter) and compares the record it sent.
template <typename Record>
void expectRecord(const char* command, const Fields& fields, const Record& expected) {
    // Names the command in each failure message, since one test calls this helper many times.
    SCOPED_TRACE(command);
    // Clears what earlier calls recorded, so the record read below can only be the one this call
    // passed. A leftover record from the same command could otherwise match by chance.
    brisel_testing_reset();
    const CallOutcome outcome = brisel(1, {std::string(command), fields});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    const std::optional<Record> sent = lastRecord<Record>(command);
    // An ASSERT leaves only the function it stands in. Here it protects the dereference below,
    // while the calling test goes on with its next record.
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sameOctets(*sent, expected));
}

TEST_F(Brisel, StructureCommandsFillTheirRecordsInMemberOrder) {
    // Low 16 bits, truncation toward zero; fields the record does not name are ignored.
    expectRecord("set_xtal_trim", {{"trim", 65536 + 5}, {"other", 9}}, brisel_xtal_trim{5});
    // Truncation gives -2, whose low 16 bits are 65536 - 2 = 0xFFFE. Rounding to the nearest
    // number would give -3 and 0xFFFD, so this value tells the two apart.
    expectRecord("set_xtal_trim", {{"trim", -2.7}}, brisel_xtal_trim{0xFFFE});
    // The fields are given in the reverse of the member order, and each value equals the member's
    // position. The record comes out as 1 to 9 only if members are found by name and not by their
    // place in the structure.
    expectRecord("cw_start",
                 {{"phase", 9}, {"freq2", 8}, {"freq1", 7}, {"amplitude", 6}, {"type", 5}, {"freq", 4}, {"sfactor", 3},
                  {"channel", 2}, {"iface", 1}},
                 brisel_cw_params{1, 2, 3, 4, 5, 6, 7, 8, 9});
    // A structure without fields is valid for this command: every member that is not given is sent
    // as 0.
    expectRecord("cw_start", {}, brisel_cw_params{});
    expectRecord("set_fem_txrx_en", {{"wl_tx_en_2g5", 1}, {"wl_rx_en_2g5", 2}, {"wl_tx_en_5g", 3}, {"wl_rx_en_5g", 4}},
                 brisel_fem_txrx_en{1, 2, 3, 4});
    expectRecord("set_deep_sleep_coex", {{"deep_sleep_on", 1}}, brisel_deep_sleep_coex{1});
    expectRecord("deep_sleep", {{"enter_deep_sleep", 1}}, brisel_deep_sleep_params{1});
    // 32-bit members keep the low 32 bits of a 64-bit integer.
    expectRecord("tx_set_persist_data", {{"num_frames_to_send", 4294967296.0 + 70000}}, brisel_tx_persist_data{70000});
    // A negative number wraps in 32 bits just as it does in the 16-bit members: -1 becomes
    // 0xFFFFFFFF.
    expectRecord("tx_set_persist_data", {{"num_frames_to_send", -1}}, brisel_tx_persist_data{0xFFFFFFFF});
    expectRecord("rx_start", {{"iface", 1}, {"channel", 36}, {"sfactor", 2}, {"freq", 5180}, {"flags", 3}, {"mac_addr", Row{10, 11, 12}}},
                 brisel_rx_params{1, 36, 2, 5180, 3, {10, 11, 12}});
    expectRecord("gpio_set", {{"mask", 0x0F0F}, {"value", 0x0A0A}, {"toggle", 1}}, brisel_gpio_set_levels{0x0F0F, 0x0A0A, 1});

    brisel_gpio_assignment usage{};
    // Sixteen different values make a shifted or swapped word visible; equal ones would hide it.
    for (uint16_t k = 0; k < 16; ++k) usage.usage[k] = static_cast<uint16_t>(k + 1);
    expectRecord("gpio_assign", {{"usage", counting(16)}}, usage);

    // The scalar members mostly carry values that differ from their neighbours', so a mix-up
    // between two of them changes the octets.
    brisel_tx_params tx{};
    tx.iface = 1;
    tx.channel = 2;
    tx.sfactor = 3;
    tx.freq = 4;
    tx.rate = 5;
    tx.power = 6;
    tx.length = 7;
    // All three address words are 0xFFFF although the script passes 65535, -1 and 131071. The
    // second wraps, and the third is 0x1FFFF cut to its low 16 bits, so one array covers the three
    // ways to reach the same word.
    tx.dest_addr[0] = 0xFFFF;
    tx.dest_addr[1] = 0xFFFF;
    tx.dest_addr[2] = 0xFFFF;
    tx.flags = 8;
    tx.data_param = 9;
    // This member is 32 bits wide: the script passes 4294967296 + 7 and the low 32 bits are 7. The
    // second call passes a plain 7 and expects the same record here.
    tx.interval = 7;
    tx.ana_thresh = 10;
    tx.dig_thresh = 11;
    tx.bssid[0] = 1;
    tx.bssid[1] = 2;
    tx.bssid[2] = 3;
    tx.custom_data[0] = 0xAB;
    tx.custom_data[1] = 0xCD;
    // src_addr absent: zero, as are the custom_data words not given.
    expectRecord("tx_set_params",
                 {{"iface", 1}, {"channel", 2}, {"sfactor", 3}, {"freq", 4}, {"rate", 5}, {"power", 6}, {"length", 7},
                  {"dest_addr", Row{65535, -1, 131071}}, {"flags", 8}, {"data_param", 9}, {"interval", 4294967296.0 + 7},
                  {"ana_thresh", 10}, {"dig_thresh", 11}, {"bssid", Row{1, 2, 3}}, {"custom_data", Row{0xAB, 0xCD}}},
                 tx);
    // 1180 is the full length of custom_data, so this call fills the array to its last word. It
    // also replaces the 0xAB and 0xCD set above; the rest of the expected record is used again
    // unchanged.
    for (uint16_t k = 0; k < 1180; ++k) tx.custom_data[k] = static_cast<uint16_t>(k + 1);
    expectRecord("tx_set_params",
                 {{"iface", 1}, {"channel", 2}, {"sfactor", 3}, {"freq", 4}, {"rate", 5}, {"power", 6}, {"length", 7},
                  {"dest_addr", Row{65535, -1, 131071}}, {"flags", 8}, {"data_param", 9}, {"interval", 7},
                  {"ana_thresh", 10}, {"dig_thresh", 11}, {"bssid", Row{1, 2, 3}}, {"custom_data", counting(1180)}},
                 tx);
}

// Two array rules are covered. Address and usage arrays need their exact length, so one value too
// few, one too many and an empty array are all refused. custom_data and buf have only an upper
// limit, and the rows use one more than it: 1181 and 2049.
TEST_F(Brisel, ArraysOfTheWrongSizeAreRefusedBeforeTheLibraryIsCalled) {
    const struct {
        const char* command;
        Fields fields;
        const char* error;
    } cases[] = {
        {"tx_set_params", {{"dest_addr", Row{1, 2}}}, "Brisel: 'dest_addr' should have 3 values"},
        {"tx_set_params", {{"src_addr", Row{1, 2, 3, 4}}}, "Brisel: 'src_addr' should have 3 values"},
        {"tx_set_params", {{"bssid", Row{}}}, "Brisel: 'bssid' should have 3 values"},
        {"tx_set_params", {{"custom_data", counting(1181)}}, "Brisel: 'custom_data' should have at most 1180 values"},
        {"rx_start", {{"mac_addr", Row{1}}}, "Brisel: 'mac_addr' should have 3 values"},
        {"gpio_assign", {{"usage", counting(15)}}, "Brisel: 'usage' should have 16 values"},
        {"set_value", {{"buf", counting(2049)}}, "Brisel: 'buf' should have at most 2048 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        brisel_testing_reset();
        const CallOutcome outcome = brisel(1, {std::string(c.command), c.fields});
        // One output is requested, so a library failure would have been returned as a status with
        // rc 0. A nonzero rc therefore already points to a refusal by the module.
        EXPECT_NE(outcome.rc, 0);
        EXPECT_EQ(outcome.error, c.error);
        unsigned char record[8192];
        // The seam returns 1 here when it holds no record for the command. After the reset above,
        // that means the bad array stopped the call before anything was passed on; the text behind
        // << is printed if that is not so.
        EXPECT_EQ(brisel_testing_last_record(c.command, record, 1), 1) << "the library was called";
    }
}

// Each array element is checked like a single field: the call goes on with
// a warning naming the element; structures in place of numbers are refused.
TEST_F(Brisel, ArrayElementsWarnAndStructuresAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fifteen elements stay at 0, so exactly one warning is expected. 65537 - 65536 = 1 is the
    // value it must name. Elements are counted from 1 in the text, as a script counts them, so
    // usage[0] appears as element 1.
    Row usage(16, 0);
    usage[0] = 65537;
    const struct {
        const char* command;
        Fields fields;
        std::string console;
        // Decides which half of the loop below applies. Rows with a warning still reach the
        // library, with 0 in place of NaN or an infinity and the low 16 bits in place of a number
        // out of range. The -1 in these arrays causes no warning, because the accepted range
        // begins at -32768. For set_value the element warnings come before the one about vid.
        const char* error;  // nullptr: the library is called
    } cases[] = {
        {"gpio_assign", {{"usage", usage}},
         "Warning: Brisel 'gpio_assign': field 'usage' element 1 = 65537 is outside -32768..65535; its low 16 bits, "
         "1, are passed\n",
         nullptr},
        {"set_value", {{"buf", Row{nan, inf, -inf, 70000, -1}}},
         "Warning: Brisel 'set_value': field 'buf' element 1 is NaN; 0 is passed\n"
         "Warning: Brisel 'set_value': field 'buf' element 2 is infinite; 0 is passed\n"
         "Warning: Brisel 'set_value': field 'buf' element 3 is infinite; 0 is passed\n"
         "Warning: Brisel 'set_value': field 'buf' element 4 = 70000 is outside -32768..65535; its low 16 bits, "
         "4464, are passed\n"
         "Warning: Brisel 'set_value': overriding 'vid' to VID_EXTENDED because 'buf' is specified\n",
         nullptr},
        {"rx_start", {{"mac_addr", Row{nan, 70000, -1}}},
         "Warning: Brisel 'rx_start': field 'mac_addr' element 1 is NaN; 0 is passed\n"
         "Warning: Brisel 'rx_start': field 'mac_addr' element 2 = 70000 is outside -32768..65535; its low 16 bits, "
         "4464, are passed\n",
         nullptr},
        {"rx_start", {{"mac_addr", FieldValue::ofStructures(3)}}, "",
         "Brisel 'rx_start': field 'mac_addr' should hold numbers or text"},
        {"tx_set_params", {{"custom_data", FieldValue::ofStructures(2)}}, "",
         "Brisel 'tx_set_params': field 'custom_data' should hold numbers or text"},
        {"set_value", {{"buf", FieldValue::ofStructures(1)}}, "",
         "Brisel 'set_value': field 'buf' should hold numbers or text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + c.console);
        brisel_testing_reset();
        const CallOutcome outcome = brisel(1, {std::string(c.command), c.fields});
        unsigned char record[8192];
        if (c.error != nullptr) {
            EXPECT_EQ(outcome.error, c.error);
            // The refusal has to come before the library call, not merely be reported after it.
            EXPECT_EQ(brisel_testing_last_record(c.command, record, 1), 1) << "the library was called";
            // A refused row has no successful result, so the checks below would fail for it.
            continue;
        }
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.console, c.console);
    }
    // The loop compares only the warnings. This second call checks the words behind them: NaN is
    // sent as 0, 70000 as 70000 - 65536 = 4464, and -1 as 0xFFFF.
    brisel_testing_reset();
    ASSERT_EQ(brisel(1, {std::string("rx_start"), Fields{{"mac_addr", Row{nan, 70000, -1}}}}).rc, 0);
    EXPECT_TRUE(sameOctets(*lastRecord<brisel_rx_params>("rx_start"), brisel_rx_params{0, 0, 0, 0, 0, {0, 4464, 0xFFFF}}));
}

// The commands that read a structure outside runStructureCommand warn about
// its misspelt fields too; gpio_get refuses a selection that is no structure.
TEST_F(Brisel, UnreadFieldsWarnAndGpioGetNeedsAStructure) {
    // The first three rows each contain one misspelt field, and the expected text lists the names
    // the command does read, in their order. The last row is the counterpart: a correctly spelt
    // field prints nothing.
    const struct {
        std::vector<Value> arguments;
        std::string console;
    } cases[] = {
        {{std::string("gpio_get"), Fields{{"maks", 3}}},
         "Warning: Brisel 'gpio_get': field 'maks' is not read by this command (it reads mask); check its spelling\n"},
        {{std::string("set_value"), Fields{{"vid", 3}, {"bufx", 1}}},
         "Warning: Brisel 'set_value': field 'bufx' is not read by this command (it reads vid, val0, val1, val2, "
         "buf); check its spelling\n"},
        {{std::string("debug_cmd"), 1.0, Fields{{"uparm0", 5}}},
         "Warning: Brisel 'debug_cmd': field 'uparm0' is not read by this command (it reads param0, param1, param2, "
         "param3, uparam0, uparam1, uparam2, uparam3); check its spelling\n"},
        {{std::string("gpio_get"), Fields{{"mask", 3}}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.console);
        const CallOutcome outcome = brisel(2, c.arguments);
        // A misspelt field is not an error. The call goes on, and since two outputs are requested,
        // the refusal by the unconnected library goes to the status slot.
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.console, c.console);
    }

    // A number and a text are both tried, so the refusal is shown to cover more than one wrong
    // type. Leaving the argument out is a different matter and is allowed, as the message says.
    for (const Value& selection : {Value(3.0), Value(std::string("mask"))}) {
        // Needed here because the loop above has already called gpio_get and left a record, which
        // would make the check for an absent one fail.
        brisel_testing_reset();
        EXPECT_EQ(brisel(2, {std::string("gpio_get"), selection}).error,
                  "Brisel 'gpio_get': if present, the parameter must be a structure");
        EXPECT_FALSE(lastRecord<brisel_gpio_levels>("gpio_get"));
    }
}

TEST_F(Brisel, StructureCommandsNeedAStructure) {
    // These are the commands for which the structure is mandatory. gpio_get and debug_cmd are not
    // among them, since they accept a call without one.
    const char* commands[] = {"set_value",       "set_xtal_trim",       "cw_start",   "set_fem_txrx_en",
                              "set_deep_sleep_coex", "deep_sleep",      "tx_set_persist_data",
                              "tx_set_params",   "rx_start",            "gpio_assign", "gpio_set"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const std::string message = std::string("Brisel '") + command + "': structure parameter required";
        // A missing argument and one of the wrong type must give the same message, so both calls
        // are compared with the one text built above.
        EXPECT_EQ(brisel(1, {std::string(command)}).error, message);
        EXPECT_EQ(brisel(1, {std::string(command), 5.0}).error, message);
    }
}

// Whether buf is present decides everything here, not what it holds. With buf, vid becomes 0xF111,
// val0 carries the number of words, and val1 and val2 are sent as 0: in the first row three words
// give val0 = 3 and the val1 of 7 is dropped. Even an empty buf counts as present and is sent with
// val0 = 0.
TEST_F(Brisel, SetValueSendsBufWithVidExtendedAndWarnsWhenItOverridesVid) {
    static constexpr const char* kOverride =
        "Warning: Brisel 'set_value': overriding 'vid' to VID_EXTENDED because 'buf' is specified\n";
    // A value past its 16-bit member is still passed as its low bits, with a warning.
    static constexpr const char* kOutOfRange =
        "Warning: Brisel 'set_value': field 'val2' = 65544 is outside -32768..65535; its low 16 bits, 8, are passed\n";
    // The 0x1F111 row prints nothing because vid is compared after being cut to 16 bits, and
    // 0x1F111 - 0x10000 = 0xF111 is already the wanted value. A vid of 5 differs and brings the
    // override warning, as does leaving vid out.
    const struct {
        const char* name;
        Fields fields;
        const char* console;  // what the call prints: its warnings
        // The members are vid, val0, val1, val2 and then buf; words of buf that are not written
        // out here are 0 and are compared too.
        brisel_config_value sent;
    } cases[] = {
        {"buf without vid", {{"buf", Row{1, 2, 3}}, {"val1", 7}}, kOverride, {0xF111, 3, 0, 0, {1, 2, 3}}},
        {"buf with vid 0xF111", {{"buf", Row{1, 2, 3}}, {"vid", 0xF111}}, "", {0xF111, 3, 0, 0, {1, 2, 3}}},
        {"buf with vid 0x1F111", {{"buf", Row{4}}, {"vid", 0x1F111}}, "", {0xF111, 1, 0, 0, {4}}},
        {"buf with another vid", {{"buf", Row{}}, {"vid", 5}}, kOverride, {0xF111, 0, 0, 0, {}}},
        {"vid and values", {{"vid", 5}, {"val0", 6}, {"val1", 7}, {"val2", 65536 + 8}}, kOutOfRange, {5, 6, 7, 8, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brisel_testing_reset();
        const CallOutcome outcome = brisel(1, {std::string("set_value"), c.fields});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        // An empty expected text is a check in its own right: the rows with a matching vid must
        // not warn.
        EXPECT_EQ(outcome.console, c.console);
        const auto sent = lastRecord<brisel_config_value>("set_value");
        ASSERT_TRUE(sent);
        EXPECT_TRUE(sameOctets(*sent, c.sent));
    }

    // The loop has just sent several set_value records. Clearing them lets the last check show
    // that this refused call sent none.
    brisel_testing_reset();
    // Without buf nothing supplies a vid, and sending 0 for it would set a value the script never
    // named. The call is therefore refused, even though val0 is given.
    EXPECT_EQ(brisel(1, {std::string("set_value"), Fields{{"val0", 1}}}).error,
              "Brisel 'set_value': structure must have 'vid' field if it doesn't have a 'buf' field");
    EXPECT_FALSE(lastRecord<brisel_config_value>("set_value"));
}

}  // namespace
}  // namespace orxbrisel_test
