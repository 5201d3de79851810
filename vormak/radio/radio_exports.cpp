// Radio on and off, carrier wave, transmission and reception with their
// counters: one zqcmd command each.
#include "radio_command.h"
#include "vormak/library.h"
#include "vormak/radio.h"

namespace {

using vormak::AnswerDecoder;
using vormak::missingRecord;
using vormak::octets16;
using vormak::octets32;
using vormak::Payload;
using vormak::runGet;
using vormak::runSet;
using vormak::radio::startOctets;

constexpr uint16_t kVarCwStart = 260;
constexpr uint16_t kVarCwStop = 261;
constexpr uint16_t kVarInitRadio = 262;
constexpr uint16_t kVarDeinitRadio = 263;
constexpr uint16_t kVarTxSetParams = 264;
constexpr uint16_t kVarTxStart = 265;
constexpr uint16_t kVarTxStop = 266;
constexpr uint16_t kVarRxStart = 267;
constexpr uint16_t kVarRxStop = 268;
constexpr uint16_t kVarRxRead = 269;
// Bands 2 and 3 use the two ids after this one, 288 and 289; readGainBins counts up from here, so
// the three ids have to stay consecutive.
constexpr uint16_t kVarRxReadBand1 = 287;

// Turns one counters answer into the caller's record, all or nothing: the length is checked before
// the first field is written, so an answer of another size leaves the record as it was.
class CountersDecoder final : public AnswerDecoder {
public:
    explicit CountersDecoder(vormak_rx_counters& counters) : counters_(counters) {}
    bool decode(std::span<const uint8_t> octets) override {
        // The size must match exactly, longer answers being refused as well: twenty 32-bit words
        // and one 16-bit number make 82 octets.
        if (octets.size() != VORMAK_RX_COUNTERS_OCTETS) return false;
        uint32_t words[20];
        // Word k starts at octet 4 * k, so word 14 is read from octet 56 and word 15 from octet
        // 60. The assignments below follow the order of the answer, so moving one changes which
        // counter it receives.
        for (size_t k = 0; k < 20; ++k) words[k] = octets32(octets, 4 * k);
        vormak_rx_counters& c = counters_;
        c.count_total = words[0];
        c.count_error_all = words[1];
        c.count_error_fcs = words[2];
        c.count_error_hcs = words[3];
        c.count_error_discard = words[4];
        c.word5 = words[5];
        c.count_rate53 = words[6];
        c.count_rate80 = words[7];
        c.count_rate106 = words[8];
        c.count_rate160 = words[9];
        c.count_rate200 = words[10];
        c.count_rate320 = words[11];
        c.count_rate400 = words[12];
        c.count_rate480 = words[13];
        c.fail_map = words[14];
        // The one signed counter: 0xFFFFFFFE in the answer becomes -2 in the record.
        c.sum_snr = static_cast<int32_t>(words[15]);
        c.sum_lna_gain_index = words[16];
        c.sum_band_1_gain_index = words[17];
        c.sum_band_2_gain_index = words[18];
        c.sum_band_3_gain_index = words[19];
        // The length is a 16-bit number straight after the twenty words, hence offset 80.
        c.pkt_len_bytes = octets16(octets, 80);
        return true;
    }

private:
    // Refers to the caller's record and does not own it, so the decoder must not outlive the call
    // it was made for.
    vormak_rx_counters& counters_;
};

// Fills one band's bins from consecutive 32-bit words, bin k from octet 4 * k. As with the
// counters, the exact length is checked first, so a refused answer changes no bin.
class GainBinsDecoder final : public AnswerDecoder {
public:
    explicit GainBinsDecoder(vormak_rx_gain_bins& bins) : bins_(bins) {}
    bool decode(std::span<const uint8_t> octets) override {
        if (octets.size() != VORMAK_RX_GAIN_BINS_OCTETS) return false;
        for (size_t k = 0; k < VORMAK_RX_GAIN_BINS; ++k) bins_.rx_gain_index_bin[k] = octets32(octets, 4 * k);
        return true;
    }

private:
    vormak_rx_gain_bins& bins_;
};

// Shared by the three band exports. The band is not checked here; the callers pass 1, 2 or 3,
// which gives ids 287, 288 and 289. The sum is an int and needs the cast back to a 16-bit id.
int readGainBins(int band, vormak_rx_gain_bins* bins) {
    if (bins == nullptr) return missingRecord();
    GainBinsDecoder decoder(*bins);
    return runGet(static_cast<uint16_t>(kVarRxReadBand1 + band - 1), decoder);
}

}  // namespace

