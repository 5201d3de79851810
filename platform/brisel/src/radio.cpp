/*
 * Works out radio behaviour from tables and elapsed time, with no thread or timer behind it.
 * Channel centres, rates and airtime come from plain functions. Receiver holds running state:
 * advance turns elapsed time into frame numbers, receiveFrame hashes a number into that frame's
 * fate and adds it to the counters, and counters returns a copy, so a caller advances before
 * reading. Transmitter keeps no running count and derives it from its start time at each read.
 */
#include "radio.h"

#include <cmath>

#include "timing/clock.h"

namespace brisel {

Micros nowMicros() {
    const benchkit::ClockTime t = benchkit::clockNow();
    return t.seconds * 1'000'000 + t.nanoseconds / 1000;
}

namespace {

// Indexed by rate number in the same order as kRateCounters, so the two tables must change
// together. 65 stands twice: at 19, and at 26 with the short guard interval.
constexpr double kRates[kRateCount] = {
    1,   2,    5.5,  11,   6,    9,    12,   18,   24, 36, 48, 54,                  // 11b, OFDM
    6.5, 13,   19.5, 26,   39,   52,   58.5, 65,                                     // 11n
    7.2, 14.4, 21.7, 28.9, 43.3, 57.8, 65,   72.2,                                   // 11n, short GI
};

bool valid5GhzChannel(uint16_t channel) {
    // The two lower blocks hold multiples of 4 (36, 40, ...), while the top block is shifted by
    // one: 149 % 4 is 1, so it needs its own test.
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

using RxCounter = uint32_t brisel_rx_counters::*;
constexpr RxCounter kRateCounters[kRateCount] = {
    &brisel_rx_counters::ctr_rate1,             &brisel_rx_counters::ctr_rate2,
    &brisel_rx_counters::ctr_rate5,             &brisel_rx_counters::ctr_rate11,
    &brisel_rx_counters::ctr_rate6,             &brisel_rx_counters::ctr_rate9,
    &brisel_rx_counters::ctr_rate12,            &brisel_rx_counters::ctr_rate18,
    &brisel_rx_counters::ctr_rate24,            &brisel_rx_counters::ctr_rate36,
    &brisel_rx_counters::ctr_rate48,            &brisel_rx_counters::ctr_rate54,
    &brisel_rx_counters::ctr_rate11n_6m5bps,    &brisel_rx_counters::ctr_rate11n_13mbps,
    &brisel_rx_counters::ctr_rate11n_19m5bps,   &brisel_rx_counters::ctr_rate11n_26mbps,
    &brisel_rx_counters::ctr_rate11n_39mbps,    &brisel_rx_counters::ctr_rate11n_52mbps,
    &brisel_rx_counters::ctr_rate11n_58m5bps,   &brisel_rx_counters::ctr_rate11n_65mbps,
    &brisel_rx_counters::ctr_rate11nsg_7m2bps,  &brisel_rx_counters::ctr_rate11nsg_14m4bps,
    &brisel_rx_counters::ctr_rate11nsg_21m7bps, &brisel_rx_counters::ctr_rate11nsg_28m9bps,
    &brisel_rx_counters::ctr_rate11nsg_43m3bps, &brisel_rx_counters::ctr_rate11nsg_57m8bps,
    &brisel_rx_counters::ctr_rate11nsg_65mbps,  &brisel_rx_counters::ctr_rate11nsg_72m2bps,
};

}  // namespace

std::optional<uint16_t> tuneChannel(uint16_t iface, uint16_t channel, uint16_t freq, std::string& error) {
    uint16_t centre = 0;
    if (iface == 0) {
        if (channel < 1 || channel > 14) {
            error = "channel " + std::to_string(channel) + " is not a 2.4 GHz channel; give 1..14";
            return std::nullopt;
        }
        // Channel 14 lies off the 5 MHz raster: the formula would give 2477 instead of 2484.
        // Channel 6 gives 2407 + 30 = 2437.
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
    // The rate must be in the table, since rateMbps gives 0.0 for others and this divides by it.
    // Bits over Mbit/s are microseconds, rounded up: 100 octets at rate 4 take 800 / 6 = 133.3, so
    // 134 + 20 = 154.
    return preamble + static_cast<Micros>(std::ceil(length * 8.0 / rateMbps(rate)));
}

Receiver::Receiver(const brisel_rx_params& params, uint16_t centreMhz, int xtalTrim, PeerSettings peer, Micros start)
    : params_(params), centreMhz_(centreMhz), peer_(peer), start_(start), last_(start) {
    // The peer's crystal is a few ppm off; each trim step pulls ours by 1/8 ppm.
    peerPpm_ = 2.0 + static_cast<double>(mix(peer.seed) % 400) / 100.0;
    // Trim 64 is neutral. Trim 96 lowers the error by 32 * 0.125 = 4 ppm. retrim repeats this
    // formula, so both must stay alike.
    ppmError_ = peerPpm_ - (xtalTrim - 64) * 0.125;

    if (params.iface == 0) {
        for (int r = 0; r < kFirstHtRate; ++r) rates_[rateCount_++] = r;
    } else {
        for (int r = kFirstOfdmRate; r < kFirstHtRate; ++r) rates_[rateCount_++] = r;
    }
    // The short guard interval flag has an effect only together with the HT flag, and then
    // replaces the plain 11n rates rather than joining them. At most 12 + 8 = 20 of the 28 slots
    // fill, and at least 8, so receiveFrame has a nonzero divisor.
    if (params.flags & BRISEL_RX_HT) {
        const int first = (params.flags & BRISEL_RX_SHORT_GI) ? kFirstShortGiRate : kFirstHtRate;
        for (int r = first; r < first + 8; ++r) rates_[rateCount_++] = r;
    }
}

void Receiver::receiveFrame(uint64_t number) {
    const uint64_t h = mix(peer_.seed * 0x100000001B3ull ^ mix(number));
    // The top 53 bits scaled by 2^-53 give a value in [0, 1), so an error rate of 0 loses no frame
    // and 1 loses every frame.
    const double draw = static_cast<double>(h >> 11) * 0x1.0p-53;
    ++counters_.ctr_total;
    if (draw < peer_.packetErrorRate) {
        // One lost frame in four is lost before its header could be read.
        if ((h & 3) == 0) {
            ++counters_.ctr_bad_signal;
        } else {
            ++counters_.ctr_crc_error;
        }
        return;
    }
    ++counters_.ctr_no_error;
    ++(counters_.*kRateCounters[rates_[(h >> 2) % static_cast<uint64_t>(rateCount_)]]);

    // Signal quality of the good frames: a few dB of fading, ~200 Hz of jitter.
    const int fade = static_cast<int>((h >> 32) % 7) - 3;
    const int rssi = (params_.iface == 0 ? -42 : -51) + fade;
    const int noiseFloor = params_.iface == 0 ? -92 : -94;
    const int jitter = static_cast<int>((h >> 40) % 401) - 200;
    // Ppm times MHz is Hz: 4 ppm at 2412 MHz is 9648 Hz.
    const int freqOffset = static_cast<int>(std::lround(ppmError_ * centreMhz_)) + jitter;
    ++framesGood_;
    sumFreqOffset_ += freqOffset;
    sumRssi_ += rssi;
    sumSnr_ += rssi - noiseFloor;
    counters_.freq_offset_cur = freqOffset;
    counters_.rssi_cur = rssi;
    counters_.snr_cur = rssi - noiseFloor;
    // framesGood_ was raised above, so it is at least 1. Without the signed cast a negative sum
    // would be converted to unsigned before dividing. The quotient truncates toward zero.
    counters_.freq_offset_avg = static_cast<int32_t>(sumFreqOffset_ / static_cast<int64_t>(framesGood_));
    counters_.rssi_avg = static_cast<int32_t>(sumRssi_ / static_cast<int64_t>(framesGood_));
    counters_.snr_avg = static_cast<int32_t>(sumSnr_ / static_cast<int64_t>(framesGood_));
}

void Receiver::advance(Micros now) {
    if (stopped_ || now <= last_) return;
    last_ = now;
    // Counting from start_ rather than from last_ keeps part periods: reads at 600 and 1200 us
    // still give one frame. Frame 0 counts once a full period has passed.
    const uint64_t arrived = static_cast<uint64_t>((now - start_) / kPeerFramePeriod);
    while (framesSeen_ < arrived) receiveFrame(framesSeen_++);
}

void Receiver::retrim(int xtalTrim, Micros now) {
    // Frames due so far must be counted first, while ppmError_ still holds the old trim.
    advance(now);
    ppmError_ = peerPpm_ - (xtalTrim - 64) * 0.125;
}

void Receiver::stop(Micros now) {
    // Must come before stopped_ is set, because advance does nothing afterwards and the last
    // frames would be lost.
    advance(now);
    stopped_ = true;
}

brisel_rx_counters Receiver::counters() const {
    brisel_rx_counters c = counters_;
    // Milliseconds up to the last advance, not up to the moment of this call.
    c.interval = static_cast<uint32_t>((last_ - start_) / 1000);
    return c;
}

uint64_t Transmitter::framesSentBy(Micros now) const {
    if (now < start_) return 0;
    // Needs a nonzero interval_. With 1000 us, 5 ms after the start gives 5 + 1 = 6 frames.
    return static_cast<uint64_t>((now - start_) / interval_) + 1;  // the first frame leaves at once
}

bool Transmitter::ended(Micros now) const { return !stopped_ && frames_ != 0 && framesSentBy(now) >= frames_; }

void Transmitter::stop(Micros now) {
    // A second stop keeps the first stop time, so frozen counters don't move.
    if (stopped_) return;
    stopped_ = true;
    stoppedAt_ = now;
}

brisel_tx_counters Transmitter::counters(Micros now) const {
    const Micros at = stopped_ ? stoppedAt_ : now;
    const uint64_t sent = framesSentBy(at);
    brisel_tx_counters c{};
    if (frames_ == 0) {
        c.flags = BRISEL_TX_CONTINUOUS | (stopped_ ? 0u : BRISEL_TX_ACTIVE);
        return c;
    }
    // The count by time runs on past frames_, so it is clamped here; the unsigned subtraction
    // would otherwise wrap.
    c.ctr_frames_left_to_send = sent >= frames_ ? 0 : static_cast<uint32_t>(frames_ - sent);
    if (!stopped_ && c.ctr_frames_left_to_send > 0) c.flags = BRISEL_TX_ACTIVE;
    return c;
}

}  // namespace brisel
