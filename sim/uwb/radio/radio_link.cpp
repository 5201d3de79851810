#include "radio_link.h"

#include <algorithm>

namespace vdut {
namespace {

// Data rates of the rate codes 0-7, in tenths of Mb/s.
constexpr std::array<uint64_t, 8> kRateTenthsMbps = {533, 800, 1067, 1600, 2000, 3200, 4000, 4800};
// Preamble and header on air before the payload.
constexpr uint64_t kPreambleNs = 9375;
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// The output function of splitmix64: small, well mixed, the same everywhere.
uint64_t scramble(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Frame `number`'s random draw: output number + 1 of a splitmix64 stream
// started at the scrambled seed, reached without drawing the frames before.
uint64_t frameDraw(uint64_t seed, uint64_t number) { return scramble(scramble(seed) + (number + 1) * kGolden); }

// Bands a frame hops over, by time-frequency code.
std::array<bool, 3> bandsOfTfc(uint16_t tfc) {
    switch (tfc) {
    case 5: return {true, false, false};
    case 6: return {false, true, false};
    case 7: return {false, false, true};
    case 8: return {true, true, false};
    case 9: return {true, false, true};
    case 10: return {false, true, true};
    default: return {true, true, true};
    }
}

}  // namespace

RadioLink::RadioLink(const RadioTxParams& txParams, const RadioRxParams& receiver, RadioPeer peer, int64_t startNs)
    : txParams_(txParams),
      rateIndex_(txParams.rate < kRateTenthsMbps.size() ? txParams.rate : 0),
      peer_(peer),
      bands_(bandsOfTfc(receiver.tfc)),
      startNs_(startNs),
      lastNs_(startNs) {
    const uint64_t payloadNs = uint64_t{txParams_.length} * 8 * 10000 / kRateTenthsMbps[rateIndex_];
    periodNs_ = std::max(kPreambleNs + payloadNs, uint64_t{txParams_.interval} * 1000);
}

void RadioLink::advanceTo(int64_t nowNs) {
    if (nowNs <= lastNs_) return;
    lastNs_ = nowNs;
    const uint64_t ended = static_cast<uint64_t>(nowNs - startNs_) / periodNs_;
    while (framesSeen_ < ended) receiveFrame(framesSeen_++);
}

void RadioLink::receiveFrame(uint64_t number) {
    const uint64_t draw = frameDraw(peer_.seed, number);
    RadioCounters& c = counters_;
    ++c.countTotal;

    // Signal quality of every detected frame: SNR -3..+12 dB, gain index 7..11
    // on band 1 and one step higher on each band above.
    const int snr = static_cast<int>((draw >> 20) % 16) - 3;
    const uint32_t gain = 7 + static_cast<uint32_t>((draw >> 28) % 5);
    c.sumSnr = static_cast<int32_t>(static_cast<uint32_t>(c.sumSnr) + static_cast<uint32_t>(snr));
    c.sumLnaGainIndex += gain;
    for (size_t band = 0; band < bands_.size(); ++band) {
        if (!bands_[band]) continue;
        const uint32_t bandGain = gain + static_cast<uint32_t>(band);
        c.sumBandGainIndex[band] += bandGain;
        ++bins_[band][bandGain];
    }

    if (draw % 1000000 < peer_.errorPartsPerMillion) {
        // Lost frames: mostly payload check failures, some header, a few discarded.
        ++c.errorAll;
        switch ((draw >> 40) % 10) {
        case 7:
        case 8:
            ++c.errorHcs;
            c.failMap |= 2;
            break;
        case 9:
            ++c.errorDiscard;
            c.failMap |= 4;
            break;
        default:
            ++c.errorFcs;
            c.failMap |= 1;
            break;
        }
        return;
    }
    ++c.rateCounts[rateIndex_];
    c.pktLenBytes = txParams_.length;
}

}  // namespace vdut
