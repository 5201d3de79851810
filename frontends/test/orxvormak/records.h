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

// Each entry ties a member of the library record to the field name scripts use. The member is a
// template argument, so renaming it in the library breaks the build here, while the text is the
// script interface and must stay as it is.
inline constexpr Member<vormak_xtal_trim> kXtalTrim[] = {member<&vormak_xtal_trim::trim>("trim")};

// The order of entries is the order in which the help lists the fields, and the tests compare it,
// so a reordering shows there.
inline constexpr Member<vormak_cw_params> kCwParams[] = {
    member<&vormak_cw_params::band_num>("band_num"),
    member<&vormak_cw_params::type>("type"),
    member<&vormak_cw_params::amplitude>("amplitude"),
    member<&vormak_cw_params::carrier_num>("carrier_num"),
};

// The firmware gives the radio fields their meaning and the library passes
// them on unchanged; each text says what the virtual DUT's firmware makes of
// the field (the commands' help says so), and where not even that fixes a
// unit or code, that it is not fixed.
inline constexpr Member<vormak_tx_params> kTxParams[] = {
    member<&vormak_tx_params::interval>(
        "interval", "microseconds from the start of one frame to the start of the next; a frame longer on air "
                    "follows the one before it at once"),
    member<&vormak_tx_params::band_group>(
        "band_group", "band group of the frames; its codes are not fixed here (the virtual DUT keeps it: the "
                      "receiver's tfc picks the bands)"),
    member<&vormak_tx_params::tfc>(
        "tfc", "time-frequency code of the frames (the virtual DUT keeps it: reception hops by the tfc of "
               "rx_start)"),
    member<&vormak_tx_params::rate>(
        "rate", "data rate code: 0 53.3, 1 80, 2 106.7, 3 160, 4 200, 5 320, 6 400, 7 480 Mb/s, the order of "
                "the count_rate fields of rx_read; any other code is sent at 53.3 Mb/s"),
    member<&vormak_tx_params::power>(
        "power", "transmit power setting; its unit and range are not fixed here (the virtual DUT keeps it and "
                 "does not use it)"),
    member<&vormak_tx_params::length>(
        "length", "payload octets of each frame (rx_read's pkt_len_bytes of good frames)"),
    member<&vormak_tx_params::dest_addr>(
        "dest_addr", "destination address of the frames (the virtual DUT keeps it; its receiver does not filter "
                     "by address)"),
    member<&vormak_tx_params::src_addr>("src_addr", "source address of the frames (kept likewise)"),
    member<&vormak_tx_params::flags>(
        "flags", "transmit option bits; what each bit does is not fixed here (the virtual DUT uses none)"),
    member<&vormak_tx_params::data_param>(
        "data_param", "payload content parameter; its meaning is not fixed here (the virtual DUT does not use "
                      "it)"),
};

inline constexpr Member<vormak_rx_params> kRxParams[] = {
    member<&vormak_rx_params::band_group>(
        "band_group", "band group to receive on; its codes are not fixed here (the virtual DUT keeps it: tfc "
                      "picks the bands)"),
    member<&vormak_rx_params::tfc>(
        "tfc", "time-frequency code, the bands reception hops over: 5, 6, 7 band 1, 2 or 3 alone; 8, 9, 10 "
               "bands 1+2, 1+3 or 2+3; any other code all three (a band not used counts no gain indexes)"),
    member<&vormak_rx_params::flags>(
        "flags", "receive option bits; what each bit does is not fixed here (the virtual DUT uses none)"),
    member<&vormak_rx_params::src_addr>(
        "src_addr", "source address of the frames to receive (the virtual DUT counts every frame of its peer "
                    "whatever the addresses)"),
    member<&vormak_rx_params::dest_addr>("dest_addr", "destination address of the frames to receive (likewise)"),
};

// A single entry, still an array, because the parsing and help functions take lists of members.
inline constexpr Member<vormak_gpio_assignment> kGpioAssignment[] = {
    member<&vormak_gpio_assignment::direction>("direction")};

// Used by gpio_set. gpio_get works on the same record type but reads through kGpioSelection, which
// leaves value out because there it is a result.
inline constexpr Member<vormak_gpio_levels> kGpioLevels[] = {
    member<&vormak_gpio_levels::mask>("mask"),
    member<&vormak_gpio_levels::value>("value"),
};

using Counters = vormak_rx_counters;

