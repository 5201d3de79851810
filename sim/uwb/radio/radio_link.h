// A receiving link with a simulated peer: frames arrive at the peer's rate,
// length and interval, some are lost at the set packet error rate, and the
// receive counters and gain histograms grow as time passes.
#pragma once

#include <array>
#include <cstdint>

#include "vdut/uwb_radio.h"

namespace vdut {

// What the peer's frames depend on besides its transmit parameters.
struct RadioPeer {
    uint32_t errorPartsPerMillion = 0;  // 0 to 1000000
    uint64_t seed = 1;                  // of the frame sequence
};

class RadioLink {
public:
    // Reception starts at `startNs` (nanoseconds on the DUT's clock).
    RadioLink(const RadioTxParams& txParams, const RadioRxParams& receiver, RadioPeer peer, int64_t startNs);

    // Counts the frames received by `nowNs`: frame k (from 0) counts k + 1
    // frame periods after the start.  A time not later than the last
    // one given changes nothing.  Each frame's fate depends only on the seed
    // and its number, so the counters at a time are the same however often
    // they were brought up to it.
    void advanceTo(int64_t nowNs);

    const RadioCounters& counters() const { return counters_; }
    const RadioGainBins& gainBins(int band) const { return bins_[static_cast<size_t>(band - 1)]; }

    // Start to start of two frames: `interval` µs, or the frame's time on
    // air when that is longer (frames back to back).
    uint64_t framePeriodNs() const { return periodNs_; }

private:
    void receiveFrame(uint64_t number);

    RadioTxParams txParams_;
    size_t rateIndex_;
    RadioPeer peer_;
    std::array<bool, 3> bands_{};
    uint64_t periodNs_;
    int64_t startNs_;
    int64_t lastNs_;
    uint64_t framesSeen_ = 0;
    RadioCounters counters_;
    std::array<RadioGainBins, 3> bins_{};
};

}  // namespace vdut