extern "C" {

VORMAK_API int vormak_init_radio(void) {
    // Without a connection this export reports its own text, where the others pass kMsgObjectNull.
    return runSet(kVarInitRadio, startOctets(), "Unable to connect, object NULL pointer");
}

// Starting and stopping send the same octets; the variable id alone tells the commands apart.
VORMAK_API int vormak_deinit_radio(void) { return runSet(kVarDeinitRadio, startOctets(), vormak::kMsgObjectNull); }

VORMAK_API int vormak_cw_start(const vormak_cw_params* params) {
    if (params == nullptr) return missingRecord();
    // The command carries 16 octets; the record fills the first 8, the rest are 0.
    Payload<16> payload;
    // The order of the put16 calls is the layout of the command, two octets a field, so it must
    // not follow a reordering of the record.
    payload.put16(params->band_num).put16(params->type).put16(params->amplitude).put16(params->carrier_num);
    return runSet(kVarCwStart, payload.padToEnd(), vormak::kMsgObjectNull);
}

VORMAK_API int vormak_cw_stop(void) { return runSet(kVarCwStop, startOctets(), vormak::kMsgObjectNull); }

// Ten 16-bit fields fill the 20 octets exactly, so no padding is needed. A further field would
// need a larger Payload.
VORMAK_API int vormak_tx_set_params(const vormak_tx_params* params) {
    if (params == nullptr) return missingRecord();
    Payload<20> payload;
    payload.put16(params->interval).put16(params->band_group).put16(params->tfc).put16(params->rate);
    payload.put16(params->power).put16(params->length).put16(params->dest_addr).put16(params->src_addr);
    payload.put16(params->flags).put16(params->data_param);
    return runSet(kVarTxSetParams, payload, vormak::kMsgObjectNull);
}

VORMAK_API int vormak_tx_start(void) { return runSet(kVarTxStart, startOctets(), vormak::kMsgObjectNull); }

VORMAK_API int vormak_tx_stop(void) { return runSet(kVarTxStop, startOctets(), vormak::kMsgObjectNull); }

// Five fields fill the 10 octets. The source address goes before the destination here, the reverse
// of their order in vormak_tx_set_params.
VORMAK_API int vormak_rx_start(const vormak_rx_params* params) {
    if (params == nullptr) return missingRecord();
    Payload<10> payload;
    payload.put16(params->band_group).put16(params->tfc).put16(params->flags).put16(params->src_addr);
    payload.put16(params->dest_addr);
    return runSet(kVarRxStart, payload, vormak::kMsgObjectNull);
}

VORMAK_API int vormak_rx_stop(void) { return runSet(kVarRxStop, startOctets(), vormak::kMsgObjectNull); }

// The decoder writes straight into the caller's record, and does so only once the answer's length
// is accepted; after a failed read the record still holds its earlier values.
VORMAK_API int vormak_rx_read(vormak_rx_counters* counters) {
    if (counters == nullptr) return missingRecord();
    CountersDecoder decoder(*counters);
    return runGet(kVarRxRead, decoder);
}

VORMAK_API int vormak_rx_read_band_1(vormak_rx_gain_bins* bins) { return readGainBins(1, bins); }
VORMAK_API int vormak_rx_read_band_2(vormak_rx_gain_bins* bins) { return readGainBins(2, bins); }
VORMAK_API int vormak_rx_read_band_3(vormak_rx_gain_bins* bins) { return readGainBins(3, bins); }

}  // extern "C"