// Word 5 is not passed to scripts; sum_snr is the one signed word.  The
// counters run from rx_start.
inline constexpr ResultField<Counters> kCounterFields[] = {
    resultField<&Counters::count_total>("count_total", "frames detected, good or lost"),
    resultField<&Counters::count_error_all>(
        "count_error_all", "frames lost: the sum of the three counts below"),
    resultField<&Counters::count_error_fcs>("count_error_fcs", "frames whose payload check (FCS) failed"),
    resultField<&Counters::count_error_hcs>("count_error_hcs", "frames whose header check (HCS) failed"),
    resultField<&Counters::count_error_discard>("count_error_discard", "frames the receiver discarded"),
    resultField<&Counters::count_rate53>("count_rate53", "good frames at 53.3 Mb/s"),
    resultField<&Counters::count_rate80>("count_rate80", "good frames at 80 Mb/s"),
    resultField<&Counters::count_rate106>("count_rate106", "good frames at 106.7 Mb/s"),
    resultField<&Counters::count_rate160>("count_rate160", "good frames at 160 Mb/s"),
    resultField<&Counters::count_rate200>("count_rate200", "good frames at 200 Mb/s"),
    resultField<&Counters::count_rate320>("count_rate320", "good frames at 320 Mb/s"),
    resultField<&Counters::count_rate400>("count_rate400", "good frames at 400 Mb/s"),
    resultField<&Counters::count_rate480>("count_rate480", "good frames at 480 Mb/s"),
    resultField<&Counters::fail_map>(
        "fail_map", "bits of the kinds of loss seen: bit 0 FCS, bit 1 HCS, bit 2 discard"),
    resultField<&Counters::sum_snr>(
        "sum_snr", "signal-to-noise ratio summed over the frames detected, a signed 32-bit sum that wraps; "
                   "divided by count_total, the mean.  Whole dB from -3 to 12 per frame on the virtual DUT; a "
                   "real firmware's unit is not fixed here"),
    resultField<&Counters::sum_lna_gain_index>(
        "sum_lna_gain_index", "LNA gain index summed over the frames detected (7 to 11 each)"),
    resultField<&Counters::sum_band_1_gain_index>(
        "sum_band_1_gain_index", "band 1 gain index summed over band 1's frames"),
    resultField<&Counters::sum_band_2_gain_index>(
        "sum_band_2_gain_index", "band 2 gain index summed over band 2's frames"),
    resultField<&Counters::sum_band_3_gain_index>(
        "sum_band_3_gain_index", "band 3 gain index summed over band 3's frames"),
    resultField<&Counters::pkt_len_bytes>("pkt_len_bytes", "length in octets of the last good frame"),
};

using GainBins = vormak_rx_gain_bins;

// Makes the entry for one element of the bin array. resultField takes a pointer to a member, and
// C++ has no such pointer to an array element, so this supplies its own reader.
template <std::size_t Bin>
constexpr ResultField<GainBins> binField(const char* name) {
    // The bin number is a template parameter and not a function argument, so the lambda needs no
    // capture and stays an ordinary function: binField<7> has a reader with index 7 built in. The
    // count becomes a double, the usual number type of scripts.
    return {name, [](const GainBins& b) { return double(b.rx_gain_index_bin[Bin]); }};
}

// Index and name are written separately in each entry and nothing compares them, so both must be
// changed together: binField<4> with the name of bin 5 would compile and return a count under the
// wrong name.
inline constexpr ResultField<GainBins> kGainBinFields[] = {
    binField<0>("rx_gain_index_bin_0"),   binField<1>("rx_gain_index_bin_1"),   binField<2>("rx_gain_index_bin_2"),
    binField<3>("rx_gain_index_bin_3"),   binField<4>("rx_gain_index_bin_4"),   binField<5>("rx_gain_index_bin_5"),
    binField<6>("rx_gain_index_bin_6"),   binField<7>("rx_gain_index_bin_7"),   binField<8>("rx_gain_index_bin_8"),
    binField<9>("rx_gain_index_bin_9"),   binField<10>("rx_gain_index_bin_10"), binField<11>("rx_gain_index_bin_11"),
    binField<12>("rx_gain_index_bin_12"), binField<13>("rx_gain_index_bin_13"), binField<14>("rx_gain_index_bin_14"),
    binField<15>("rx_gain_index_bin_15"), binField<16>("rx_gain_index_bin_16"), binField<17>("rx_gain_index_bin_17"),
    binField<18>("rx_gain_index_bin_18"),
};
// Stops the build if the library's number of bins and this list differ, for instance when a bin is
// added there and would otherwise be missing from the script's structure. It checks the number of
// entries, not their order.
static_assert(std::size(kGainBinFields) == VORMAK_RX_GAIN_BINS);

// gpio_get's optional selection: the lines to read.
inline constexpr Member<vormak_gpio_levels> kGpioSelection[] = {member<&vormak_gpio_levels::mask>("mask")};

// Returns mask as well as value, so the result of gpio_get shows which bits of value were asked
// for even when the default mask was used.
inline constexpr ResultField<vormak_gpio_levels> kGpioLevelFields[] = {
    resultField<&vormak_gpio_levels::mask>("mask"),
    resultField<&vormak_gpio_levels::value>("value"),
};

}  // namespace orxvormak::records
