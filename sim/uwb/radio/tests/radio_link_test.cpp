// The simulated receive link: frame timing, bands, losses and repeatability.
#include "radio_link.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using vdut::RadioLink;
using vdut::RadioRxParams;
using vdut::RadioTxParams;

// Interval is in microseconds, length in octets and rate is a code from 0 to 7, as the cases below
// use them.
RadioTxParams peer(uint16_t rate, uint16_t length, uint16_t interval) {
    RadioTxParams params;
    params.rate = rate;
    params.length = length;
    params.interval = interval;
    return params;
}

RadioRxParams onTfc(uint16_t tfc) {
    RadioRxParams params;
    params.tfc = tfc;
    return params;
}

uint32_t binTotal(const vdut::RadioGainBins& bins) { return std::accumulate(bins.begin(), bins.end(), 0u); }

// Reception starts here on the DUT's clock; links read times relative to it.
constexpr int64_t kStartNs = 1'000'000'000'000;

// Turns nanoseconds since the start of reception into the absolute clock time that advanceTo()
// takes.
int64_t after(uint64_t ns) { return kStartNs + static_cast<int64_t>(ns); }

RadioLink link(const RadioTxParams& txParams, uint16_t tfc, vdut::RadioPeer peer = {}) {
    return RadioLink(txParams, onTfc(tfc), peer, kStartNs);
}

