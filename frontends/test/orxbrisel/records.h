// The record descriptions of the orxbrisel commands: the structure fields
// each command reads into its library record, and the fields of the
// structures it returns.  The handlers parse with them and the command
// table's help lists them, so the two cannot disagree.
#pragma once

#include "brisel.h"
#include "kit/records.h"

namespace orxbrisel::records {

using kit::member;
using kit::Member;
using kit::memberUpTo;
using kit::ResultField;
using kit::resultField;

// set_value: vid with val0..val2, or buf alone.
inline constexpr Member<brisel_config_value> kConfigValue[] = {
    member<&brisel_config_value::vid>("vid"),
    member<&brisel_config_value::val0>("val0"),
    member<&brisel_config_value::val1>("val1"),
    member<&brisel_config_value::val2>("val2"),
};
inline constexpr Member<brisel_config_value> kConfigBuffer[] = {memberUpTo<&brisel_config_value::buf>("buf")};
// Every field set_value reads, whichever form the structure takes.
inline constexpr auto kConfigNames =
    kit::joined(kit::fieldNames(kConfigValue), kit::fieldNames(kConfigBuffer));

// An array even for one field, because the shared parsing and help templates work on arrays of
// Member.
inline constexpr Member<brisel_xtal_trim> kXtalTrim[] = {member<&brisel_xtal_trim::trim>("trim")};

// Each entry ties a script field name to a record member. The string is what scripts must write,
// so renaming it breaks them even when the member stays the same. The order is the order in which
// help lists the fields.
inline constexpr Member<brisel_cw_params> kCwParams[] = {
    member<&brisel_cw_params::iface>("iface"),         member<&brisel_cw_params::channel>("channel"),
    member<&brisel_cw_params::sfactor>("sfactor"),     member<&brisel_cw_params::freq>("freq"),
    member<&brisel_cw_params::type>("type"),           member<&brisel_cw_params::amplitude>("amplitude"),
    member<&brisel_cw_params::freq1>("freq1"),         member<&brisel_cw_params::freq2>("freq2"),
    member<&brisel_cw_params::phase>("phase"),
};

// One enable per direction and band. The four are separate fields, so a script that means to
// change one should state the others too: the record is filled afresh on each call.
inline constexpr Member<brisel_fem_txrx_en> kFemTxRxEn[] = {
    member<&brisel_fem_txrx_en::wl_tx_en_2g5>("wl_tx_en_2g5"),
    member<&brisel_fem_txrx_en::wl_rx_en_2g5>("wl_rx_en_2g5"),
    member<&brisel_fem_txrx_en::wl_tx_en_5g>("wl_tx_en_5g"),
    member<&brisel_fem_txrx_en::wl_rx_en_5g>("wl_rx_en_5g"),
};

// Read by an unlisted command, as is kDeepSleep below; each has its own record type and library
// call.
inline constexpr Member<brisel_deep_sleep_coex> kDeepSleepCoex[] = {
    member<&brisel_deep_sleep_coex::deep_sleep_on>("deep_sleep_on")};

inline constexpr Member<brisel_deep_sleep_params> kDeepSleep[] = {
    member<&brisel_deep_sleep_params::enter_deep_sleep>("enter_deep_sleep")};

// A separate record from brisel_tx_params, sent by its own command, so num_frames_to_send given to
// tx_set_params would be a field that command does not read.
inline constexpr Member<brisel_tx_persist_data> kTxPersistData[] = {
    member<&brisel_tx_persist_data::num_frames_to_send>("num_frames_to_send")};

// custom_data is the only entry bound with memberUpTo, so a script may give fewer numbers than the
// member holds. The address fields use plain member like the scalars, which leaves no room for a
// shortened address.
inline constexpr Member<brisel_tx_params> kTxParams[] = {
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

// mac_addr is a row of words rather than of bytes: the help example passes [0x0200 0 1], three
// numbers for one address. No custom data or length is read here, unlike in kTxParams.
inline constexpr Member<brisel_rx_params> kRxParams[] = {
    member<&brisel_rx_params::iface>("iface"), member<&brisel_rx_params::channel>("channel"),
    member<&brisel_rx_params::sfactor>("sfactor"), member<&brisel_rx_params::freq>("freq"),
    member<&brisel_rx_params::flags>("flags"), member<&brisel_rx_params::mac_addr>("mac_addr"),
};

// One row covers all the lines in a single call, so usage has to be given whole and not line by
// line.
inline constexpr Member<brisel_gpio_assignment> kGpioAssignment[] = {member<&brisel_gpio_assignment::usage>("usage")};

// All three members travel in one record, so a script sets levels and toggles lines with a single
// call.
inline constexpr Member<brisel_gpio_set_levels> kGpioSetLevels[] = {
    member<&brisel_gpio_set_levels::mask>("mask"),
    member<&brisel_gpio_set_levels::value>("value"),
    member<&brisel_gpio_set_levels::toggle>("toggle"),
};

// The member command is left out on purpose. debugCmd stores argument 2 in it before filling these
// fields, so an entry for it here would let the structure overwrite the number already checked.
inline constexpr Member<brisel_debug_request> kDebugParams[] = {
    member<&brisel_debug_request::param0>("param0"),   member<&brisel_debug_request::param1>("param1"),
    member<&brisel_debug_request::param2>("param2"),   member<&brisel_debug_request::param3>("param3"),
    member<&brisel_debug_request::uparam0>("uparam0"), member<&brisel_debug_request::uparam1>("uparam1"),
    member<&brisel_debug_request::uparam2>("uparam2"), member<&brisel_debug_request::uparam3>("uparam3"),
};

// The entries work in the opposite direction to Member: each reads a number out of a filled
// record. txRead passes the table to runReadingCommand, and the names become the fields of the
// returned structure.
inline constexpr ResultField<brisel_tx_counters> kTxCounterFields[] = {
    resultField<&brisel_tx_counters::flags>("flags"),
    resultField<&brisel_tx_counters::ctr_frames_left_to_send>("ctr_frames_left_to_send"),
};

using Rx = brisel_rx_counters;
// The order here is the order of the names in the help of rx_read. Scripts use the names, such as
// c.ctr_no_error, so entries may be added but renaming one breaks its callers. The table holds 39
// fields, and a counter added to the library record stays invisible to scripts until it has an
// entry.
inline constexpr ResultField<Rx> kRxCounterFields[] = {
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

// gpio_get's optional selection: the lines to read (0: all).
inline constexpr Member<brisel_gpio_levels> kGpioSelection[] = {member<&brisel_gpio_levels::mask>("mask")};

// Reads the same record type that kGpioSelection fills. gpioGet passes one levels object through
// both, so the mask chosen by the script goes into the library call and the mask found there
// afterwards is what the script gets back.
inline constexpr ResultField<brisel_gpio_levels> kGpioLevelFields[] = {
    resultField<&brisel_gpio_levels::mask>("mask"),
    resultField<&brisel_gpio_levels::value>("value"),
};

// Each name here must also stand in kDebugResultNames, because debugCmd creates the structure from
// that list and then sets these fields by name. buf has no entry, since its length varies with the
// reply: a count of 3 gives a 1x3 row, and a count above BRISEL_DEBUG_REPLY_WORDS is cut to that
// limit. On a failed status none of the fields is set.
inline constexpr ResultField<brisel_debug_reply> kDebugReplyFields[] = {
    resultField<&brisel_debug_reply::uval0>("uval0"), resultField<&brisel_debug_reply::uval1>("uval1"),
    resultField<&brisel_debug_reply::uval2>("uval2"), resultField<&brisel_debug_reply::uval3>("uval3"),
    resultField<&brisel_debug_reply::val0>("val0"),   resultField<&brisel_debug_reply::val1>("val1"),
    resultField<&brisel_debug_reply::val2>("val2"),   resultField<&brisel_debug_reply::val3>("val3"),
};

// debug_cmd's result: the reply's values, then its buffer words as a row.
inline constexpr const char* kDebugResultNames[] = {"uval0", "uval1", "uval2", "uval3", "val0",
                                                    "val1",  "val2",  "val3",  "buf"};

}  // namespace orxbrisel::records
