#include "radio.h"

#include <cmath>

#include "timing/clock.h"

namespace vdut::wifi {

Micros nowMicros() { return benchkit::clockNowNs() / 1000; }

namespace {

constexpr double kRates[kRateCount] = {
    1,   2,    5.5,  11,   6,    9,    12,   18,   24, 36, 48, 54,                  // 11b, OFDM
    6.5, 13,   19.5, 26,   39,   52,   58.5, 65,                                     // 11n
    7.2, 14.4, 21.7, 28.9, 43.3, 57.8, 65,   72.2,                                   // 11n, short GI
};

bool valid5GhzChannel(uint16_t channel) {
    if ((channel >= 36 && channel <= 64) || (channel >= 100 && channel <= 144)) return channel % 4 == 0;
    return channel >= 149 && channel <= 165 && channel % 4 == 1;
}

// splitmix64: a well-mixed 64-bit value for each (seed, frame number).
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::optional<uint16_t> tuneChannel(uint16_t iface, uint16_t channel, uint16_t freq, std::string& error) {
    uint16_t centre = 0;
    if (iface == 0) {
        if (channel < 1 || channel > 14) {
            error = "channel " + std::to_string(channel) + " is not a 2.4 GHz channel; give 1..14";
            return std::nullopt;
        }
        centre = channel == 14 ? 2484 : static_cast<uint16_t>(2407 + 5 * channel);
    } else if (iface == 1) {
        if (!valid5GhzChannel(channel)) {
            error = "channel " + std::to_string(channel) +
                    " is not a 5 GHz channel; give 36..64 or 100..144 in steps of 4, or 149..165 in steps of 4";
            return std::nullopt;
        }
        centre = static_cast<uint16_t>(5000 + 5 * channel);
    } else {
        error = "iface " + std::to_string(iface) + " is not a radio; give 0 (2.4 GHz) or 1 (5 GHz)";
        return std::nullopt;
    }
    if (freq != 0 && freq != centre) {
        error = "freq " + std::to_string(freq) + " MHz is not the centre of channel " + std::to_string(channel) +
                "; give 0 or " + std::to_string(centre);
        return std::nullopt;
    }
    return centre;
}

double rateMbps(int rate) { return rate >= 0 && rate < kRateCount ? kRates[rate] : 0.0; }

Micros airtimeMicros(int rate, uint16_t length) {
    // Long preamble and PLCP header for 11b, preamble and signal field for OFDM.
    const Micros preamble = rate < kFirstOfdmRate ? 192 : 20;
    return preamble + static_cast<Micros>(std::ceil(length * 8.0 / rateMbps(rate)));
}

Receiver::Receiver(const ReceiveSettings& settings, uint16_t centreMhz, int xtalTrim, PeerSettings peer, Micros start)
    : settings_(settings), centreMhz_(centreMhz), peer_(peer), start_(start), last_(start) {
    // The peer's crystal is a few ppm off; each trim step pulls ours by 1/8 ppm.
    peerPpm_ = 2.0 + static_cast<double>(mix(peer.seed) % 400) / 100.0;
    ppmError_ = peerPpm_ - (xtalTrim - 64) * 0.125;

    if (settings.iface == 0) {
        for (int r = 0; r < kFirstHtRate; ++r) rates_[rateCount_++] = r;
    } else {
        for (int r = kFirstOfdmRate; r < kFirstHtRate; ++r) rates_[rateCount_++] = r;
    }
    if (settings.flags & wifichip::firmware::kRxHt) {
        const int first = (settings.flags & wifichip::firmware::kRxShortGi) ? kFirstShortGiRate : kFirstHtRate;
        for (int r = first; r < first + 8; ++r) rates_[rateCount_++] = r;
    }
}

void Receiver::receiveFrame(uint64_t number) {
    const uint64_t h = mix(peer_.seed * 0x100000001B3ull ^ mix(number));
    const double draw = static_cast<double>(h >> 11) * 0x1.0p-53;
    using namespace wifichip::firmware;
    ++counters_[kRxTotal];
    if (draw < peer_.packetErrorRate) {
        // One lost frame in four is lost before its header could be read.
        ++counters_[(h & 3) == 0 ? kRxBadSignal : kRxCrcError];
        return;
    }
    ++counters_[kRxNoError];
    ++counters_[kRxFirstRate + static_cast<std::size_t>(rates_[(h >> 2) % static_cast<uint64_t>(rateCount_)])];

    // Signal quality of the good frames: a few dB of fading, ~200 Hz of jitter.
    const int fade = static_cast<int>((h >> 32) % 7) - 3;
    const int rssi = (settings_.iface == 0 ? -42 : -51) + fade;
    const int noiseFloor = settings_.iface == 0 ? -92 : -94;
    const int jitter = static_cast<int>((h >> 40) % 401) - 200;
    const int freqOffset = static_cast<int>(std::lround(ppmError_ * centreMhz_)) + jitter;
    ++framesGood_;
    sumFreqOffset_ += freqOffset;
    sumRssi_ += rssi;
    sumSnr_ += rssi - noiseFloor;
    const auto good = static_cast<int64_t>(framesGood_);
    setSigned(kRxFreqOffsetCur, freqOffset);
    setSigned(kRxRssiCur, rssi);
    setSigned(kRxSnrCur, rssi - noiseFloor);
    setSigned(kRxFreqOffsetAvg, static_cast<int32_t>(sumFreqOffset_ / good));
    setSigned(kRxRssiAvg, static_cast<int32_t>(sumRssi_ / good));
    setSigned(kRxSnrAvg, static_cast<int32_t>(sumSnr_ / good));
}

void Receiver::advance(Micros now) {
    if (stopped_ || now <= last_) return;
    last_ = now;
    const uint64_t arrived = static_cast<uint64_t>((now - start_) / kPeerFramePeriod);
    while (framesSeen_ < arrived) receiveFrame(framesSeen_++);
}

void Receiver::retrim(int xtalTrim, Micros now) {
    advance(now);
    ppmError_ = peerPpm_ - (xtalTrim - 64) * 0.125;
}

void Receiver::stop(Micros now) {
    advance(now);
    stopped_ = true;
}

RxCounters Receiver::counters() const {
    RxCounters c = counters_;
    c[wifichip::firmware::kRxInterval] = static_cast<uint32_t>((last_ - start_) / 1000);
    return c;
}

uint64_t Transmitter::framesSentBy(Micros now) const {
    if (now < start_) return 0;
    return static_cast<uint64_t>((now - start_) / interval_) + 1;  // the first frame leaves at once
}

bool Transmitter::ended(Micros now) const { return !stopped_ && frames_ != 0 && framesSentBy(now) >= frames_; }

void Transmitter::stop(Micros now) {
    if (stopped_) return;
    stopped_ = true;
    stoppedAt_ = now;
}

TxCounters Transmitter::counters(Micros now) const {
    const Micros at = stopped_ ? stoppedAt_ : now;
    const uint64_t sent = framesSentBy(at);
    TxCounters c;
    if (frames_ == 0) {
        c.flags = wifichip::firmware::kTxContinuous | (stopped_ ? 0u : wifichip::firmware::kTxActive);
        return c;
    }
    c.framesLeft = sent >= frames_ ? 0 : static_cast<uint32_t>(frames_ - sent);
    if (!stopped_ && c.framesLeft > 0) c.flags = wifichip::firmware::kTxActive;
    return c;
}

}  // namespace vdut::wifi
