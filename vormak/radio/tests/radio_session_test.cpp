// Radio test sessions against the firmware model's radio: the order it
// enforces, the receive link's counters on the test clock, GPIO lines and
// stored settings.
#include <cstring>
#include <functional>
#include <numeric>
#include <string>

#include "radio_fixture.h"

namespace radio_test {
namespace {

using Step = std::function<int()>;

const vormak_tx_params kTx{100, 1, 5, 3, 0, 500, 0x0002, 0x0001, 0, 0};  // 160 Mb/s, 500 octets, one per 100 µs
const vormak_rx_params kRxBand1{1, 5, 0, 0x0001, 0x0002};                 // TFC 5: band 1 only
const vormak_rx_params kRxBands12{1, 8, 0, 0x0001, 0x0002};               // TFC 8: bands 1 and 2
constexpr uint64_t kIntervalNs = 100'000;

// Short names without arguments, so that sequences of commands can be written as lists of Steps.
int init() { return vormak_init_radio(); }
int deinit() { return vormak_deinit_radio(); }
int txParams() { return vormak_tx_set_params(&kTx); }
int txStart() { return vormak_tx_start(); }
int rxStart() { return vormak_rx_start(&kRxBand1); }
int rxStop() { return vormak_rx_stop(); }
// Only the status matters to the users of this step, so the counters read are dropped.
int rxRead() {
    vormak_rx_counters counters;
    return vormak_rx_read(&counters);
}

vormak_rx_counters readCounters() {
    vormak_rx_counters counters{};
    EXPECT_EQ(vormak_rx_read(&counters), 0);
    return counters;
}

vormak_rx_gain_bins readBins(int band) {
    int (*const reads[])(vormak_rx_gain_bins*) = {vormak_rx_read_band_1, vormak_rx_read_band_2, vormak_rx_read_band_3};
    vormak_rx_gain_bins bins{};
    EXPECT_EQ(reads[band - 1](&bins), 0) << "band " << band;
    return bins;
}

uint32_t binTotal(const vormak_rx_gain_bins& bins) {
    return std::accumulate(std::begin(bins.rx_gain_index_bin), std::end(bins.rx_gain_index_bin), 0u);
}

// Sum of the gain indexes the bins count: what the counters' band sum holds.
uint32_t binGainSum(const vormak_rx_gain_bins& bins) {
    uint32_t sum = 0;
    for (uint32_t index = 0; index < VORMAK_RX_GAIN_BINS; ++index) sum += index * bins.rx_gain_index_bin[index];
    return sum;
}

bool sameCounters(const vormak_rx_counters& a, const vormak_rx_counters& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each case brings the radio into a state with valid steps, then sends one command that does not
// fit it. The status is 3 for a refused set and 2 for a refused get.
TEST_F(ConnectedDut, CommandsOutOfOrderAnswerANonZeroStatusAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<Step> before;
        Step offending;
        int status;
    };
    const vormak_cw_params cw{1, 0, 10, 3};
    const Step cwStart = [&] { return vormak_cw_start(&cw); };
    const Case cases[] = {
        {"transmit before its parameters", {init}, txStart, 3},
        {"transmit parameters before init", {}, txParams, 3},
        {"counters before any receive", {init, txParams}, rxRead, 2},
        {"gain bins before any receive", {init}, [] {
             vormak_rx_gain_bins bins;
             return vormak_rx_read_band_3(&bins);
         }, 2},
        {"carrier wave before init", {}, cwStart, 3},
        {"stop a carrier wave never started", {init}, [] { return vormak_cw_stop(); }, 3},
        {"receive while transmitting", {init, txParams, txStart}, rxStart, 3},
        {"carrier wave while receiving", {init, rxStart}, cwStart, 3},
        {"new transmit parameters while transmitting", {init, txParams, txStart}, txParams, 3},
        {"stop a transmission never started", {init, txParams}, [] { return vormak_tx_stop(); }, 3},
        {"stop a reception never started", {init}, rxStop, 3},
        {"deinit before init", {}, deinit, 3},
        {"counters forgotten by deinit", {init, rxStart, rxStop, deinit, init}, rxRead, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A newly started firmware for each case, so that no initialisation or running activity is
        // left from the one before.
        firmware = vdut::startUwbFirmware(vdut::dut());
        // A preparation step that fails ends the test, as the offending command would then be
        // tried in the wrong state.
        for (const Step& step : c.before) ASSERT_EQ(step(), 0);
        // Taken after the preparation, so that the comparison shows the effect of the refused
        // command alone.
        const vdut::RadioSnapshot before = radio().snapshot();
        EXPECT_EQ(c.offending(), c.status);
        EXPECT_STREQ(vormak_get_last_error(), vormak::kMsgCommandFailed);
        EXPECT_EQ(radio().snapshot().activity, before.activity);
        EXPECT_EQ(radio().snapshot().initialised, before.initialised);
    }
}

TEST_F(ConnectedDut, ALinkSessionCountsThePeersFramesAsTheyArrive) {
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(txParams(), 0);
    ASSERT_EQ(rxStart(), 0);

    EXPECT_EQ(readCounters().count_total, 0u) << "no time has passed";
    clock.advanceMs(100);
    const vormak_rx_counters first = readCounters();
    clock.advanceMs(100);
    const vormak_rx_counters second = readCounters();
    EXPECT_EQ(first.count_total, 1000u);
    EXPECT_EQ(second.count_total, 2000u);
    EXPECT_EQ(second.count_rate160, second.count_total) << "every frame good at rate code 3";
    EXPECT_EQ(second.count_rate53 + second.count_rate80 + second.count_rate480, 0u);
    EXPECT_EQ(second.count_error_all, 0u);
    EXPECT_EQ(second.pkt_len_bytes, 500);
    EXPECT_GE(second.sum_lna_gain_index, 7 * second.count_total);
    EXPECT_LE(second.sum_lna_gain_index, 11 * second.count_total);
    EXPECT_EQ(second.sum_band_1_gain_index, second.sum_lna_gain_index);
    EXPECT_EQ(second.sum_band_2_gain_index + second.sum_band_3_gain_index, 0u) << "TFC 5 stays on band 1";

    // Band 1 holds every frame; the other bands none.
    EXPECT_EQ(binTotal(readBins(1)), 2000u);
    EXPECT_EQ(binTotal(readBins(2)), 0u);

    // Stopped: the counters stay readable and no longer grow.
    clock.advanceMs(50);
    ASSERT_EQ(rxStop(), 0);
    clock.advanceMs(500);
    EXPECT_EQ(readCounters().count_total, 2500u);
    EXPECT_EQ(binTotal(readBins(1)), 2500u);
}

// The clock moves by `intervals` frame intervals of kTx between rx start and
// the read; every frame that ended by then is counted, lost or good.
struct RateCase {
    const char* name;
    uint32_t errorPpm;
    uint32_t intervals;
    uint32_t minLost, maxLost;
};

class FramesFollowTheClock : public ConnectedDut, public testing::WithParamInterface<RateCase> {};

TEST_P(FramesFollowTheClock, OneFramePerIntervalWaited) {
    const RateCase& c = GetParam();
    vdut::setSimulatedPacketErrorRate(c.errorPpm);
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(txParams(), 0);
    ASSERT_EQ(rxStart(), 0);

    clock.advanceNs(c.intervals * kIntervalNs - 1);
    EXPECT_EQ(readCounters().count_total, c.intervals - 1) << "the last frame has not ended yet";
    clock.advanceNs(1);
    const vormak_rx_counters counters = readCounters();
    EXPECT_EQ(counters.count_total, c.intervals);
    EXPECT_GE(counters.count_error_all, c.minLost);
    EXPECT_LE(counters.count_error_all, c.maxLost);
    EXPECT_EQ(counters.count_rate160, counters.count_total - counters.count_error_all);
}

// Lost frames within 4.5 standard deviations of the packet error rate.
INSTANTIATE_TEST_SUITE_P(
    ConnectedDut, FramesFollowTheClock,
    testing::Values(RateCase{"OneInterval", 0, 1, 0, 0}, RateCase{"OneSecond", 0, 10000, 0, 0},
                    RateCase{"OneMinute", 0, 600000, 0, 0}, RateCase{"TenPercentLost", 100000, 20000, 1800, 2200},
                    RateCase{"EveryFrameLost", 1000000, 3000, 3000, 3000}),
    [](const testing::TestParamInfo<RateCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ConnectedDut, CountersAndGainBinsReadAtOneMomentAgree) {
    vdut::setSimulatedPacketErrorRate(100000);
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(txParams(), 0);
    ASSERT_EQ(vormak_rx_start(&kRxBands12), 0);

    for (uint64_t waitMs : {0, 37, 250, 1}) {
        SCOPED_TRACE(testing::Message() << "after another " << waitMs << " ms");
        clock.advanceMs(waitMs);
        // Bins first, then the counters: reads take no time on the DUT's clock.
        const vormak_rx_gain_bins band1 = readBins(1);
        const vormak_rx_gain_bins band2 = readBins(2);
        const vormak_rx_gain_bins band3 = readBins(3);
        const vormak_rx_counters counters = readCounters();
        EXPECT_EQ(binTotal(band1), counters.count_total) << "every frame, lost or good, on band 1";
        EXPECT_EQ(binTotal(band2), counters.count_total);
        EXPECT_EQ(binTotal(band3), 0u) << "TFC 8 hops over bands 1 and 2";
        EXPECT_EQ(binGainSum(band1), counters.sum_band_1_gain_index);
        EXPECT_EQ(binGainSum(band2), counters.sum_band_2_gain_index);
        EXPECT_EQ(counters.sum_band_3_gain_index, 0u);
    }
    EXPECT_EQ(readCounters().count_total, 2880u);
}

TEST_F(ConnectedDut, ReadsThatDoNotMoveTheClockDoNotChangeTheCounts) {
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(txParams(), 0);
    ASSERT_EQ(rxStart(), 0);
    clock.advanceMs(10);
    const vormak_rx_counters first = readCounters();
    const uint32_t firstBins = binTotal(readBins(1));
    ASSERT_EQ(first.count_total, 100u);
    for (int read = 0; read < 20; ++read) {
        EXPECT_TRUE(sameCounters(readCounters(), first)) << "read " << read;
        EXPECT_EQ(binTotal(readBins(1 + read % 3)), read % 3 == 0 ? firstBins : 0u) << "read " << read;
    }
}

TEST_F(ConnectedDut, APacketErrorRateLosesFramesReproducibly) {
    vdut::setSimulatedPacketErrorRate(100000);  // 10 %
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(txParams(), 0);
    // One reception of 500 ms, the counters read after each wait.
    auto measure = [this](std::vector<uint64_t> waitsMs) {
        vormak_rx_counters counters{};
        EXPECT_EQ(rxStart(), 0);
        for (uint64_t ms : waitsMs) {
            clock.advanceMs(ms);
            counters = readCounters();
        }
        EXPECT_EQ(rxStop(), 0);
        return counters;
    };
    const vormak_rx_counters a = measure({100, 100, 100, 100, 100});
    EXPECT_TRUE(sameCounters(measure({100, 100, 100, 100, 100}), a)) << "a new reception repeats the same numbers";
    EXPECT_TRUE(sameCounters(measure({500}), a)) << "one read at the end: the same frames";
    EXPECT_TRUE(sameCounters(measure({1, 0, 0, 233, 17, 249}), a)) << "uneven reads: the same frames";

    ASSERT_EQ(a.count_total, 5000u);
    // 5000 frames at 10 %: about 500 lost, far inside 400..600.
    EXPECT_GT(a.count_error_all, 400u);
    EXPECT_LT(a.count_error_all, 600u);
    EXPECT_EQ(a.count_error_all, a.count_error_fcs + a.count_error_hcs + a.count_error_discard);
    EXPECT_GT(a.count_error_fcs, a.count_error_hcs);
    EXPECT_EQ(a.fail_map, 7u) << "every kind of loss seen";
    EXPECT_EQ(a.count_rate160, a.count_total - a.count_error_all);

    vdut::dut().setPeerSeed(2);
    const vormak_rx_counters otherSeed = measure({500});
    EXPECT_EQ(otherSeed.count_total, 5000u);
    EXPECT_NE(otherSeed.sum_snr, a.sum_snr) << "another seed, other frames";
}

// Follows the levels through all three calls: direction, driven outputs and applied inputs.
TEST_F(ConnectedDut, GpioLinesKeepDirectionAndLevels) {
    const vormak_gpio_assignment lowByteOut{0x00FF};
    ASSERT_EQ(vormak_gpio_assign(&lowByteOut), 0);
    // Only lines under the mask are changed, so 0xFFFF under 0x0F0F is stored as 0x0F0F.
    const vormak_gpio_levels drive{0x0F0F, 0xFFFF};
    ASSERT_EQ(vormak_gpio_set(&drive), 0);
    radio().setGpioInputs(0xA0F0);

    vormak_gpio_levels read{0xFFFF, 0};
    ASSERT_EQ(vormak_gpio_get(&read), 0);
    // Low byte from the outputs 0x0F0F, so 0x0F; high byte from the inputs 0xA0F0, so 0xA0. The
    // inputs' low byte 0xF0 is not seen, as those lines are outputs.
    EXPECT_EQ(read.value, 0xA00F) << "outputs as driven in the low byte, inputs as applied in the high byte";
    const vdut::RadioSnapshot state = radio().snapshot();
    EXPECT_EQ(state.gpioDirection, 0x00FF);
    // The upper lines keep the level set for them although they are inputs at present.
    EXPECT_EQ(state.gpioOutputs, 0x0F0F);

    const vormak_gpio_levels release{0x000F, 0x0000};
    ASSERT_EQ(vormak_gpio_set(&release), 0);
    read = {0x00FF, 0};
    ASSERT_EQ(vormak_gpio_get(&read), 0);
    EXPECT_EQ(read.value, 0x0000);
}

TEST_F(ConnectedDut, CrystalTrimAndPcieSettingsAreStored) {
    // Empty until a trim is set, so the value found below can only come from this test's command.
    EXPECT_FALSE(radio().snapshot().xtalTrim.has_value());
    const vormak_xtal_trim trim{0x0123};
    const vormak_pcie_tx_level level{7};
    const vormak_pcie_de_emphasis emphasis{0x8002};
    ASSERT_EQ(vormak_set_xtal_trim(&trim), 0);
    ASSERT_EQ(vormak_set_pcie_tx_level(&level), 0);
    ASSERT_EQ(vormak_set_pcie_de_emphasis(&emphasis), 0);
    const vdut::RadioSnapshot state = radio().snapshot();
    EXPECT_EQ(state.xtalTrim, 0x0123);
    EXPECT_EQ(state.pcieTxLevel, 7);
    EXPECT_EQ(state.pcieDeEmphasis, 0x8002);
}

// The typed exports build payloads of a fixed size, so short ones are sent through vormak_mib_set,
// which passes the octets on as they are.
TEST_F(ConnectedDut, TheFirmwareRefusesPayloadsTooShortForTheirRecord) {
    struct Case {
        uint16_t varId;
        Octets payload;
        uint16_t firmwareStatus;
    };
    const Octets ones(24, 1);
    // The first count octets of the 24 ones, so the lengths are wrong but the leading start octet
    // is right.
    auto first = [&ones](size_t count) { return Octets(ones.begin(), ones.begin() + static_cast<long>(count)); };
    const Case cases[] = {
        {262, first(7), vdut::kStatusBadLength},
        {262, {0, 0, 0, 0, 0, 0, 0, 0}, vdut::kStatusBadRequest},  // start octets begin with 1
        {260, first(7), vdut::kStatusBadLength},
        {264, first(19), vdut::kStatusBadLength},
        {267, first(9), vdut::kStatusBadLength},
        {211, first(1), vdut::kStatusBadLength},
        {212, first(3), vdut::kStatusBadLength},
        {214, first(1), vdut::kStatusBadLength},
        {285, first(1), vdut::kStatusBadLength},
        {286, first(1), vdut::kStatusBadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.varId << " with " << c.payload.size() << " octets");
        // The caller sees status 3 for each refusal; the firmware's own reason is found in octet 4
        // of its response.
        EXPECT_EQ(vormak_mib_set(c.varId, c.payload.data(), static_cast<int>(c.payload.size())), 3);
        EXPECT_EQ(firmware->lastExchange().response.at(4), c.firmwareStatus);
    }
    // The refused commands left no trace: not initialised, no direction set and no trim stored.
    const vdut::RadioSnapshot state = radio().snapshot();
    EXPECT_FALSE(state.initialised);
    EXPECT_EQ(state.gpioDirection, 0);
    EXPECT_FALSE(state.xtalTrim.has_value());
}

}  // namespace
}  // namespace radio_test
