// The simulated receive link: frame timing, bands, losses and repeatability.
#include "radio_link.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using vdut::RadioLink;
using vdut::RadioRxParams;
using vdut::RadioTxParams;

// Sets the three members from which RadioLink computes the frame period and picks the rate
// counter; the others keep their defaults.
RadioTxParams peer(uint16_t rate, uint16_t length, uint16_t interval) {
    RadioTxParams params;
    params.rate = rate;
    params.length = length;
    params.interval = interval;
    return params;
}

// The time-frequency code is the one receiver parameter that RadioLink reads.
RadioRxParams onTfc(uint16_t tfc) {
    RadioRxParams params;
    params.tfc = tfc;
    return params;
}

// An arriving frame adds one to a single bin of each band in use, so the total is the number of
// frames heard on that band.
uint32_t binTotal(const vdut::RadioGainBins& bins) { return std::accumulate(bins.begin(), bins.end(), 0u); }

TEST(RadioLink, FramesArriveAtThePeersRateLengthAndInterval) {
    struct Case {
        uint16_t rate, length, interval;
        uint64_t periodNs;
    };
    // The period is the 9375 ns preamble, the payload time and the interval in microseconds. In
    // the third row 500 octets are 4000 bits, which take 25000 ns at 160 Mb/s; with 20000 ns of
    // interval the period is 54375 ns.
    const Case cases[] = {
        {0, 1024, 100, 9375 + 1024 * 8 * 10000 / 533 + 100000},
        {7, 1024, 0, 9375 + 1024 * 8 * 10000 / 4800},
        {3, 500, 20, 9375 + 25000 + 20000},
        {9, 100, 0, 9375 + 100 * 8 * 10000 / 533},  // unknown rate code: counted as 53.3 Mb/s
        {5, 0, 0, 9375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " length " << c.length << " interval " << c.interval);
        RadioLink link(peer(c.rate, c.length, c.interval), onTfc(1), 0);
        EXPECT_EQ(link.framePeriodNs(), c.periodNs);
        // Time that is not a whole number of frames carries over to the next advance.
        link.advance(c.periodNs * 10 + c.periodNs / 2);
        EXPECT_EQ(link.counters().countTotal, 10u);
        // The extra nanosecond makes up for the halving of an odd period: for 9375 the link holds
        // 4687 ns, and 4688 more complete the eleventh frame.
        link.advance(c.periodNs / 2 + 1);
        EXPECT_EQ(link.counters().countTotal, 11u);
        const size_t rateIndex = c.rate < 8 ? c.rate : 0;
        EXPECT_EQ(link.counters().rateCounts[rateIndex], 11u);
        EXPECT_EQ(link.counters().pktLenBytes, c.length);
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
        RadioLink link(peer(0, 100, 0), onTfc(c.tfc), 0);
        link.advance(link.framePeriodNs() * 50);
        const bool used[] = {c.band1, c.band2, c.band3};
        for (int band = 1; band <= 3; ++band) {
            EXPECT_EQ(binTotal(link.gainBins(band)), used[band - 1] ? 50u : 0u) << "band " << band;
            // A frame adds a gain of at least 7 to a band it uses, so a zero sum means an unused
            // band.
            EXPECT_EQ(link.counters().sumBandGainIndex[band - 1] != 0, used[band - 1]) << "band " << band;
        }
    }
}

TEST(RadioLink, LossesFollowThePacketErrorRateAndRepeat) {
    struct Case {
        uint32_t ppm;
        uint32_t minLost, maxLost;  // of 10000 frames
    };
    // 10000 ppm is one percent, about 100 of 10000 frames, and the limits leave room for the
    // generator's spread. At 0 and 1000000 the loss test fails or holds for every draw, so those
    // counts are exact.
    for (const Case c : {Case{0, 0, 0}, Case{10000, 60, 140}, Case{500000, 4800, 5200}, Case{1000000, 10000, 10000}}) {
        SCOPED_TRACE(c.ppm);
        RadioLink link(peer(1, 64, 0), onTfc(1), c.ppm);
        RadioLink twin(peer(1, 64, 0), onTfc(1), c.ppm);
        link.advance(link.framePeriodNs() * 10000);
        twin.advance(twin.framePeriodNs() * 10000);
        const vdut::RadioCounters& counters = link.counters();
        EXPECT_EQ(counters.octets(), twin.counters().octets());
        EXPECT_GE(counters.errorAll, c.minLost);
        EXPECT_LE(counters.errorAll, c.maxLost);
        // A lost frame falls into exactly one of the three classes.
        EXPECT_EQ(counters.errorAll, counters.errorFcs + counters.errorHcs + counters.errorDiscard);
        EXPECT_EQ(counters.rateCounts[1], 10000 - counters.errorAll);
        EXPECT_EQ(counters.pktLenBytes, c.ppm == 1000000 ? 0 : 64) << "only good frames set the length";
    }
}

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
    // Six words come before rateCounts, so its entry 7 is word 13.
    EXPECT_EQ(octets[4 * 13], 0x0D);
    // sumSnr is word 15, at octet 60, and -2 travels as 0xFFFFFFFE.
    EXPECT_EQ(std::vector<uint8_t>(octets.begin() + 60, octets.begin() + 64), std::vector<uint8_t>({0xFE, 0xFF, 0xFF, 0xFF}));
    // The third band's sum is word 19, at octet 76; the 16-bit length fills octets 80 and 81.
    EXPECT_EQ(std::vector<uint8_t>(octets.begin() + 76, octets.end()),
              std::vector<uint8_t>({0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB}));
}

}  // namespace
