// A short bench session as a script runs it: connect with firmware, set the
// radio up, receive, and read counters that grow between reads.
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "timing/stopwatch.h"
#include "vdut/boot.h"
#include "vormak_fixture.h"
#include "xbvwriter/image_writer.h"

namespace orxvormak_test {
namespace {

// The sample image when it has been built; otherwise one laid out like it:
// code for both processors at byte 36 and a look-up table naming the entry
// points and the command buffer.
std::string firmwareImage() {
    const std::string sample = std::string(BENCHKIT_BUILD_DIR) + "/firmware/uwb-sim.xbv";
    if (std::filesystem::exists(sample)) return sample;

    using namespace xbvwriter;
    auto code = [](uint16_t processor) {
        const auto descriptor = vdut::makeBootDescriptor(processor);
        std::vector<uint16_t> words(descriptor.begin(), descriptor.end());
        words.resize(64, 0x4E71);
        return words;
    };
    const Chunk image = xbvwriter::image(
        {verf(1), firmwareList({fwdl(17, 36, code(1)), fwdl(33, 36, code(2)),
                                fwdl(16, 0x200, lookupTableWords({{1, 17, 36}, {2, 33, 36}, {9, 16, 0x400}})),
                                sltp(16, 0x200), infoList({text("IBIS", "orxvormak scenario image")})})});
    const std::string path = ::testing::TempDir() + "orxvormak_scenario_" + std::to_string(::getpid()) + ".xbv";
    std::string error;
    EXPECT_TRUE(writeFile(path, serialize(image), error)) << error;
    return path;
}

class Scenario : public vormak_testing::FreshProcess {
protected:
    // A powered DUT with its boot ROM, nothing loaded, as on the bench.
    void SetUp() override {
        FreshProcess::SetUp();
        vdut::installBootRom(vdut::dut());
    }

    // Runs a command that reports its status in slot `statusSlot` and expects success.
    CallOutcome run(const std::vector<Value>& arguments, int statusSlot = 0) {
        CallOutcome outcome = vormak(statusSlot + 1, arguments);
        EXPECT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(statusSlot), 0.0) << vormak_get_last_error();
        return outcome;
    }
};

TEST_F(Scenario, ConnectInitTransmitParametersReceiveAndReadTwice) {
    const std::string image = firmwareImage();
    SCOPED_TRACE(image);
    const CallOutcome connected = run({std::string("connect"), image});
    EXPECT_EQ(connected.console, "Connecting to DUT...success\nDownloading firmware...success\n");

    run({std::string("init_radio")});
    run({std::string("tx_set_params"), Fields{{"interval", 100}, {"rate", 7}, {"length", 512}, {"tfc", 5}}});
    run({std::string("rx_start"), Fields{{"tfc", 5}}});

    // One frame per 100 µs interval: 100 frames in each 10 ms waited.
    clock.advanceMs(10);
    const CallOutcome first = run({std::string("rx_read")}, 1);
    clock.advanceMs(10);
    const CallOutcome second = run({std::string("rx_read")}, 1);
    EXPECT_EQ(first.field(0, "count_total"), 100.0);
    EXPECT_EQ(second.field(0, "count_total"), 200.0);
    EXPECT_EQ(first.field(0, "count_rate480"), 100.0);
    EXPECT_EQ(second.field(0, "count_rate480"), 200.0);

    run({std::string("rx_stop")});
    run({std::string("disconnect")});
}

TEST_F(Scenario, BuildIdOfTheLoadedFirmwareAndOfAFile) {
    const std::string image = firmwareImage();
    const CallOutcome fromFile = run({std::string("get_firmware_build_id"), image}, 1);
    ASSERT_TRUE(fromFile.text(0).has_value());
    EXPECT_FALSE(fromFile.text(0)->empty());

    run({std::string("connect"), image});
    const CallOutcome loaded = run({std::string("get_firmware_build_id")}, 1);
    EXPECT_EQ(loaded.text(0), fromFile.text(0)) << "the downloaded image's build id";

    const CallOutcome missing = vormak(2, {std::string("get_firmware_build_id"), image + ".missing"});
    ASSERT_EQ(missing.rc, 0) << missing.error;
    EXPECT_EQ(missing.number(1), 7.0);
    EXPECT_EQ(missing.text(0), std::string());
    run({std::string("disconnect")});
}

TEST_F(Scenario, TransportSettingsReachTheTransport) {
    ASSERT_NE(quell_open("SPITRANS=SIM", 1, -1), 0);  // left open by an earlier session
    const CallOutcome connected =
        run({std::string("connect"), firmwareImage(), std::string("SPITRANS=SIM SIMPER=1.5 SPIBENCH=7")});
    EXPECT_EQ(connected.console, "Connecting to DUT...success\nDownloading firmware...success\n");
    EXPECT_STREQ(quell_getvar("SIMPER"), "1.5");
    EXPECT_STREQ(quell_getvar("SPIBENCH"), "7");
    EXPECT_NE(quell_isopen(), 0);
}

// A second connect is refused and leaves the first connection working: the
// transport it uses is not closed under it.
TEST_F(Scenario, ASecondConnectIsRefusedAndTheFirstStaysUsable) {
    const std::string image = firmwareImage();
    run({std::string("connect"), image});
    const CallOutcome again = vormak(1, {std::string("connect"), image});
    ASSERT_EQ(again.rc, 0) << again.error;
    EXPECT_EQ(again.number(0), 1.0);
    EXPECT_EQ(again.console, "Connecting to DUT...failure\nUnable to connect, object NULL pointer\n");
    EXPECT_NE(quell_isopen(), 0);
    run({std::string("init_radio")});
    run({std::string("disconnect")});
}

// Firmware whose boot descriptor is broken never answers: connect says so
// after about 2 s, not each radio command after its own time-outs.
TEST_F(Scenario, FirmwareThatNeverAnswersIsReportedAtConnect) {
    using namespace xbvwriter;
    auto code = [](uint16_t processor, bool broken) {
        const auto descriptor = vdut::makeBootDescriptor(processor);
        std::vector<uint16_t> words(descriptor.begin(), descriptor.end());
        if (broken) words[3] ^= 0x0100;
        return words;
    };
    const Chunk image = xbvwriter::image(
        {verf(1), firmwareList({fwdl(17, 36, code(1, true)), fwdl(33, 36, code(2, false)),
                                fwdl(16, 0x200, lookupTableWords({{1, 17, 36}, {2, 33, 36}, {9, 16, 0x400}})),
                                sltp(16, 0x200), infoList({text("IBIS", "broken boot check word")})})});
    const std::string path = ::testing::TempDir() + "orxvormak_broken_boot_" + std::to_string(::getpid()) + ".xbv";
    std::string error;
    ASSERT_TRUE(writeFile(path, serialize(image), error)) << error;

    const benchkit::ClockTime before = clock.now();
    const CallOutcome outcome = vormak(1, {std::string("connect"), path});
    EXPECT_LE(benchkit::elapsedMsBetween(before, clock.now()), 2200u);
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.number(0), 1.0);
    const std::string reason = vormak_get_last_error();
    EXPECT_EQ(reason.rfind("Firmware did not start: no answer on its command buffer", 0), 0u) << reason;
    EXPECT_EQ(outcome.console, "Connecting to DUT...success\nDownloading firmware...failure\n" + reason + "\n");
}

}  // namespace
}  // namespace orxvormak_test
