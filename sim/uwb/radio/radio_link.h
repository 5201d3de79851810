// A receiving link with a simulated peer: frames arrive at the peer's rate,
// length and interval, some are lost at the set packet error rate, and the
// receive counters and gain histograms grow as time passes.
#pragma once

#include <array>
#include <cstdint>

#include "vdut/uwb_radio.h"

namespace vdut {

class RadioLink {
public:
    // The generator is seeded here, so equal inputs give equal counters.
    RadioLink(const RadioTxParams& peer, const RadioRxParams& receiver, uint32_t errorPartsPerMillion);

    // Lets `nanoseconds` of link time pass; frames whose end falls inside it arrive.
    void advance(uint64_t nanoseconds);

    const RadioCounters& counters() const { return counters_; }
    const RadioGainBins& gainBins(int band) const { return bins_[static_cast<size_t>(band - 1)]; }

    // One frame's time on air plus the gap before the next, in nanoseconds.
    uint64_t framePeriodNs() const { return periodNs_; }

private:
    void receiveFrame();
    uint64_t nextRandom();

    RadioTxParams peer_;
    size_t rateIndex_;
    uint32_t errorPpm_;
    std::array<bool, 3> bands_{};
    uint64_t periodNs_;
    uint64_t pendingNs_ = 0;
    uint64_t random_;
    RadioCounters counters_;
    std::array<RadioGainBins, 3> bins_{};
};

}  // namespace vdut
