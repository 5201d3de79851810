// Radio test sessions against the firmware model's radio: the order it
// enforces, the receive link's counters, GPIO lines and stored settings.
#include <cstring>
#include <functional>
#include <numeric>
#include <string>

#include "radio_fixture.h"

namespace radio_test {
namespace {

using Step = std::function<int()>;

const vormak_tx_params kTx{20, 1, 5, 3, 0, 500, 0x0002, 0x0001, 0, 0};  // 160 Mb/s, 500 octets, 20 µs apart
const vormak_rx_params kRxBand1{1, 5, 0, 0x0001, 0x0002};                // TFC 5: band 1 only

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

// Frames per 100 ms read for kTx: preamble 9375 ns + 500 octets at 160 Mb/s + 20 µs gap.
constexpr uint64_t kPeriodNs = 9375 + 25000 + 20000;
// One period is 54375 ns, so a single read gives 100,000,000 / 54375 = 1839 whole frames and five
// give 9195. The multiplication comes first, in 64 bits: rounding down for each read separately
// would lose frames, and 50 reads would already exceed 32 bits.
constexpr uint32_t framesAfterReads(uint64_t reads) { return static_cast<uint32_t>(reads * 100'000'000 / kPeriodNs); }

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

// The node under test sends nothing: txStart is not called, and the frames counted are the peer's.
// Time moves on by 100 ms with each read while receiving, so the expected totals depend on the
// number of reads made so far, whichever kind they are.
TEST_F(ConnectedDut, ALinkSessionCountsThePeersFramesAsTheyArrive) {
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(txParams(), 0);
    ASSERT_EQ(rxStart(), 0);

    vormak_rx_counters first{};
    vormak_rx_counters second{};
    ASSERT_EQ(vormak_rx_read(&first), 0);
    ASSERT_EQ(vormak_rx_read(&second), 0);
    EXPECT_EQ(first.count_total, framesAfterReads(1));
    // Counters add up over reads and are not reset by them: 1839 after the first, 3678 after the
    // second.
    EXPECT_EQ(second.count_total, framesAfterReads(2));
    EXPECT_EQ(second.count_rate160, second.count_total) << "every frame good at rate code 3";
    EXPECT_EQ(second.count_rate53 + second.count_rate80 + second.count_rate480, 0u);
    EXPECT_EQ(second.count_error_all, 0u);
    EXPECT_EQ(second.pkt_len_bytes, 500);
    // The sums grow by one gain index per frame, so dividing by the frame count gives the average;
    // here it must lie between 7 and 11.
    EXPECT_GE(second.sum_lna_gain_index, 7 * second.count_total);
    EXPECT_LE(second.sum_lna_gain_index, 11 * second.count_total);
    EXPECT_EQ(second.sum_band_1_gain_index, second.sum_lna_gain_index);
    EXPECT_EQ(second.sum_band_2_gain_index + second.sum_band_3_gain_index, 0u) << "TFC 5 stays on band 1";

    // Reading the bins lets time pass too; band 1 holds every frame.
    vormak_rx_gain_bins band1{};
    vormak_rx_gain_bins band2{};
    ASSERT_EQ(vormak_rx_read_band_1(&band1), 0);
    ASSERT_EQ(vormak_rx_read_band_2(&band2), 0);
    const uint32_t* bins1 = band1.rx_gain_index_bin;
    // This is the third read, so the bins add up to 5517 frames.
    EXPECT_EQ(std::accumulate(bins1, bins1 + VORMAK_RX_GAIN_BINS, 0u), framesAfterReads(3));
    const uint32_t* bins2 = band2.rx_gain_index_bin;
    // Band 2 stays empty, yet reading it is the fourth read and lets another 100 ms pass.
    EXPECT_EQ(std::accumulate(bins2, bins2 + VORMAK_RX_GAIN_BINS, 0u), 0u);

    // Stopped: the counters stay readable and no longer grow.
    ASSERT_EQ(rxStop(), 0);
    vormak_rx_counters stopped{};
    ASSERT_EQ(vormak_rx_read(&stopped), 0);
    ASSERT_EQ(vormak_rx_read(&stopped), 0);
    // Still the total of the four reads made before the stop, 7356. The two reads after it add
    // nothing, so an extra read placed before rxStop would change this number.
    EXPECT_EQ(stopped.count_total, framesAfterReads(4));
}

TEST_F(ConnectedDut, APacketErrorRateLosesFramesReproducibly) {
    // The rate is given in parts per million: 100000 of 1000000 is 10 %.
    vdut::setSimulatedPacketErrorRate(100000);  // 10 %
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(txParams(), 0);
    // One complete reception of five reads. It uses EXPECT because a fatal ASSERT can only stand
    // in a function returning void, and this one returns the counters.
    auto measure = [] {
        vormak_rx_counters counters{};
        EXPECT_EQ(rxStart(), 0);
        for (int read = 0; read < 5; ++read) EXPECT_EQ(vormak_rx_read(&counters), 0);
        EXPECT_EQ(rxStop(), 0);
        return counters;
    };
    const vormak_rx_counters a = measure();
    const vormak_rx_counters b = measure();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "a new reception repeats the same numbers";

    // The total includes lost frames, so it is the same 9195 as without loss. It is asserted first
    // because the bounds below are worked out from it.
    ASSERT_EQ(a.count_total, framesAfterReads(5));
    // 9195 frames at 10 %: about 920 lost, far inside 800..1040.
    EXPECT_GT(a.count_error_all, 800u);
    EXPECT_LT(a.count_error_all, 1040u);
    EXPECT_EQ(a.count_error_all, a.count_error_fcs + a.count_error_hcs + a.count_error_discard);
    EXPECT_GT(a.count_error_fcs, a.count_error_hcs);
    EXPECT_EQ(a.fail_map, 7u) << "every kind of loss seen";
    // Lost frames count in the total but not under their rate.
    EXPECT_EQ(a.count_rate160, a.count_total - a.count_error_all);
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