// A frame period is the longer of the interval and the time on air, which is 9375 ns plus the
// payload time. Rate 0 with 1024 octets gives 9375 + 81920000 / 533 = 163071 ns, more than the 100
// µs interval, so the frames follow back to back.
TEST(RadioLink, FramesArriveAtThePeersRateLengthAndInterval) {
    struct Case {
        uint16_t rate, length, interval;
        uint64_t periodNs;
    };
    const Case cases[] = {
        {0, 100, 1000, 1'000'000},                        // 24 µs on air, one frame per interval
        {3, 500, 60, 60'000},                              // 34 µs on air
        {0, 0, 65535, 65'535'000},
        {0, 1024, 100, 9375 + 1024 * 8 * 10000 / 533},     // longer than the interval: back to back
        {7, 1024, 0, 9375 + 1024 * 8 * 10000 / 4800},
        {3, 500, 20, 9375 + 25000},
        {9, 100, 0, 9375 + 100 * 8 * 10000 / 533},  // unknown rate code: counted as 53.3 Mb/s
        {5, 0, 0, 9375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " length " << c.length << " interval " << c.interval);
        RadioLink receiving = link(peer(c.rate, c.length, c.interval), 1);
        EXPECT_EQ(receiving.framePeriodNs(), c.periodNs);
        // A frame counts when its period is complete: none at one nanosecond short of a period,
        // ten at ten and a half periods, eleven at exactly eleven.
        receiving.advanceTo(after(c.periodNs - 1));
        EXPECT_EQ(receiving.counters().countTotal, 0u);
        receiving.advanceTo(after(c.periodNs * 10 + c.periodNs / 2));
        EXPECT_EQ(receiving.counters().countTotal, 10u);
        receiving.advanceTo(after(c.periodNs * 11));
        EXPECT_EQ(receiving.counters().countTotal, 11u);
        receiving.advanceTo(after(c.periodNs * 5));
        EXPECT_EQ(receiving.counters().countTotal, 11u) << "an earlier time changes nothing";
        // Rate codes from 8 up are counted in slot 0, so the case with rate 9 expects its eleven
        // frames there.
        const size_t rateIndex = c.rate < 8 ? c.rate : 0;
        EXPECT_EQ(receiving.counters().rateCounts[rateIndex], 11u);
        EXPECT_EQ(receiving.counters().pktLenBytes, c.length);
    }
}

TEST(RadioLink, TheTimeFrequencyCodeChoosesTheBandsAFrameHopsOver) {
    struct Case {
        uint16_t tfc;
        bool band1, band2, band3;
    };
    const Case cases[] = {{1, true, true, true},   {4, true, true, true},  {5, true, false, false},
                          {6, false, true, false}, {7, false, false, true}, {8, true, true, false},
                          {9, true, false, true},  {10, false, true, true}, {0, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tfc);
        RadioLink receiving = link(peer(0, 100, 0), c.tfc);
        // Interval 0 sends frames back to back, and fifty whole periods make exactly fifty frames.
        // Each band in use bins every one of them, so its bins add up to 50 however many bands
        // share the code.
        receiving.advanceTo(after(receiving.framePeriodNs() * 50));
        const bool used[] = {c.band1, c.band2, c.band3};
        for (int band = 1; band <= 3; ++band) {
            const vdut::RadioGainBins& bins = receiving.gainBins(band);
            EXPECT_EQ(binTotal(bins), used[band - 1] ? 50u : 0u) << "band " << band;
            // The summed gain index must agree with the bins. Thirty frames in bin 4 and twenty in
            // bin 5 would make 30 * 4 + 20 * 5 = 220.
            uint32_t weighted = 0;
            for (uint32_t index = 0; index < bins.size(); ++index) weighted += index * bins[index];
            EXPECT_EQ(receiving.counters().sumBandGainIndex[band - 1], weighted) << "band " << band;
            EXPECT_EQ(weighted != 0, used[band - 1]) << "band " << band;
        }
    }
}

// At 10000 ppm about 100 of 10000 frames are lost, with a standard deviation near 10, so 60 to 140
// allows four deviations each way. At 500000 ppm the deviation is 50 and the window is 5000 plus
// or minus 200.
TEST(RadioLink, LossesFollowThePacketErrorRateAndRepeatForTheSeed) {
    struct Case {
        uint32_t ppm;
        uint32_t minLost, maxLost;  // of 10000 frames
    };
    for (const Case c : {Case{0, 0, 0}, Case{10000, 60, 140}, Case{500000, 4800, 5200}, Case{1000000, 10000, 10000}}) {
        SCOPED_TRACE(c.ppm);
        const RadioTxParams txParams = peer(1, 64, 0);
        RadioLink receiving = link(txParams, 1, {c.ppm, 7});
        const uint64_t tenThousandFrames = receiving.framePeriodNs() * 10000;
        receiving.advanceTo(after(tenThousandFrames));
        const vdut::RadioCounters& counters = receiving.counters();
        EXPECT_GE(counters.errorAll, c.minLost);
        EXPECT_LE(counters.errorAll, c.maxLost);
        // Every lost frame has exactly one cause, so the three causes add up to the total.
        EXPECT_EQ(counters.errorAll, counters.errorFcs + counters.errorHcs + counters.errorDiscard);
        EXPECT_EQ(counters.rateCounts[1], 10000 - counters.errorAll);
        EXPECT_EQ(counters.pktLenBytes, c.ppm == 1000000 ? 0 : 64) << "only good frames set the length";

        // The same seed read at uneven moments, some repeated: the same frames.
        RadioLink twin = link(txParams, 1, {c.ppm, 7});
        for (uint64_t ns = 0; ns < tenThousandFrames; ns += 777'777) {
            twin.advanceTo(after(ns));
            twin.advanceTo(after(ns));
        }
        // The loop stops short of the end time, so this last step brings the twin to the same
        // instant before the two are compared.
        twin.advanceTo(after(tenThousandFrames));
        EXPECT_EQ(twin.counters().octets(), counters.octets());

        RadioLink otherSeed = link(txParams, 1, {c.ppm, 8});
        otherSeed.advanceTo(after(tenThousandFrames));
        // The number of frames follows from time alone; the seed changes only what happens to
        // them.
        EXPECT_EQ(otherSeed.counters().countTotal, 10000u);
        EXPECT_NE(otherSeed.counters().sumSnr, counters.sumSnr) << "another seed, other frames";
    }
}

// The offsets follow from the order in octets(): six words, eight rate counts from octet 24, the
// fail map at 56, the SNR sum at 60, the LNA sum at 64, three band sums from 68 and the two length
// octets at 80. Rate slot 7 is therefore word 13.
TEST(RadioLink, CountersTravelAsEightyTwoLittleEndianOctets) {
    vdut::RadioCounters counters;
    counters.countTotal = 0x04030201;
    counters.rateCounts[7] = 0x0D;
    counters.sumSnr = -2;
    counters.sumBandGainIndex[2] = 0x12345678;
    counters.pktLenBytes = 0xABCD;
    const std::vector<uint8_t> octets = counters.octets();
    ASSERT_EQ(octets.size(), 82u);
    EXPECT_EQ(std::vector<uint8_t>(octets.begin(), octets.begin() + 4), std::vector<uint8_t>({1, 2, 3, 4}));
    EXPECT_EQ(octets[4 * 13], 0x0D);
    // The signed sum travels as two's complement, so -2 becomes 0xFFFFFFFE, low octet first.
    EXPECT_EQ(std::vector<uint8_t>(octets.begin() + 60, octets.begin() + 64), std::vector<uint8_t>({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(octets.begin() + 76, octets.end()),
              std::vector<uint8_t>({0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB}));
}

}  // namespace
