// orxvormak's radio commands against the firmware model: the octets each
// record puts on the wire, and the structures built from the answers.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "vormak_fixture.h"

namespace orxvormak_test {
namespace {

// Drives the radio commands through vormak() on a running DUT and checks both directions of the
// traffic. For commands that send a record, recordSets() is installed first and the captured
// octets are compared with those words16() builds, zero-filled up to the record's length. For
// commands that read, answerGets() supplies the octets first and the returned structure is checked
// field by field. The status takes the slot after the structure, or slot 0 when there is none; a
// failure whose status slot was not asked for is raised as an error instead.
std::vector<uint8_t> words16(std::initializer_list<uint16_t> words, size_t totalOctets) {
    std::vector<uint8_t> octets;
    for (uint16_t word : words) put16(octets, word);
    octets.resize(totalOctets, 0);
    return octets;
}

using RadioCommands = RunningDut;

// The scripts name their fields in a different order from the record, so a match proves that
// fields are placed by name. For cw_start, carrier_num 4, band_num 1, amplitude 3 and type 2 must
// go out as the words 1, 2, 3, 4. Fields left out are sent as 0, and a negative value goes out in
// two's complement: interval -2.7 becomes -2, sent as 0xFFFE.
TEST_F(RadioCommands, StructureFieldsFillTheRecordInMemberOrder) {
    const struct {
        const char* command;
        uint16_t varId;
        Fields fields;
        // The full record including its trailing zeros: the four cw_start words fill 8 octets and
        // the other 8 must be zero.
        std::vector<uint8_t> sent;
    } cases[] = {
        {"cw_start", kVarCwStart, {}, words16({0, 0, 0, 0}, 16)},
        {"cw_start", kVarCwStart, {{"carrier_num", 4}, {"band_num", 1}, {"amplitude", 3}, {"type", 2}},
         words16({1, 2, 3, 4}, 16)},
        // low 16 bits, truncation toward zero; unknown fields ignored
        {"set_xtal_trim", kVarXtalTrim, {{"trim", 65536 + 5}, {"extra", 9}}, words16({5}, 8)},
        {"tx_set_params", kVarTxSetParams,
         {{"interval", -2.7}, {"band_group", 2.7}, {"tfc", 3}, {"rate", 4}, {"power", 5}, {"length", 6},
          {"dest_addr", 7}, {"src_addr", 8}, {"flags", 9}, {"data_param", 65535}},
         words16({0xFFFE, 2, 3, 4, 5, 6, 7, 8, 9, 0xFFFF}, 20)},
        {"rx_start", kVarRxStart, {{"band_group", 1}, {"tfc", 2}, {"flags", 3}, {"src_addr", 4}, {"dest_addr", 5}},
         words16({1, 2, 3, 4, 5}, 10)},
        {"gpio_assign", kVarGpioAssign, {{"direction", 0x00F0}}, words16({0x00F0}, 8)},
        {"gpio_set", kVarGpioLevels, {{"value", 0x0A0A}, {"mask", 0x0F0F}}, words16({0x0F0F, 0x0A0A}, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Installed before the command runs, and anew for each case, so that the count below
        // covers this one call.
        auto sets = recordSets(c.varId);
        const CallOutcome outcome = vormak(0, {std::string(c.command), c.fields});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        // Exactly one set per command; the assertion also keeps front() from being called on an
        // empty list.
        ASSERT_EQ(sets->size(), 1u);
        EXPECT_EQ(sets->front(), c.sent);
    }
}

// Fields the command does not read and numbers that do not fit their member
// are named in a warning; the call still goes on with the converted record.
TEST_F(RadioCommands, SuspiciousFieldsWarnAndTheCallGoesOn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The warning lists the accepted fields in record order, so this text has to change along with
    // the tx_set_params record.
    const std::string txFields = "interval, band_group, tfc, rate, power, length, dest_addr, src_addr, flags, data_param";
    const struct {
        const char* name;
        const char* command;
        uint16_t varId;
        Fields fields;
        // What is still sent despite the warning. A misspelt intervall leaves interval at 0 while
        // band_group keeps its 1. For -40000.5 the fraction is dropped first, then -40000 + 65536
        // gives 25536. 65535.9 is cut to 65535 and so stays in range without a warning.
        std::vector<uint8_t> sent;
        std::string warnings;
    } cases[] = {
        {"typo", "tx_set_params", kVarTxSetParams, {{"intervall", 1000}, {"band_group", 1}},
         words16({0, 1}, 20),
         "Warning: Vormak 'tx_set_params': field 'intervall' is not read by this command (it reads " + txFields +
             "); check its spelling\n"},
        {"nan", "set_xtal_trim", kVarXtalTrim, {{"trim", nan}}, words16({0}, 8),
         "Warning: Vormak 'set_xtal_trim': field 'trim' is NaN; 0 is passed\n"},
        {"infinity", "set_xtal_trim", kVarXtalTrim, {{"trim", -inf}}, words16({0}, 8),
         "Warning: Vormak 'set_xtal_trim': field 'trim' is infinite; 0 is passed\n"},
        {"too large", "set_xtal_trim", kVarXtalTrim, {{"trim", 65536 + 5}}, words16({5}, 8),
         "Warning: Vormak 'set_xtal_trim': field 'trim' = 65541 is outside -32768..65535; its low 16 bits, 5, "
         "are passed\n"},
        {"too small", "gpio_assign", kVarGpioAssign, {{"direction", -40000.5}}, words16({25536}, 8),
         "Warning: Vormak 'gpio_assign': field 'direction' = -40000.5 is outside -32768..65535; its low 16 bits, "
         "25536, are passed\n"},
        {"edges of the range and fractions", "gpio_set", kVarGpioLevels, {{"mask", 65535.9}, {"value", -32768}},
         words16({0xFFFF, 0x8000}, 8), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sets = recordSets(c.varId);
        const CallOutcome outcome = vormak(1, {std::string(c.command), c.fields});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(0), 0.0);
        ASSERT_EQ(sets->size(), 1u);
        EXPECT_EQ(sets->front(), c.sent);
        // Compares the whole console, so the case with empty warnings proves that nothing at all
        // was printed.
        EXPECT_EQ(outcome.console, c.warnings);
    }

    // The levels are the last two octets, low octet first: 0xA55A. Masked with 0x00F0 that leaves
    // 0x0050, which shows that the mask still applies although the other field is unknown.
    answerGets(kVarGpioLevels, {0x00, 0x00, 0x5A, 0xA5});
    const CallOutcome gpio = vormak(2, {std::string("gpio_get"), Fields{{"mask", 0x00F0}, {"valu", 1}}});
    ASSERT_EQ(gpio.rc, 0) << gpio.error;
    EXPECT_EQ(gpio.field(0, "value"), 0x0050);
    EXPECT_EQ(gpio.console,
              "Warning: Vormak 'gpio_get': field 'valu' is not read by this command (it reads mask); check its "
              "spelling\n");
}

TEST_F(RadioCommands, FirmwareRefusalIsReportedInSlotZero) {
    // Replaces the model's handler with one that refuses each set, so the failure comes from the
    // firmware's answer and not from the transport.
    firmware->setVariableHandler(kVarXtalTrim, {.get = nullptr, .set = [](vdut::UwbFirmware&, std::span<const uint8_t>) {
                                                     return vdut::kStatusBadRequest;
                                                 }});
    const CallOutcome returned = vormak(1, {std::string("set_xtal_trim"), Fields{{"trim", 1}}});
    ASSERT_EQ(returned.rc, 0) << returned.error;
    // A refusal by the firmware reaches the script as status 3; without an output to hold it, the
    // same refusal becomes the error text below.
    EXPECT_EQ(returned.number(0), 3.0);
    const CallOutcome raised = vormak(0, {std::string("set_xtal_trim"), Fields{{"trim", 1}}});
    EXPECT_EQ(raised.error,
              "Vormak error: Failed to communicate to chip or bad command, check correct firmware loaded");
}

// Twenty names for twenty 32-bit words and one 16-bit word: the word between count_error_discard
// and count_rate53 has no field. The order matters, since the tests compare it with the
// structure's own field order.
const char* const kCounterFieldOrder[] = {
    "count_total",   "count_error_all",       "count_error_fcs",       "count_error_hcs",
    "count_error_discard", "count_rate53",    "count_rate80",          "count_rate106",
    "count_rate160", "count_rate200",         "count_rate320",         "count_rate400",
    "count_rate480", "fail_map",              "sum_snr",               "sum_lna_gain_index",
    "sum_band_1_gain_index", "sum_band_2_gain_index", "sum_band_3_gain_index", "pkt_len_bytes"};

// Word k carries 100 + k, except the words chosen to show signedness.
std::vector<uint8_t> counterAnswer() {
    std::vector<uint8_t> octets;
    for (uint32_t k = 0; k < 20; ++k) {
        uint32_t word = 100 + k;
        if (k == 0) word = 0x80000001u;  // unsigned above 2^31
        if (k == 14) word = 0xFFFFFFFFu; // fail_map
        if (k == 15) word = 0xFFFFFFFBu; // sum_snr: -5
        put32(octets, word);
    }
    // The packet length is a 16-bit word after the twenty 32-bit ones, making 82 octets in all.
    // With all bits set it must read as 65535, not -1.
    put16(octets, 0xFFFF);
    return octets;
}

TEST_F(RadioCommands, RxReadFieldOrderAndSignedness) {
    answerGets(kVarRxRead, counterAnswer());
    const CallOutcome outcome = vormak(2, {std::string("rx_read")});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.number(1), 0.0);
    EXPECT_EQ(outcome.fieldNames(0), std::vector<std::string>(std::begin(kCounterFieldOrder), std::end(kCounterFieldOrder)));

    // From count_rate53 on, the value is one higher than the field's position suggests, because of
    // the skipped word: count_rate53 is the sixth field but carries 106.
    const std::pair<const char*, double> expected[] = {
        {"count_total", 2147483649.0}, {"count_error_all", 101}, {"count_error_discard", 104},
        {"count_rate53", 106},  // word 5 is skipped
        {"count_rate480", 113}, {"fail_map", 4294967295.0}, {"sum_snr", -5},
        {"sum_lna_gain_index", 116}, {"sum_band_3_gain_index", 119}, {"pkt_len_bytes", 65535},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.field(0, name), value) << name;
}

TEST_F(RadioCommands, RxReadWithAShortAnswerLeavesTheFieldsEmpty) {
    std::vector<uint8_t> answer = counterAnswer();
    // Cuts off just the final 16-bit word, so even an answer that holds all the 32-bit counters
    // counts as too short.
    answer.resize(80);
    answerGets(kVarRxRead, answer);
    const std::string badLength = "Bad read length, check correct firmware version loaded";

    const CallOutcome returned = vormak(2, {std::string("rx_read")});
    ASSERT_EQ(returned.rc, 0) << returned.error;
    EXPECT_EQ(returned.number(1), 2.0);
    // The structure keeps its full set of names on failure, but no field holds a number, not even
    // those whose words did arrive.
    EXPECT_EQ(returned.fieldNames(0).size(), 20u);
    for (const char* name : kCounterFieldOrder) EXPECT_EQ(returned.field(0, name), std::nullopt) << name;

    // One output leaves room for the structure but not for the status in slot 1, so the bad length
    // is raised as an error.
    const CallOutcome raised = vormak(1, {std::string("rx_read")});
    EXPECT_NE(raised.rc, 0);
    EXPECT_EQ(raised.error, "Vormak error: " + badLength);
}

TEST_F(RadioCommands, GainBinsOfEachBand) {
    for (int band = 1; band <= 3; ++band) {
        SCOPED_TRACE(band);
        std::vector<uint8_t> answer;
        // Each value encodes its band and bin, so swapped bands or shifted bins show up. The last
        // bin also has its top bits set and must stay positive: for band 1 it is 4026531840 + 1018
        // = 4026532858.
        for (uint32_t k = 0; k < 19; ++k) put32(answer, band * 1000 + k + (k == 18 ? 0xF0000000u : 0));
        // Relies on the three bands' variable ids being consecutive.
        answerGets(static_cast<uint16_t>(kVarRxReadBand1 + band - 1), answer);
        const std::string command = "rx_read_band_" + std::to_string(band) + "_gain_index_bins";
        const CallOutcome outcome = vormak(2, {command});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        const std::vector<std::string> names = outcome.fieldNames(0);
        // Stops the test before names[k] could index past the end.
        ASSERT_EQ(names.size(), 19u);
        for (uint32_t k = 0; k < 19; ++k) {
            EXPECT_EQ(names[k], "rx_gain_index_bin_" + std::to_string(k));
            const double expected = band * 1000.0 + k + (k == 18 ? 4026531840.0 : 0);
            EXPECT_EQ(outcome.field(0, names[k].c_str()), expected);
        }
    }
}

TEST_F(RadioCommands, GpioGetMasksAllLinesUnlessTheScriptGivesAMask) {
    answerGets(kVarGpioLevels, {0x00, 0x00, 0x5A, 0xA5});  // levels 0xA55A
    const struct {
        std::vector<Value> arguments;
        // The mask expected back is the one applied, not the number the script gave: 65536 + 0x0F
        // returns as 0x000F, and 0xA55A masked with it gives 0x000A. A missing mask means all
        // lines, whereas an explicit 0 selects none.
        double mask;
        double value;
    } cases[] = {
        {{std::string("gpio_get")}, 0xFFFF, 0xA55A},
        {{std::string("gpio_get"), 7.0}, 0xFFFF, 0xA55A},                   // not a structure: ignored
        {{std::string("gpio_get"), Fields{{"value", 1}}}, 0xFFFF, 0xA55A},  // no mask field
        {{std::string("gpio_get"), Fields{{"mask", 0x00F0}}}, 0x00F0, 0x0050},
        {{std::string("gpio_get"), Fields{{"mask", 65536 + 0x0F}}}, 0x000F, 0x000A},
        {{std::string("gpio_get"), Fields{{"mask", 0}}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const CallOutcome outcome = vormak(2, c.arguments);
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.fieldNames(0), (std::vector<std::string>{"mask", "value"}));
        EXPECT_EQ(outcome.field(0, "mask"), c.mask);
        EXPECT_EQ(outcome.field(0, "value"), c.value);
    }
}

TEST_F(RadioCommands, PlainCommandsReportSuccessInSlotZero) {
    // disconnect stays last, because the commands before it need the fixture's connection.
    for (const char* command : {"init_radio", "deinit_radio", "cw_stop", "tx_start", "tx_stop", "rx_stop", "disconnect"}) {
        SCOPED_TRACE(command);
        // Accept every set, whatever state the firmware model keeps.
        for (uint16_t varId : {261, 262, 263, 265, 266, 268}) recordSets(varId);
        const CallOutcome outcome = vormak(1, {std::string(command)});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(0), 0.0);
    }
}

}  // namespace
}  // namespace orxvormak_test
