// Radio, GPIO and debug commands: records filled from a parameter
// structure, plain start/stop commands, and reading commands that return a
// structure.
#include <algorithm>
#include <cstdint>

#include "brisel.h"
#include "handlers.h"
#include "testfront/arguments.h"
#include "testfront/records.h"

namespace orxbrisel {
namespace {

using testfront::Call;
using testfront::member;
using testfront::Member;
using testfront::memberUpTo;
using testfront::ResultField;
using testfront::resultField;
using testfront::runReadingCommand;
using testfront::runStructureCommand;

constexpr Member<brisel_xtal_trim> kXtalTrim[] = {member<&brisel_xtal_trim::trim>("trim")};

constexpr Member<brisel_cw_params> kCwParams[] = {
    member<&brisel_cw_params::iface>("iface"),         member<&brisel_cw_params::channel>("channel"),
    member<&brisel_cw_params::sfactor>("sfactor"),     member<&brisel_cw_params::freq>("freq"),
    member<&brisel_cw_params::type>("type"),           member<&brisel_cw_params::amplitude>("amplitude"),
    member<&brisel_cw_params::freq1>("freq1"),         member<&brisel_cw_params::freq2>("freq2"),
    member<&brisel_cw_params::phase>("phase"),
};

constexpr Member<brisel_fem_txrx_en> kFemTxRxEn[] = {
    member<&brisel_fem_txrx_en::wl_tx_en_2g5>("wl_tx_en_2g5"),
    member<&brisel_fem_txrx_en::wl_rx_en_2g5>("wl_rx_en_2g5"),
    member<&brisel_fem_txrx_en::wl_tx_en_5g>("wl_tx_en_5g"),
    member<&brisel_fem_txrx_en::wl_rx_en_5g>("wl_rx_en_5g"),
};

constexpr Member<brisel_deep_sleep_coex> kDeepSleepCoex[] = {
    member<&brisel_deep_sleep_coex::deep_sleep_on>("deep_sleep_on")};

constexpr Member<brisel_deep_sleep_params> kDeepSleep[] = {
    member<&brisel_deep_sleep_params::enter_deep_sleep>("enter_deep_sleep")};

constexpr Member<brisel_tx_persist_data> kTxPersistData[] = {
    member<&brisel_tx_persist_data::num_frames_to_send>("num_frames_to_send")};

constexpr Member<brisel_tx_params> kTxParams[] = {
    member<&brisel_tx_params::iface>("iface"),
    member<&brisel_tx_params::channel>("channel"),
    member<&brisel_tx_params::sfactor>("sfactor"),
    member<&brisel_tx_params::freq>("freq"),
    member<&brisel_tx_params::rate>("rate"),
    member<&brisel_tx_params::power>("power"),
    member<&brisel_tx_params::length>("length"),
    member<&brisel_tx_params::dest_addr>("dest_addr"),
    member<&brisel_tx_params::flags>("flags"),
    member<&brisel_tx_params::data_param>("data_param"),
    member<&brisel_tx_params::interval>("interval"),
    member<&brisel_tx_params::ana_thresh>("ana_thresh"),
    member<&brisel_tx_params::dig_thresh>("dig_thresh"),
    member<&brisel_tx_params::src_addr>("src_addr"),
    member<&brisel_tx_params::bssid>("bssid"),
    memberUpTo<&brisel_tx_params::custom_data>("custom_data"),
};

constexpr Member<brisel_rx_params> kRxParams[] = {
    member<&brisel_rx_params::iface>("iface"), member<&brisel_rx_params::channel>("channel"),
    member<&brisel_rx_params::sfactor>("sfactor"), member<&brisel_rx_params::freq>("freq"),
    member<&brisel_rx_params::flags>("flags"), member<&brisel_rx_params::mac_addr>("mac_addr"),
};

constexpr Member<brisel_gpio_assignment> kGpioAssignment[] = {member<&brisel_gpio_assignment::usage>("usage")};

constexpr Member<brisel_gpio_set_levels> kGpioSetLevels[] = {
    member<&brisel_gpio_set_levels::mask>("mask"),
    member<&brisel_gpio_set_levels::value>("value"),
    member<&brisel_gpio_set_levels::toggle>("toggle"),
};

constexpr Member<brisel_debug_request> kDebugParams[] = {
    member<&brisel_debug_request::param0>("param0"),   member<&brisel_debug_request::param1>("param1"),
    member<&brisel_debug_request::param2>("param2"),   member<&brisel_debug_request::param3>("param3"),
    member<&brisel_debug_request::uparam0>("uparam0"), member<&brisel_debug_request::uparam1>("uparam1"),
    member<&brisel_debug_request::uparam2>("uparam2"), member<&brisel_debug_request::uparam3>("uparam3"),
};

constexpr ResultField<brisel_tx_counters> kTxCounterFields[] = {
    resultField<&brisel_tx_counters::flags>("flags"),
    resultField<&brisel_tx_counters::ctr_frames_left_to_send>("ctr_frames_left_to_send"),
};

using Rx = brisel_rx_counters;
constexpr ResultField<Rx> kRxCounterFields[] = {
    resultField<&Rx::ctr_total>("ctr_total"),
    resultField<&Rx::ctr_no_error>("ctr_no_error"),
    resultField<&Rx::ctr_crc_error>("ctr_crc_error"),
    resultField<&Rx::ctr_bad_signal>("ctr_bad_signal"),
    resultField<&Rx::freq_offset_cur>("freq_offset_cur"),
    resultField<&Rx::freq_offset_avg>("freq_offset_avg"),
    resultField<&Rx::rssi_cur>("rssi_cur"),
    resultField<&Rx::rssi_avg>("rssi_avg"),
    resultField<&Rx::snr_cur>("snr_cur"),
    resultField<&Rx::snr_avg>("snr_avg"),
    resultField<&Rx::interval>("interval"),
    resultField<&Rx::ctr_rate1>("ctr_rate1"),
    resultField<&Rx::ctr_rate2>("ctr_rate2"),
    resultField<&Rx::ctr_rate5>("ctr_rate5"),
    resultField<&Rx::ctr_rate11>("ctr_rate11"),
    resultField<&Rx::ctr_rate6>("ctr_rate6"),
    resultField<&Rx::ctr_rate9>("ctr_rate9"),
    resultField<&Rx::ctr_rate12>("ctr_rate12"),
    resultField<&Rx::ctr_rate18>("ctr_rate18"),
    resultField<&Rx::ctr_rate24>("ctr_rate24"),
    resultField<&Rx::ctr_rate36>("ctr_rate36"),
    resultField<&Rx::ctr_rate48>("ctr_rate48"),
    resultField<&Rx::ctr_rate54>("ctr_rate54"),
    resultField<&Rx::ctr_rate11n_6m5bps>("ctr_rate11n_6m5bps"),
    resultField<&Rx::ctr_rate11n_13mbps>("ctr_rate11n_13mbps"),
    resultField<&Rx::ctr_rate11n_19m5bps>("ctr_rate11n_19m5bps"),
    resultField<&Rx::ctr_rate11n_26mbps>("ctr_rate11n_26mbps"),
    resultField<&Rx::ctr_rate11n_39mbps>("ctr_rate11n_39mbps"),
    resultField<&Rx::ctr_rate11n_52mbps>("ctr_rate11n_52mbps"),
    resultField<&Rx::ctr_rate11n_58m5bps>("ctr_rate11n_58m5bps"),
    resultField<&Rx::ctr_rate11n_65mbps>("ctr_rate11n_65mbps"),
    resultField<&Rx::ctr_rate11nsg_7m2bps>("ctr_rate11nsg_7m2bps"),
    resultField<&Rx::ctr_rate11nsg_14m4bps>("ctr_rate11nsg_14m4bps"),
    resultField<&Rx::ctr_rate11nsg_21m7bps>("ctr_rate11nsg_21m7bps"),
    resultField<&Rx::ctr_rate11nsg_28m9bps>("ctr_rate11nsg_28m9bps"),
    resultField<&Rx::ctr_rate11nsg_43m3bps>("ctr_rate11nsg_43m3bps"),
    resultField<&Rx::ctr_rate11nsg_57m8bps>("ctr_rate11nsg_57m8bps"),
    resultField<&Rx::ctr_rate11nsg_65mbps>("ctr_rate11nsg_65mbps"),
    resultField<&Rx::ctr_rate11nsg_72m2bps>("ctr_rate11nsg_72m2bps"),
};

constexpr ResultField<brisel_gpio_levels> kGpioLevelFields[] = {
    resultField<&brisel_gpio_levels::mask>("mask"),
    resultField<&brisel_gpio_levels::value>("value"),
};

constexpr ResultField<brisel_debug_reply> kDebugReplyFields[] = {
    resultField<&brisel_debug_reply::uval0>("uval0"), resultField<&brisel_debug_reply::uval1>("uval1"),
    resultField<&brisel_debug_reply::uval2>("uval2"), resultField<&brisel_debug_reply::uval3>("uval3"),
    resultField<&brisel_debug_reply::val0>("val0"),   resultField<&brisel_debug_reply::val1>("val1"),
    resultField<&brisel_debug_reply::val2>("val2"),   resultField<&brisel_debug_reply::val3>("val3"),
};

}  // namespace

void cwStop(Call& call) { call.reportStatus(brisel_cw_stop(nullptr), 0); }
void txStart(Call& call) { call.reportStatus(brisel_tx_start(nullptr), 0); }
void txStop(Call& call) { call.reportStatus(brisel_tx_stop(nullptr), 0); }
void rxStop(Call& call) { call.reportStatus(brisel_rx_stop(nullptr), 0); }

void setXtalTrim(Call& call) { runStructureCommand(call, "set_xtal_trim", kXtalTrim, brisel_set_xtal_trim); }
void cwStart(Call& call) { runStructureCommand(call, "cw_start", kCwParams, brisel_cw_start); }
void setFemTxRxEn(Call& call) { runStructureCommand(call, "set_fem_txrx_en", kFemTxRxEn, brisel_set_fem_txrx_en); }
void setDeepSleepCoex(Call& call) {
    runStructureCommand(call, "set_deep_sleep_coex", kDeepSleepCoex, brisel_set_deep_sleep_coex);
}
void deepSleep(Call& call) { runStructureCommand(call, "deep_sleep", kDeepSleep, brisel_deep_sleep); }
void txSetPersistData(Call& call) {
    runStructureCommand(call, "tx_set_persist_data", kTxPersistData, brisel_tx_set_persist_data);
}
void txSetParams(Call& call) { runStructureCommand(call, "tx_set_params", kTxParams, brisel_tx_set_params); }
void rxStart(Call& call) { runStructureCommand(call, "rx_start", kRxParams, brisel_rx_start); }
void gpioAssign(Call& call) { runStructureCommand(call, "gpio_assign", kGpioAssignment, brisel_gpio_assign); }
void gpioSet(Call& call) { runStructureCommand(call, "gpio_set", kGpioSetLevels, brisel_gpio_set); }

void txRead(Call& call) {
    brisel_tx_counters counters{};
    runReadingCommand(call, kTxCounterFields, counters, brisel_tx_read);
}

void rxRead(Call& call) {
    brisel_rx_counters counters{};
    runReadingCommand(call, kRxCounterFields, counters, brisel_rx_read);
}

// The record starts cleared; a structure argument with field mask chooses
// the lines to read (the library reads all for mask 0).
void gpioGet(Call& call) {
    brisel_gpio_levels levels{};
    levels.mask = testfront::optionalFieldWord(call, 2, "mask").value_or(0);
    runReadingCommand(call, kGpioLevelFields, levels, brisel_gpio_get);
}

// debug_cmd(command [, parameters]): the reply's values and a row of at
// most BRISEL_DEBUG_REPLY_WORDS buffer words, whatever count it claims.
void debugCmd(Call& call) {
    static constexpr const char* kFields[] = {"uval0", "uval1", "uval2", "uval3", "val0",
                                              "val1",  "val2",  "val3",  "buf"};
    ovaArray* result = testfront::createResultStructure(call, kFields);
    const ovaArray* command = call.argument(2);
    if (command == nullptr || !ovaIsNumeric(command) || ovaIsEmpty(command)) {
        call.raise("Brisel 'debug_cmd': numeric parameter required");
    }
    brisel_debug_request request{};
    request.command = static_cast<std::uint16_t>(testfront::lowBits(ovaGetScalar(command), 16));
    if (const ovaArray* parameters = call.argument(3)) {
        if (!ovaIsStruct(parameters)) call.raise("Brisel 'debug_cmd': if present, the second parameter must be a structure");
        testfront::fillRecord(call, "debug_cmd", parameters, kDebugParams, request);
    }

    brisel_debug_reply reply{};
    const int status = brisel_debug_cmd(&request, &reply);
    call.reportStatus(status, 1);
    if (status != BRISEL_OK) return;
    for (const ResultField<brisel_debug_reply>& field : kDebugReplyFields) {
        testfront::setNumberField(result, field.name, field.read(reply));
    }
    const std::size_t count = std::min<std::size_t>(reply.count, BRISEL_DEBUG_REPLY_WORDS);
    ovaArray* buffer = ovaCreateDoubleMatrix(1, count, 0);
    if (double* values = ovaGetPr(buffer)) std::copy_n(reply.buf, count, values);
    ovaSetField(result, 0, "buf", buffer);
}

}  // namespace orxbrisel
