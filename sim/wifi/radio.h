// The Wi-Fi radio as the firmware model runs it: channels, the rate table,
// frame airtime, the simulated peer that sends frames to the receiver, and
// the transmitter's frame count.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "wifichip/firmware_commands.h"

namespace vdut::wifi {

// Microseconds on the DUT's clock (the timing classes' clock: the test
// clock in tests).
using Micros = int64_t;
Micros nowMicros();

// Centre frequency in MHz of `channel` on `iface` (0: 2.4 GHz, 1: 5 GHz), or
// nullopt with the reason in `error`.  `freq` must be 0 or that centre.
std::optional<uint16_t> tuneChannel(uint16_t iface, uint16_t channel, uint16_t freq, std::string& error);

// The rate table in receive counter order: 4 11b, 8 OFDM, 8 11n, 8 11n with
// the short guard interval.
inline constexpr int kRateCount = static_cast<int>(wifichip::firmware::kRateCount);
inline constexpr int kFirstOfdmRate = 4;
inline constexpr int kFirstHtRate = 12;
inline constexpr int kFirstShortGiRate = 20;
double rateMbps(int rate);

// Microseconds one frame of `length` payload octets takes on the air.
Micros airtimeMicros(int rate, uint16_t length);

// Settings of the simulated peer: packet error rate (0..1) and random seed.
struct PeerSettings {
    double packetErrorRate = 0.0;
    uint64_t seed = 1;
};

// What a reception listens for.
struct ReceiveSettings {
    uint16_t iface = 0;
    uint16_t flags = 0; // wifichip::firmware::kRxHt, kRxShortGi
};

using RxCounters = std::array<uint32_t, wifichip::firmware::kRxCounterWords>;

struct TxCounters {
    uint32_t flags = 0; // wifichip::firmware::kTxActive, kTxContinuous
    uint32_t framesLeft = 0;
};

// The peer sends one frame every kPeerFramePeriod to the receiver, at a
// rate drawn from those the receive parameters take.  Each frame's fate
// depends only on the seed and its number, so counters are the same for the
// same seed however often they are read.
inline constexpr Micros kPeerFramePeriod = 1000;

class Receiver {
public:
    Receiver(const ReceiveSettings& settings, uint16_t centreMhz, int xtalTrim, PeerSettings peer, Micros start);

    // Counts the frames that arrived up to `now` (or up to the stop).
    void advance(Micros now);
    // A new crystal trim at `now`: the frames that arrive after it carry the
    // frequency offset it gives; those before keep theirs.
    void retrim(int xtalTrim, Micros now);
    void stop(Micros now);
    RxCounters counters() const;

private:
    void receiveFrame(uint64_t number);
    void setSigned(wifichip::firmware::RxCounter counter, int32_t value) { counters_[counter] = static_cast<uint32_t>(value); }

    ReceiveSettings settings_;
    uint16_t centreMhz_;
    double peerPpm_;
    double ppmError_;
    PeerSettings peer_;
    int rates_[kRateCount] = {};
    int rateCount_ = 0;
    Micros start_;
    Micros last_;
    bool stopped_ = false;
    uint64_t framesSeen_ = 0;
    uint64_t framesGood_ = 0;
    RxCounters counters_{};
    int64_t sumFreqOffset_ = 0;
    int64_t sumRssi_ = 0;
    int64_t sumSnr_ = 0;
};

// A transmission: `frames` frames (0: until stopped), one every `interval`
// microseconds, the first at `start`.
class Transmitter {
public:
    Transmitter(uint32_t frames, Micros interval, Micros start) : frames_(frames), interval_(interval), start_(start) {}

    void stop(Micros now);
    // A counted transmission whose last frame has left by `now`, not yet stopped.
    bool ended(Micros now) const;
    TxCounters counters(Micros now) const;

private:
    uint64_t framesSentBy(Micros now) const;

    uint32_t frames_;
    Micros interval_;
    Micros start_;
    bool stopped_ = false;
    Micros stoppedAt_ = 0;
};

}  // namespace vdut::wifi
