// The record descriptions of the orxvormak commands: the structure fields
// each command reads into its library record, and the fields of the
// structures it returns.  The handlers parse with them and the command
// table's help lists them, so the two cannot disagree.
#pragma once

#include <iterator>

#include "kit/records.h"
#include "vormak/radio.h"

namespace orxvormak::records {

using kit::member;
using kit::Member;
using kit::ResultField;
using kit::resultField;

inline constexpr Member<vormak_xtal_trim> kXtalTrim[] = {member<&vormak_xtal_trim::trim>("trim")};

inline constexpr Member<vormak_cw_params> kCwParams[] = {
    member<&vormak_cw_params::band_num>("band_num"),
    member<&vormak_cw_params::type>("type"),
    member<&vormak_cw_params::amplitude>("amplitude"),
    member<&vormak_cw_params::carrier_num>("carrier_num"),
};

inline constexpr Member<vormak_tx_params> kTxParams[] = {
    member<&vormak_tx_params::interval>("interval"),   member<&vormak_tx_params::band_group>("band_group"),
    member<&vormak_tx_params::tfc>("tfc"),             member<&vormak_tx_params::rate>("rate"),
    member<&vormak_tx_params::power>("power"),         member<&vormak_tx_params::length>("length"),
    member<&vormak_tx_params::dest_addr>("dest_addr"), member<&vormak_tx_params::src_addr>("src_addr"),
    member<&vormak_tx_params::flags>("flags"),         member<&vormak_tx_params::data_param>("data_param"),
};

inline constexpr Member<vormak_rx_params> kRxParams[] = {
    member<&vormak_rx_params::band_group>("band_group"), member<&vormak_rx_params::tfc>("tfc"),
    member<&vormak_rx_params::flags>("flags"),           member<&vormak_rx_params::src_addr>("src_addr"),
    member<&vormak_rx_params::dest_addr>("dest_addr"),
};

inline constexpr Member<vormak_gpio_assignment> kGpioAssignment[] = {
    member<&vormak_gpio_assignment::direction>("direction")};

inline constexpr Member<vormak_gpio_levels> kGpioLevels[] = {
    member<&vormak_gpio_levels::mask>("mask"),
    member<&vormak_gpio_levels::value>("value"),
};

using Counters = vormak_rx_counters;

// Word 5 is not passed to scripts; sum_snr is the one signed word.
inline constexpr ResultField<Counters> kCounterFields[] = {
    resultField<&Counters::count_total>("count_total"),
    resultField<&Counters::count_error_all>("count_error_all"),
    resultField<&Counters::count_error_fcs>("count_error_fcs"),
    resultField<&Counters::count_error_hcs>("count_error_hcs"),
    resultField<&Counters::count_error_discard>("count_error_discard"),
    resultField<&Counters::count_rate53>("count_rate53"),
    resultField<&Counters::count_rate80>("count_rate80"),
    resultField<&Counters::count_rate106>("count_rate106"),
    resultField<&Counters::count_rate160>("count_rate160"),
    resultField<&Counters::count_rate200>("count_rate200"),
    resultField<&Counters::count_rate320>("count_rate320"),
    resultField<&Counters::count_rate400>("count_rate400"),
    resultField<&Counters::count_rate480>("count_rate480"),
    resultField<&Counters::fail_map>("fail_map"),
    resultField<&Counters::sum_snr>("sum_snr"),
    resultField<&Counters::sum_lna_gain_index>("sum_lna_gain_index"),
    resultField<&Counters::sum_band_1_gain_index>("sum_band_1_gain_index"),
    resultField<&Counters::sum_band_2_gain_index>("sum_band_2_gain_index"),
    resultField<&Counters::sum_band_3_gain_index>("sum_band_3_gain_index"),
    resultField<&Counters::pkt_len_bytes>("pkt_len_bytes"),
};

using GainBins = vormak_rx_gain_bins;

template <std::size_t Bin>
constexpr ResultField<GainBins> binField(const char* name) {
    return {name, [](const GainBins& b) { return double(b.rx_gain_index_bin[Bin]); }};
}

inline constexpr ResultField<GainBins> kGainBinFields[] = {
    binField<0>("rx_gain_index_bin_0"),   binField<1>("rx_gain_index_bin_1"),   binField<2>("rx_gain_index_bin_2"),
    binField<3>("rx_gain_index_bin_3"),   binField<4>("rx_gain_index_bin_4"),   binField<5>("rx_gain_index_bin_5"),
    binField<6>("rx_gain_index_bin_6"),   binField<7>("rx_gain_index_bin_7"),   binField<8>("rx_gain_index_bin_8"),
    binField<9>("rx_gain_index_bin_9"),   binField<10>("rx_gain_index_bin_10"), binField<11>("rx_gain_index_bin_11"),
    binField<12>("rx_gain_index_bin_12"), binField<13>("rx_gain_index_bin_13"), binField<14>("rx_gain_index_bin_14"),
    binField<15>("rx_gain_index_bin_15"), binField<16>("rx_gain_index_bin_16"), binField<17>("rx_gain_index_bin_17"),
    binField<18>("rx_gain_index_bin_18"),
};
static_assert(std::size(kGainBinFields) == VORMAK_RX_GAIN_BINS);

// gpio_get's optional selection: the lines to read.
inline constexpr Member<vormak_gpio_levels> kGpioSelection[] = {member<&vormak_gpio_levels::mask>("mask")};

inline constexpr ResultField<vormak_gpio_levels> kGpioLevelFields[] = {
    resultField<&vormak_gpio_levels::mask>("mask"),
    resultField<&vormak_gpio_levels::value>("value"),
};

}  // namespace orxvormak::records
