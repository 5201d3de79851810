// The radio test exports against the firmware model: what each command
// carries, how answers are decoded and checked, and how failures show.
#include <cstring>
#include <functional>
#include <string>

#include "radio_fixture.h"

namespace radio_test {
namespace {

// One export with its arguments bound, so that the failure tests can loop over them. isGet selects
// the status expected when a command fails: 2 for a get, 3 for a set.
struct ExportCall {
    const char* name;
    std::function<int()> call;
    bool isGet;
};

// Every export, called with valid records.
std::vector<ExportCall> everyExport() {
    // The records are static because the returned calls run after this function has ended, and
    // lambdas without captures can still name them. Their contents carry over from one call to the
    // next, which is harmless where only failures are examined.
    static vormak_cw_params cw{};
    static vormak_tx_params tx{};
    static vormak_rx_params rx{};
    static vormak_rx_counters counters{};
    static vormak_rx_gain_bins bins{};
    static vormak_gpio_assignment assignment{};
    static vormak_gpio_levels levels{};
    static vormak_xtal_trim trim{};
    static vormak_pcie_tx_level level{};
    static vormak_pcie_de_emphasis emphasis{};
    static uint8_t mibOctets[4] = {1, 2, 3, 4};
    static uint8_t mibBuffer[16];
    return {
        {"init_radio", [] { return vormak_init_radio(); }, false},
        {"deinit_radio", [] { return vormak_deinit_radio(); }, false},
        {"cw_start", [] { return vormak_cw_start(&cw); }, false},
        {"cw_stop", [] { return vormak_cw_stop(); }, false},
        {"tx_set_params", [] { return vormak_tx_set_params(&tx); }, false},
        {"tx_start", [] { return vormak_tx_start(); }, false},
        {"tx_stop", [] { return vormak_tx_stop(); }, false},
        {"rx_start", [] { return vormak_rx_start(&rx); }, false},
        {"rx_stop", [] { return vormak_rx_stop(); }, false},
        {"rx_read", [] { return vormak_rx_read(&counters); }, true},
        {"rx_read_band_1", [] { return vormak_rx_read_band_1(&bins); }, true},
        {"rx_read_band_2", [] { return vormak_rx_read_band_2(&bins); }, true},
        {"rx_read_band_3", [] { return vormak_rx_read_band_3(&bins); }, true},
        {"gpio_assign", [] { return vormak_gpio_assign(&assignment); }, false},
        {"gpio_set", [] { return vormak_gpio_set(&levels); }, false},
        {"gpio_get", [] { return vormak_gpio_get(&levels); }, true},
        {"set_xtal_trim", [] { return vormak_set_xtal_trim(&trim); }, false},
        {"set_pcie_tx_level", [] { return vormak_set_pcie_tx_level(&level); }, false},
        {"set_pcie_de_emphasis", [] { return vormak_set_pcie_de_emphasis(&emphasis); }, false},
        {"mib_set", [] { return vormak_mib_set(1000, mibOctets, 4); }, false},
        {"mib_get", [] {
             // Set anew for each call, since vormak_mib_get writes the answer's size back into it.
             uint16_t length = sizeof mibBuffer;
             return vormak_mib_get(1000, mibBuffer, &length);
         }, true},
    };
}

// What startOctets builds, written out here so that the test does not depend on the code it
// checks.
const Octets kStart = {1, 0, 0, 0, 0, 0, 0, 0};

// Compares the complete payload of each set command, padding included, and the variable id it was
// sent to.
TEST_F(ConnectedDut, SetExportsPackTheirRecordsLeastSignificantOctetFirst) {
    struct Case {
        const char* name;
        std::function<int()> call;
        uint16_t varId;
        Octets payload;
    };
    // The octets within a record differ from one another, so two swapped fields or two swapped
    // octets would show. For example band_num 0x0102 must leave as 2, 1 and carrier_num 0x0708 as
    // 8, 7.
    const vormak_cw_params cw{0x0102, 0x0304, 0x0506, 0x0708};
    const vormak_tx_params tx{0x1101, 0x1202, 0x1303, 0x1404, 0x1505, 0x1606, 0x1707, 0x1808, 0x1909, 0x1A0A};
    const vormak_rx_params rx{0x2101, 0x2202, 0x2303, 0x2404, 0x2505};
    const vormak_gpio_assignment assignment{0x0102};
    // The value has bits outside the mask on purpose: it is sent whole, as 0x5A, 0xA5, and not
    // reduced to the mask's 0x0050.
    const vormak_gpio_levels levels{0x00F0, 0xA55A};
    const vormak_xtal_trim trim{0x8001};
    const vormak_pcie_tx_level level{0x0033};
    const vormak_pcie_de_emphasis emphasis{0xFFFF};
    const uint8_t mibOctets[] = {9, 8, 7};
    const Case cases[] = {
        {"init_radio", [] { return vormak_init_radio(); }, 262, kStart},
        {"deinit_radio", [] { return vormak_deinit_radio(); }, 263, kStart},
        {"cw_start", [&] { return vormak_cw_start(&cw); }, 260, {2, 1, 4, 3, 6, 5, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cw_stop", [] { return vormak_cw_stop(); }, 261, kStart},
        {"tx_set_params", [&] { return vormak_tx_set_params(&tx); }, 264,
         {1, 0x11, 2, 0x12, 3, 0x13, 4, 0x14, 5, 0x15, 6, 0x16, 7, 0x17, 8, 0x18, 9, 0x19, 0x0A, 0x1A}},
        {"tx_start", [] { return vormak_tx_start(); }, 265, kStart},
        {"tx_stop", [] { return vormak_tx_stop(); }, 266, kStart},
        {"rx_start", [&] { return vormak_rx_start(&rx); }, 267, {1, 0x21, 2, 0x22, 3, 0x23, 4, 0x24, 5, 0x25}},
        {"rx_stop", [] { return vormak_rx_stop(); }, 268, kStart},
        {"gpio_assign", [&] { return vormak_gpio_assign(&assignment); }, 211, {2, 1, 0, 0, 0, 0, 0, 0}},
        {"gpio_set", [&] { return vormak_gpio_set(&levels); }, 212, {0xF0, 0, 0x5A, 0xA5, 0, 0, 0, 0}},
        {"set_xtal_trim", [&] { return vormak_set_xtal_trim(&trim); }, 214, {1, 0x80, 0, 0, 0, 0, 0, 0}},
        {"set_pcie_tx_level", [&] { return vormak_set_pcie_tx_level(&level); }, 285, {0x33, 0, 0, 0, 0, 0, 0, 0}},
        {"set_pcie_de_emphasis", [&] { return vormak_set_pcie_de_emphasis(&emphasis); }, 286,
         {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"mib_set", [&] { return vormak_mib_set(1234, mibOctets, 3); }, 1234, {9, 8, 7}},
        {"mib_set of the highest id", [&] { return vormak_mib_set(0xFFFF, mibOctets, 2); }, 0xFFFF, {9, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted for each case, because lastVariable and lastPayload would otherwise still
        // describe the previous case's exchange if a call sent nothing. A difference of exactly 1
        // also rules out a repeated command.
        const uint64_t before = firmware->exchangesServed();
        c.call();
        EXPECT_EQ(firmware->exchangesServed(), before + 1);
        EXPECT_EQ(lastVariable(), c.varId);
        EXPECT_EQ(lastPayload(), c.payload);
    }
}

// An id or length that a 16-bit field cannot carry is refused, not sent cut
// to another variable or another length.
TEST_F(ConnectedDut, MibSetRefusesIdsAndLengthsBeyondSixteenBits) {
    // Several rows would look valid once cut to 16 bits: length 65540 would become 4, length
    // -65524 would become 12, and id 214 + 65536 would become 214, the crystal trim. The check
    // therefore has to be made on the full int, before the conversion.
    const uint8_t octets[4] = {1, 2, 3, 4};
    const struct {
        int varId;
        int length;
        const char* text;
    } cases[] = {
        {1000, 65540, "vormak_mib_set: length 65540 is outside 0..65535; nothing sent"},
        {1000, 65536, "vormak_mib_set: length 65536 is outside 0..65535; nothing sent"},
        {1000, -65524, "vormak_mib_set: length -65524 is outside 0..65535; nothing sent"},
        {1000, -1, "vormak_mib_set: length -1 is outside 0..65535; nothing sent"},
        {214 + 65536, 4, "vormak_mib_set: variable id 65750 is outside 0..65535; nothing sent"},
        {-1, 4, "vormak_mib_set: variable id -1 is outside 0..65535; nothing sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Status 1 is shared with a missing connection, so the text is what tells the caller that
        // the arguments were refused.
        EXPECT_EQ(vormak_mib_set(c.varId, octets, c.length), 1);
        EXPECT_STREQ(vormak_get_last_error(), c.text);
    }
    // The connection is up throughout, so a count of 0 shows that the refusals came before
    // anything was sent.
    EXPECT_EQ(firmware->exchangesServed(), 0u);
}

// Gives each word of the answer its own value, so that a counter filled from a neighbouring word
// is noticed.
TEST_F(ConnectedDut, RxReadDecodesEveryCounterInOrder) {
    // Word k of the answer is k + 1 in its low octet and 0xA0 + k in its top
    // octet; a few words carry the values that show signedness.
    Octets answer;
    // Adds word k with its least significant octet first. Twenty rounds give 80 octets.
    for (uint8_t k = 0; k < 20; ++k) answer.insert(answer.end(), {static_cast<uint8_t>(k + 1), 0, 0, static_cast<uint8_t>(0x0A + k)});
    // The 16-bit packet length completes the answer at 82 octets; CD, AB reads as 0xABCD.
    answer.insert(answer.end(), {0xCD, 0xAB});
    const Octets firstWord = {0x01, 0x02, 0x03, 0x04};
    // Word 0 gets four different octets, so that its full octet order is tested: 01 02 03 04 must
    // give 0x04030201.
    std::copy(firstWord.begin(), firstWord.end(), answer.begin());
    const Octets minusTwo = {0xFE, 0xFF, 0xFF, 0xFF};
    // Octet 60 is the start of word 15, sum_snr, where FE FF FF FF must come out as -2.
    std::copy(minusTwo.begin(), minusTwo.end(), answer.begin() + 60);
    const Octets topBit = {0x00, 0x00, 0x00, 0x80};
    // Octet 56 is the start of word 14, fail_map. Only its top bit is set, which would turn
    // negative if the field were signed.
    std::copy(topBit.begin(), topBit.end(), answer.begin() + 56);
    answerWith(269, answer);

    vormak_rx_counters c{};
    ASSERT_EQ(vormak_rx_read(&c), 0);
    // Rebuilds the number the loop above stored for word k: word(6) is 0x10 in the top octet and 7
    // in the low one, 0x10000007.
    auto word = [](uint32_t k) { return (uint32_t{0x0A} + k) << 24 | (k + 1); };
    EXPECT_EQ(c.count_total, 0x04030201u);
    EXPECT_EQ(c.count_error_all, word(1));
    EXPECT_EQ(c.count_error_fcs, word(2));
    EXPECT_EQ(c.count_error_hcs, word(3));
    EXPECT_EQ(c.count_error_discard, word(4));
    EXPECT_EQ(c.word5, word(5));
    EXPECT_EQ(c.count_rate53, word(6));
    EXPECT_EQ(c.count_rate80, word(7));
    EXPECT_EQ(c.count_rate106, word(8));
    EXPECT_EQ(c.count_rate160, word(9));
    EXPECT_EQ(c.count_rate200, word(10));
    EXPECT_EQ(c.count_rate320, word(11));
    EXPECT_EQ(c.count_rate400, word(12));
    EXPECT_EQ(c.count_rate480, word(13));
    EXPECT_EQ(c.fail_map, 0x80000000u) << "unsigned above 2^31";
    EXPECT_EQ(c.sum_snr, -2) << "signed";
    EXPECT_EQ(c.sum_lna_gain_index, word(16));
    EXPECT_EQ(c.sum_band_1_gain_index, word(17));
    EXPECT_EQ(c.sum_band_2_gain_index, word(18));
    EXPECT_EQ(c.sum_band_3_gain_index, word(19));
    EXPECT_EQ(c.pkt_len_bytes, 0xABCD);
}

// Checks that each band export asks for its own variable and that the bins keep their order.
TEST_F(ConnectedDut, GainBinReadsDecodeNineteenWordsFromTheirBandsVariable) {
    const std::function<int(vormak_rx_gain_bins*)> reads[] = {vormak_rx_read_band_1, vormak_rx_read_band_2,
                                                               vormak_rx_read_band_3};
    for (int band = 1; band <= 3; ++band) {
        SCOPED_TRACE(band);
        Octets answer;
        // Each word names its bin in the low octet and its band in the next: bin 5 of band 2 is
        // 0xF0000205. A value from the wrong bin or band therefore cannot match. The top octet
        // 0xF0 shows that the bins are unsigned.
        for (uint8_t k = 0; k < 19; ++k) answer.insert(answer.end(), {k, static_cast<uint8_t>(band), 0, 0xF0});
        // Gives ids 287, 288 and 289 for bands 1 to 3.
        answerWith(static_cast<uint16_t>(286 + band), answer);
        vormak_rx_gain_bins bins{};
        ASSERT_EQ(reads[band - 1](&bins), 0);
        EXPECT_EQ(lastVariable(), 286 + band);
        for (uint32_t k = 0; k < 19; ++k) EXPECT_EQ(bins.rx_gain_index_bin[k], 0xF0000000u | uint32_t(band) << 8 | k);
    }
}

// The mask is applied on the caller's side, after the answer has arrived.
TEST_F(ConnectedDut, GpioGetReturnsTheLevelsUnderTheCallersMask) {
    // The first two octets, 0xFFFF, must be ignored, as the record keeps the caller's mask. The
    // level word is 34 12, thus 0x1234, and under mask 0x00FF it becomes 0x0034.
    answerWith(212, {0xFF, 0xFF, 0x34, 0x12});
    // The old value 0xEEEE must be replaced entirely, not merged with the new levels.
    vormak_gpio_levels levels{0x00FF, 0xEEEE};
    ASSERT_EQ(vormak_gpio_get(&levels), 0);
    EXPECT_EQ(levels.mask, 0x00FF);
    EXPECT_EQ(levels.value, 0x0034);
    // A get carries no payload, so the firmware is not told the mask.
    EXPECT_TRUE(lastPayload().empty());
}

TEST_F(ConnectedDut, MibValuesTravelWholeAndOnlyIntoRoomEnoughForThem) {
    const uint8_t value[] = {0x10, 0x20, 0x30};
    ASSERT_EQ(vormak_mib_set(2000, value, 3), 0);
    EXPECT_EQ(firmware->mibValue(2000), Octets({0x10, 0x20, 0x30}));

    uint8_t buffer[8];
    // A marker value makes it visible which octets a read has written.
    std::memset(buffer, 0xEE, sizeof buffer);
    // Exactly the answer's size, the smallest room that is accepted.
    uint16_t length = 3;
    // The get keeps the low 16 bits of the id, so 0x10000 + 2000 reads variable 2000. The set
    // differs: it refuses such an id.
    ASSERT_EQ(vormak_mib_get(0x10000 + 2000, buffer, &length), 0);
    EXPECT_EQ(length, 3);
    // The fourth octet is still the marker, so the copy stopped at the answer's end.
    EXPECT_EQ(Octets(buffer, buffer + 4), Octets({0x10, 0x20, 0x30, 0xEE}));

    // More octets than the room: nothing written, the length needed and the
    // sizes in the text; a retry with that length succeeds.
    const struct {
        // The second value has 300 octets, so that the size reported back does not fit into a
        // single octet.
        Octets value;
        uint16_t room;
        const char* text;
    } tooSmall[] = {
        {{0x10, 0x20, 0x30}, 2, "the answer of 3 octets does not fit the buffer of 2 octets"},
        {Octets(300, 0x5A), 8, "the answer of 300 octets does not fit the buffer of 8 octets"},
    };
    for (const auto& c : tooSmall) {
        SCOPED_TRACE(c.text);
        firmware->setMibValue(2002, c.value);
        // One octet more than the room announced to the call, all markers: a partial copy and a
        // write past the room would both show.
        std::vector<uint8_t> room(c.room + 1, 0xEE);
        length = c.room;
        // A too small buffer keeps the status 2 of a bad read length; only the text and the length
        // returned differ from that failure.
        EXPECT_EQ(vormak_mib_get(2002, room.data(), &length), 2);
        EXPECT_STREQ(vormak_get_last_error(), c.text);
        EXPECT_EQ(length, c.value.size());
        EXPECT_EQ(room, std::vector<uint8_t>(c.room + 1, 0xEE));
        // Follows what a caller would do: size the buffer by the length just returned, then ask
        // again with the same variable.
        room.assign(length, 0);
        ASSERT_EQ(vormak_mib_get(2002, room.data(), &length), 0);
        EXPECT_EQ(room, c.value);
    }

    // An empty value: status 0, length 0, buffer untouched.
    std::memset(buffer, 0xEE, sizeof buffer);
    // An empty answer is a success. It must not be confused with one that did not fit, although
    // the decoder's needed() is 0 in both the empty and the fitting case.
    firmware->setMibValue(2001, {});
    length = sizeof buffer;
    EXPECT_EQ(vormak_mib_get(2001, buffer, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0xEE);
}

// The firmware answers with status 0 here, so the failures come from the decoders' length checks
// alone.
TEST_F(ConnectedDut, AnswersOfTheWrongLengthLeaveTheRecordUntouched) {
    struct Case {
        const char* name;
        uint16_t varId;
        size_t answerOctets;
        std::function<int(void* record)> call;
        size_t recordSize;
    };
    // These wrappers take void* so that one table can hold reads of different record types.
    auto rxRead = [](void* r) { return vormak_rx_read(static_cast<vormak_rx_counters*>(r)); };
    auto band2 = [](void* r) { return vormak_rx_read_band_2(static_cast<vormak_rx_gain_bins*>(r)); };
    auto gpioGet = [](void* r) { return vormak_gpio_get(static_cast<vormak_gpio_levels*>(r)); };
    // The lengths lie around the accepted ones. Counters need 82 octets, so 80 has all the words
    // but no packet length and 83 is one too many. Nineteen bins need 76, so 75 falls short and 82
    // is too long. GPIO levels only have a minimum of 4, so no longer answer is listed.
    const Case cases[] = {
        {"counters, 80 octets", 269, 80, rxRead, sizeof(vormak_rx_counters)},
        {"counters, 83 octets", 269, 83, rxRead, sizeof(vormak_rx_counters)},
        {"counters, empty", 269, 0, rxRead, sizeof(vormak_rx_counters)},
        {"bins, 75 octets", 288, 75, band2, sizeof(vormak_rx_gain_bins)},
        {"bins, 82 octets", 288, 82, band2, sizeof(vormak_rx_gain_bins)},
        {"gpio, 3 octets", 212, 3, gpioGet, sizeof(vormak_gpio_levels)},
        {"gpio, empty", 212, 0, gpioGet, sizeof(vormak_gpio_levels)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.varId, Octets(c.answerOctets, 0x11));
        // A plain octet buffer stands in for the record, so the comparison afterwards covers each
        // octet of it and not just selected fields.
        std::vector<uint8_t> record(c.recordSize, 0xEE);
        // Clears the text of the previous case, which would be the same one and could hide a call
        // that set none.
        vormak::setLastError("");
        EXPECT_EQ(c.call(record.data()), 2);
        EXPECT_STREQ(vormak_get_last_error(), kMsgBadReadLength);
        EXPECT_EQ(record, std::vector<uint8_t>(c.recordSize, 0xEE));
    }
}

// Three different causes must look alike to the caller: the same text, with the status depending
// only on whether the command was a get or a set.
TEST_F(ConnectedDut, CommandFailuresGiveOneTextAndTheirKindsStatus) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"firmware refuses", [this] {
             vdut::UwbFirmwareFaults faults;
             faults.forcedStatus = 1;
             firmware->setFaults(faults);
         }},
        {"wrong variable id", [this] {
             vdut::UwbFirmwareFaults faults;
             faults.wrongVariableId = true;
             firmware->setFaults(faults);
         }},
        {"channel never set up", [] { vormak::library().connection->close(); }},
    };
    // Runs every export under each breakage, with the text cleared first so that the one compared
    // belongs to that call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        for (const ExportCall& e : everyExport()) {
            SCOPED_TRACE(e.name);
            vormak::setLastError("");
            // The last case closes the channel but keeps the connection object, so even there the
            // status is 2 or 3 and not the 1 of a missing connection.
            EXPECT_EQ(e.call(), e.isGet ? 2 : 3);
            EXPECT_STREQ(vormak_get_last_error(), vormak::kMsgCommandFailed);
        }
        // Faults stay in force until cleared, and the last case leaves the channel closed. Both
        // are put right after each case, or a later failure would have the wrong cause.
        firmware->clearFaults();
        ASSERT_EQ(vormak::library().connection->openFromSlut(), vormak::kZqcmdOk);
    }

    // A failed read keeps the record as it was.
    vdut::UwbFirmwareFaults faults;
    faults.forcedStatus = 4;
    firmware->setFaults(faults);
    vormak_rx_counters counters;
    // With each octet set to 0xEE, an untouched count_total reads as 0xEEEEEEEE.
    std::memset(&counters, 0xEE, sizeof counters);
    EXPECT_EQ(vormak_rx_read(&counters), 2);
    EXPECT_EQ(counters.count_total, 0xEEEEEEEEu);
}

// Unlike a closed channel, a missing connection gives status 1 for gets and sets alike.
TEST_F(ConnectedDut, WithoutAConnectionEveryExportFailsWithAFreshText) {
    vormak_disconnect();
    for (const ExportCall& e : everyExport()) {
        SCOPED_TRACE(e.name);
        // A text left from an earlier failure must be replaced, since callers read it right after
        // a failed call.
        vormak::setLastError("stale text");
        EXPECT_EQ(e.call(), 1);
        // Only init_radio has its own text. The name is made a std::string because comparing two
        // char pointers would compare addresses, not letters.
        EXPECT_STREQ(vormak_get_last_error(), std::string(e.name) == "init_radio"
                                                  ? "Unable to connect, object NULL pointer"
                                                  : vormak::kMsgObjectNull);
    }
    EXPECT_EQ(firmware->exchangesServed(), 0u);
}

// The connection is up, so status 1 comes from the check of the arguments. The text is the same as
// for a missing connection.
TEST_F(ConnectedDut, AMissingRecordFailsBeforeAnyCommand) {
    const std::pair<const char*, std::function<int()>> cases[] = {
        {"cw_start", [] { return vormak_cw_start(nullptr); }},
        {"tx_set_params", [] { return vormak_tx_set_params(nullptr); }},
        {"rx_start", [] { return vormak_rx_start(nullptr); }},
        {"rx_read", [] { return vormak_rx_read(nullptr); }},
        {"rx_read_band_1", [] { return vormak_rx_read_band_1(nullptr); }},
        {"gpio_assign", [] { return vormak_gpio_assign(nullptr); }},
        {"gpio_set", [] { return vormak_gpio_set(nullptr); }},
        {"gpio_get", [] { return vormak_gpio_get(nullptr); }},
        {"set_xtal_trim", [] { return vormak_set_xtal_trim(nullptr); }},
        {"set_pcie_tx_level", [] { return vormak_set_pcie_tx_level(nullptr); }},
        {"set_pcie_de_emphasis", [] { return vormak_set_pcie_de_emphasis(nullptr); }},
        {"mib_set with octets missing", [] { return vormak_mib_set(1000, nullptr, 2); }},
        {"mib_get without length", [] { return vormak_mib_get(1000, nullptr, nullptr); }},
        {"mib_get without buffer", [] {
             // A null buffer is refused because the room is not 0; vormak_mib_get accepts a null
             // buffer together with a length of 0.
             uint16_t length = 4;
             return vormak_mib_get(1000, nullptr, &length);
         }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        vormak::setLastError("stale text");
        EXPECT_EQ(call(), 1);
        EXPECT_STREQ(vormak_get_last_error(), vormak::kMsgObjectNull);
    }
    // No call may reach the firmware, not even one whose other arguments are valid.
    EXPECT_EQ(firmware->exchangesServed(), 0u);
}

}  // namespace
}  // namespace radio_test
