// connect opens the transport like every module's connect: any kind that
// reaches the virtual DUT, the one table of SIM* settings, and a state that
// orxbuslink shows.
#include <cstdlib>

#include "brisel_fixture.h"
#include "quellink.h"
#include "vdut/wifi_chip.h"

namespace orxbrisel_test {
namespace {

CallOutcome buslink(int nlhs, const std::vector<Value>& arguments) { return callModule("orxbuslink", nlhs, arguments); }

// QUELLINK_SIM_ADAPTERS for one test.
class WithAdapters : public Brisel {
protected:
    void SetUp() override {
        Brisel::SetUp();
        ::setenv("QUELLINK_SIM_ADAPTERS", "USB:3", 1);
    }
    void TearDown() override {
        ::unsetenv("QUELLINK_SIM_ADAPTERS");
        Brisel::TearDown();
    }
};

TEST_F(WithAdapters, ConnectReachesTheWifiChipBehindABenchAdapter) {
    const CallOutcome connected =
        brisel(1, {std::string("connect"), sampleFirmware(), std::string("SPITRANS=USB SPIPORT=3")});
    ASSERT_EQ(connected.rc, 0) << connected.error;
    ASSERT_EQ(connected.number(0), 0.0) << brisel_get_last_error();
    EXPECT_TRUE(vdut::wifiChip(vdut::dut())->firmwareRunning());
    EXPECT_EQ(brisel(1, {std::string("get_firmware_version_txt")}).text(0), "5.2.0.7");

    const CallOutcome state = buslink(0, {std::string("STATE")});
    ASSERT_EQ(state.rc, 0) << state.error;
    EXPECT_NE(state.console.find("ORXBUSLINK state:\n  SPITRANS "), std::string::npos) << state.console;
    EXPECT_NE(state.console.find(" USB\n  SPIPORT "), std::string::npos) << state.console;

    const CallOutcome absent =
        brisel(1, {std::string("connect"), sampleFirmware(), std::string("SPITRANS=USB SPIPORT=4")});
    EXPECT_EQ(absent.number(0), BRISEL_NOT_CONNECTED);
    EXPECT_EQ(std::string(brisel_get_last_error()), "connect: Unable to open transport USB: no USB adapter at port 4");
}

TEST_F(Brisel, ConnectTakesEverySimulatorSetting) {
    const struct {
        const char* settings;
        double status;
        const char* text;
    } cases[] = {
        {"SPITRANS=SIM SIMFAILREAD=0x10 SIMSEED=7 SIMPER=1.5", BRISEL_OK, "Operation completed successfully"},
        {"SPITRANS=SIM SIMCORRUPTREAD=0x20 SIMCHIPID=0x22", BRISEL_OK, "Operation completed successfully"},
        {"SPITRANS=SIM SIMFAILREAD=x", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMFAILREAD=x: 'x' is not a number from 0 to 65535"},
        {"SPITRANS=SIM SIMSEED=seven", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMSEED=seven: 'seven' is not a seed (a whole number 0 to 2^64-1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const CallOutcome outcome = brisel(1, {std::string("connect"), sampleFirmware(), std::string(c.settings)});
        ASSERT_EQ(outcome.rc, 0) << outcome.error;
        EXPECT_EQ(outcome.number(0), c.status);
        const std::string text = brisel_get_last_error();
        EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text);
    }
    // The seed reached the peer: settings act on the DUT, not on the library.
    ASSERT_EQ(brisel(1, {std::string("connect"), sampleFirmware(), std::string("SPITRANS=SIM SIMSEED=7")}).number(0),
              0.0);
    EXPECT_EQ(vdut::dut().peerSeed(), 7u);
}

// A script that connects with orxbrisel sees the transport in orxbuslink's
// state, and disconnect closes it.
TEST_F(Brisel, BuslinkShowsTheTransportThatConnectOpened) {
    radioOn();
    const CallOutcome state = buslink(1, {std::string("STATE")});
    ASSERT_EQ(state.rc, 0) << state.error;
    char transport[16] = {};
    ASSERT_EQ(ovaGetString(ovaGetField(state.result(0), 0, "SPITRANS"), transport, sizeof transport), 0);
    EXPECT_STREQ(transport, "SIM");
    ASSERT_EQ(brisel(1, {std::string("disconnect")}).number(0), 0.0);
    EXPECT_EQ(quell_isopen(), 0);
    EXPECT_EQ(buslink(0, {std::string("STATE")}).console, "\n   Not Connected\n\n");
}

}  // namespace
}  // namespace orxbrisel_test
