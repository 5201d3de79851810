// Reception from the simulated peer and transmission, on the test clock.
#include <cmath>
#include <cstring>
#include <vector>

#include "fixture.h"

namespace brisel_test {
namespace {

// Rate counter `rate` (0..27): the words after the eleven before ctr_rate1.
uint32_t rateCounter(const brisel_rx_counters& c, int rate) {
    // 39 words is the size of the whole record, which records_test.cpp asserts. The rate counters
    // must stay contiguous and in rate order for the index 11 + rate to hold.
    uint32_t words[39];
    std::memcpy(words, &c, sizeof words);
    return words[11 + rate];
}

uint32_t rateSum(const brisel_rx_counters& c, int first, int count) {
    // Covers the half-open range from first to first + count, so (12, 16) sums both 11n groups, 12
    // to 27.
    uint32_t sum = 0;
    for (int k = first; k < first + count; ++k) sum += rateCounter(c, k);
    return sum;
}

class Receive : public Library {
protected:
    // Leaves reception running, so a test can go on reading or must stop it before starting again.
    // EXPECT is used because ASSERT can't be used in a function that returns a value.
    brisel_rx_counters receiveFor(uint64_t ms, brisel_rx_params params) {
        EXPECT_EQ(brisel_rx_start(&params), BRISEL_OK) << lastError();
        clock.advanceMs(ms);
        brisel_rx_counters counters{};
        EXPECT_EQ(brisel_rx_read(&counters), BRISEL_OK) << lastError();
        return counters;
    }
    static brisel_rx_params channel(uint16_t iface, uint16_t channel, uint16_t flags = 0) {
        // Zeroing leaves freq at 0, which tuneChannel takes as the channel's own centre.
        brisel_rx_params p{};
        p.iface = iface;
        p.channel = channel;
        p.flags = flags;
        return p;
    }
};

TEST_F(Receive, CountersGrowWithTheClockAndAddUp) {
    radioOn();
    brisel_rx_params params = channel(0, 6);
    ASSERT_EQ(brisel_rx_start(&params), BRISEL_OK);
    brisel_rx_counters c{};
    ASSERT_EQ(brisel_rx_read(&c), BRISEL_OK);
    // No time has passed on the test clock since the start, so not even frame 0 has arrived.
    EXPECT_EQ(c.ctr_total, 0u);

    clock.advanceMs(500);
    ASSERT_EQ(brisel_rx_read(&c), BRISEL_OK);
    EXPECT_EQ(c.ctr_total, 500u);  // one frame per millisecond
    EXPECT_EQ(c.ctr_no_error, 500u);
    EXPECT_EQ(c.interval, 500u);
    EXPECT_EQ(rateSum(c, 0, 28), c.ctr_no_error);
    EXPECT_GT(rateSum(c, 0, 4), 0u);  // 11b rates at 2.4 GHz
    EXPECT_EQ(rateSum(c, 12, 16), 0u);  // no 11n without the flag
    // The simulated level at 2.4 GHz is -42 with -3 to +3 of fading, so the average can't leave
    // -45 to -39.
    EXPECT_GE(c.rssi_avg, -45);
    EXPECT_LE(c.rssi_avg, -39);
    // The noise floor is -92. A mean level of -41.6 truncates to -41 and predicts 51, while the
    // matching mean SNR of 50.4 truncates to 50, hence the tolerance of 1.
    EXPECT_NEAR(c.snr_avg, c.rssi_avg + 92, 1);  // each average is truncated

    ASSERT_EQ(brisel_rx_stop(nullptr), BRISEL_OK);
    clock.advanceMs(500);
    brisel_rx_counters stopped{};
    ASSERT_EQ(brisel_rx_read(&stopped), BRISEL_OK);  // frozen at the stop
    EXPECT_EQ(stopped.ctr_total, 500u);
    EXPECT_EQ(stopped.interval, 500u);
}

TEST_F(Receive, RatesFollowTheReceiveParameters) {
    struct Range {
        int first, end;
    };
    const struct {
        const char* name;
        brisel_rx_params params;
        std::vector<Range> rates;  // the rate counters that count, all others stay 0
    } cases[] = {
        {"2.4 GHz legacy", channel(0, 1), {{0, 12}}},
        {"5 GHz legacy", channel(1, 36), {{4, 12}}},
        {"5 GHz 11n", channel(1, 149, BRISEL_RX_HT), {{4, 20}}},
        {"2.4 GHz 11n short GI", channel(0, 11, BRISEL_RX_HT | BRISEL_RX_SHORT_GI), {{0, 12}, {20, 28}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case connects afresh, because the case before left its reception running.
        brisel_testing_reset();
        radioOn();
        // 2000 frames over at most 20 rates give about 100 for each rate, enough for every allowed
        // counter to be hit.
        const brisel_rx_counters counters = receiveFor(2000, c.params);
        for (int rate = 0; rate < 28; ++rate) {
            bool allowed = false;
            for (const Range& r : c.rates) allowed = allowed || (rate >= r.first && rate < r.end);
            if (allowed) {
                EXPECT_GT(rateCounter(counters, rate), 0u) << "rate " << rate;
            } else {
                EXPECT_EQ(rateCounter(counters, rate), 0u) << "rate " << rate;
            }
        }
    }
}

TEST_F(Receive, PacketErrorRateAndSeedGiveRepeatableCounters) {
    radioOn("SPITRANS=SIM SIMPER=10 SIMSEED=42");
    const brisel_rx_counters first = receiveFor(20000, channel(0, 6));
    EXPECT_EQ(first.ctr_total, 20000u);
    EXPECT_EQ(first.ctr_total, first.ctr_no_error + first.ctr_crc_error + first.ctr_bad_signal);
    const double per = 1.0 - static_cast<double>(first.ctr_no_error) / first.ctr_total;
    // About 2000 of the 20000 frames are lost. The standard deviation of the share is near 0.002,
    // so 0.01 leaves wide room.
    EXPECT_NEAR(per, 0.10, 0.01);
    EXPECT_GT(first.ctr_bad_signal, 0u);
    // One loss in four is a bad signal, so roughly 500 stand against 1500 CRC errors.
    EXPECT_GT(first.ctr_crc_error, first.ctr_bad_signal);

    // Same seed, read in many small steps: the same counters.
    brisel_testing_reset();
    radioOn("SPITRANS=SIM SIMPER=10 SIMSEED=42");
    brisel_rx_params params = channel(0, 6);
    ASSERT_EQ(brisel_rx_start(&params), BRISEL_OK);
    brisel_rx_counters again{};
    // 40 steps of 500 ms reach the same 20000 ms as the single read above, which makes even the
    // interval equal.
    for (int k = 0; k < 40; ++k) {
        clock.advanceMs(500);
        ASSERT_EQ(brisel_rx_read(&again), BRISEL_OK);
    }
    // Comparing bytes also covers the current and average signal values. The record is 39 words
    // without padding, so no stray bytes can differ.
    EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);

    brisel_testing_reset();
    radioOn("SPITRANS=SIM SIMPER=10 SIMSEED=43");
    const brisel_rx_counters otherSeed = receiveFor(20000, channel(0, 6));
    // The seeds are fixed, so this comparison gives the same result on every run.
    EXPECT_NE(otherSeed.ctr_no_error, first.ctr_no_error);
}

// SIMSEED is decimal or 0x hexadecimal: a leading 0 is no octal prefix.
TEST_F(Receive, SeedIsDecimalOrHexadecimal) {
    // Starts from a reset for each seed, so two results can differ only through the seed text.
    const auto counters = [&](const std::string& seed) {
        brisel_testing_reset();
        radioOn(("SPITRANS=SIM SIMPER=10 SIMSEED=" + seed).c_str());
        return receiveFor(2000, channel(0, 6));
    };
    const brisel_rx_counters ten = counters("10");
    for (const char* same : {"010", "0x0A", "0XA", "0000000010"}) {
        SCOPED_TRACE(same);
        const brisel_rx_counters read = counters(same);
        EXPECT_EQ(std::memcmp(&read, &ten, sizeof ten), 0);
    }
    // Read as octal, "010" would be 8. This shows that seeds 8 and 10 give different counters, so
    // the loop above would notice the mistake.
    const brisel_rx_counters eight = counters("8");
    EXPECT_NE(std::memcmp(&eight, &ten, sizeof ten), 0);
    const brisel_rx_counters nine = counters("9");
    // 9 is no octal digit, so an octal reading would refuse this text or stop after the 0.
    const brisel_rx_counters zeroNine = counters("09");
    EXPECT_EQ(std::memcmp(&zeroNine, &nine, sizeof nine), 0);
}

TEST_F(Receive, CrystalTrimPullsTheFrequencyOffset) {
    radioOn();
    const int32_t centred = receiveFor(1000, channel(0, 1)).freq_offset_avg;
    ASSERT_EQ(brisel_rx_stop(nullptr), BRISEL_OK);
    const brisel_xtal_trim trim{96};
    ASSERT_EQ(brisel_set_xtal_trim(&trim), BRISEL_OK);
    // The peer's own crystal error follows from the seed and is the same in both receptions, so
    // subtracting removes it and leaves the effect of the trim.
    const int32_t trimmed = receiveFor(1000, channel(0, 1)).freq_offset_avg;
    // 32 steps of 1/8 ppm at 2412 MHz: 9648 Hz, give or take the jitter's mean.
    EXPECT_NEAR(centred - trimmed, 9648, 40);
}

// Trimming while watching the offset: the frames after the trim carry the
// new offset, those before keep theirs in the average.
TEST_F(Receive, CrystalTrimDuringReceptionActsAtOnce) {
    radioOn();
    const brisel_rx_counters before = receiveFor(1000, channel(0, 1));
    const brisel_xtal_trim trim{96};
    ASSERT_EQ(brisel_set_xtal_trim(&trim), BRISEL_OK);
    clock.advanceMs(1000);
    brisel_rx_counters after{};
    ASSERT_EQ(brisel_rx_read(&after), BRISEL_OK);
    // 9648 Hz for 32 steps at 2412 MHz; the current frame's jitter is +-200 Hz.
    EXPECT_NEAR(before.freq_offset_cur - after.freq_offset_cur, 9648, 400);
    // The second average spans 2000 frames, 1000 at the old offset and 1000 at the new, so it
    // moves by half the step, 4824 Hz.
    EXPECT_NEAR(before.freq_offset_avg - after.freq_offset_avg, 9648 / 2, 40);
}

TEST_F(Library, TransmissionCountsDownAndTheFrameCountPersists) {
    radioOn();
    const brisel_tx_persist_data persist{10};
    ASSERT_EQ(brisel_tx_set_persist_data(&persist), BRISEL_OK);
    brisel_tx_params params{};
    params.channel = 6;
    params.rate = 4;
    params.length = 100;
    // Well above the airtime of 154 us for 100 octets at rate 4, so the interval is accepted.
    params.interval = 1000;
    ASSERT_EQ(brisel_tx_set_params(&params), BRISEL_OK) << lastError();

    // The second run sets neither the count nor the parameters again, so it shows that both
    // outlast tx_stop.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(brisel_tx_start(nullptr), BRISEL_OK);
        brisel_tx_counters c{};
        ASSERT_EQ(brisel_tx_read(&c), BRISEL_OK);
        EXPECT_EQ(c.ctr_frames_left_to_send, 9u);  // the first frame leaves at once
        EXPECT_EQ(c.flags, BRISEL_TX_ACTIVE);
        clock.advanceMs(5);
        ASSERT_EQ(brisel_tx_read(&c), BRISEL_OK);
        // 5 ms after the start, 5 + 1 = 6 of the 10 frames have left.
        EXPECT_EQ(c.ctr_frames_left_to_send, 4u);
        clock.advanceMs(50);
        ASSERT_EQ(brisel_tx_read(&c), BRISEL_OK);
        // At 55 ms the elapsed time would allow 56 frames, so this also checks that the remainder
        // stops at 0.
        EXPECT_EQ(c.ctr_frames_left_to_send, 0u);
        EXPECT_EQ(c.flags, 0u);
        ASSERT_EQ(brisel_tx_stop(nullptr), BRISEL_OK);
    }

    // Zero frames: continuous until tx_stop, which freezes the counters.
    const brisel_tx_persist_data continuous{0};
    ASSERT_EQ(brisel_tx_set_persist_data(&continuous), BRISEL_OK);
    ASSERT_EQ(brisel_tx_set_params(&params), BRISEL_OK);
    ASSERT_EQ(brisel_tx_start(nullptr), BRISEL_OK);
    brisel_tx_counters c{};
    ASSERT_EQ(brisel_tx_read(&c), BRISEL_OK);
    EXPECT_EQ(c.flags, BRISEL_TX_ACTIVE | BRISEL_TX_CONTINUOUS);
    ASSERT_EQ(brisel_tx_stop(nullptr), BRISEL_OK);
    ASSERT_EQ(brisel_tx_read(&c), BRISEL_OK);
    // Stopping clears the active flag but keeps the continuous one, so a reader can still tell
    // which kind of transmission it was.
    EXPECT_EQ(c.flags, BRISEL_TX_CONTINUOUS);
}

}  // namespace
}  // namespace brisel_test
