// The running firmware's command exchanges, the same cases by every way the
// transport carries them: SIM as the chain of single accesses, SIM beside
// the DUT, REMOTE (quellinkd runs the exchanges beside its DUT) and REMOTE to
// a quellinkd of protocol version 2 (the chain, one request per access).
// Faults are injected with settings, which reach quellinkd's DUT as well, and
// every way gives the same codes, texts and sequence numbers.  Both daemons
// are test builds on a clock that moves by itself, as the test's own does,
// so that waits of seconds take milliseconds.
#include <memory>
#include <string>
#include <vector>

#include "quellink.h"
#include "quellink_testing.h"
#include "running_dut.h"
#include "vdut/power_on.h"
#include "vormak/download.h"
#include "wire_testing/daemon_process.h"

namespace zqcmd_test {
namespace {

enum class Way { SimChain, Sim, Remote, RemoteVersion2 };

const char* nameOf(Way way) {
    switch (way) {
    case Way::SimChain: return "sim_chain";
    case Way::Sim: return "sim";
    case Way::Remote: return "remote";
    case Way::RemoteVersion2: return "remote_version_2";
    }
    return "?";
}

// One daemon of each version for the whole program.
const wire_testing::DaemonProcess& daemonOf(Way way) {
    static const auto current = std::make_unique<wire_testing::DaemonProcess>(
        std::vector<std::string>{QUELLINKD_TEST_DAEMON});
    static const auto older = std::make_unique<wire_testing::DaemonProcess>(
        std::vector<std::string>{QUELLINKD_TEST_DAEMON, "--serve-version", "2"});
    return way == Way::Remote ? *current : *older;
}

bool remote(Way way) { return way == Way::Remote || way == Way::RemoteVersion2; }

// A fault and what each command then gives.
struct FaultCase {
    const char* name;
    const char* variable;  // "" none
    const char* value;
    int getCode;        // a get of the MIB value
    int setsCode;       // three sets at once: the first fails with this (0: all done)
    int registerStatus; // vormak_register_get
    bool waitsForTimeOut = false;  // for seconds: the chain over REMOTE then polls by requests
};

const FaultCase kCases[] = {
    {"no_fault", "", "", 0, 0, 0},
    {"stuck_ending_before", "SIMFWFAULT", "stall=7", 9, 9, 3, true},
    {"buffer_never_granted", "SIMFWFAULT", "stall=1", 9, 9, 3, true},
    {"request_not_taken_up", "SIMFWFAULT", "stall=4", 9, 9, 3, true},
    {"never_answers", "SIMFWFAULT", "stall=5", 9, 9, 3, true},
    {"buffer_refused", "SIMFWFAULT", "refusebuffer", 10, 10, 3},
    {"wrong_sequence", "SIMFWFAULT", "wrongsequence", 11, 11, 3},
    {"wrong_type", "SIMFWFAULT", "wrongtype", 11, 11, 3},
    {"wrong_variable", "SIMFWFAULT", "wrongvariable", 11, 11, 3},
    {"failed_status", "SIMFWFAULT", "status=1", 13, 13, 3},
    {"empty_response", "SIMFWFAULT", "emptyresponse", 4, 4, 3},
    {"response_shorter_than_its_header", "SIMFWFAULT", "length=4", 4, 4, 3},
    {"state_word_unreadable", "SIMFAILREAD", "0x8200", 9, 9, 3},
    {"length_word_unreadable", "SIMFAILREAD", "0x8201", 9, 9, 3},
    {"request_write_fails", "SIMFAILWRITE", "0x8400", 9, 9, 3},
};

using Param = std::tuple<Way, FaultCase>;

class ExchangePaths : public RunningDut, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        FreshProcess::SetUp();
        vdut::powerOn(vdut::dut());  // the boot ROM starts downloaded firmware
        // The response is polled without pause: time passes as the clock is read.
        clock.setAdvancePerReadNs(100'000);
        const std::string image = std::string(BENCHKIT_BUILD_DIR) + "/firmware/uwb-sim.xbv";
        std::string settings = "SPITRANS=SIM";
        if (remote(way())) {
            ASSERT_TRUE(daemonOf(way()).ready()) << "the test daemon did not start";
            // The daemon may not have seen the previous test's client go yet.
            settings = daemonOf(way()).settings("SPIREMOTEWAIT=5");
        }
        quellink::testing::runExchangesAsChain(way() == Way::SimChain);
        ASSERT_EQ(vormak_connect(settings.c_str()), 0) << vormak_get_last_error();
        ASSERT_EQ(vormak_load_firmware(image.c_str()), 0) << vormak_get_last_error();
        ASSERT_EQ(vormak::toWordAddress(connection().commandBuffer()), kCommandWord);
        ASSERT_EQ(connection().set(kMibVar, value_, 3), vormak::kZqcmdOk);
    }
    Way way() const { return std::get<0>(GetParam()); }
    const FaultCase& fault() const { return std::get<1>(GetParam()); }
    void inject(const char* value) {
        if (*fault().variable != '\0') {
            ASSERT_EQ(quell_setvar(fault().variable, value), 0) << transportError();
        }
    }
    static std::string transportError() {
        const char* text = nullptr;
        quell_get_last_error(0, &text);
        return text ? text : "";
    }

    const uint8_t value_[3] = {1, 2, 3};
};

TEST_P(ExchangePaths, GiveTheSameCodesTextsAndSequenceNumbers) {
    inject(fault().value);
    vormak::commandSequenceCounter() = 0x40;
    Octets got;
    EXPECT_EQ(get(kMibVar, got), fault().getCode);
    if (fault().getCode == vormak::kZqcmdOk) {
        EXPECT_EQ(take(got), std::vector<uint8_t>(value_, value_ + 3));
    }
    EXPECT_EQ(got.data, nullptr);
    EXPECT_EQ(vormak::commandSequenceCounter(), 0x41);

    const uint8_t octets[3][2] = {{7, 1}, {7, 2}, {7, 3}};
    const std::vector<zqcmd_spi::SetOctets> sets = {{octets[0], 2}, {octets[1], 2}, {octets[2], 2}};
    const uint64_t requestsBefore = remote(way()) ? quellink::testing::remoteRequests() : 0;
    const zqcmd_spi::SetsResult result = connection().setMany(kMibVar, sets);
    EXPECT_EQ(result.code, fault().setsCode);
    EXPECT_EQ(result.done, fault().setsCode == vormak::kZqcmdOk ? 3u : 0u);
    EXPECT_EQ(vormak::commandSequenceCounter(), fault().setsCode == vormak::kZqcmdOk ? 0x44 : 0x42)
        << "a number for each command sent";
    if (remote(way()) && fault().setsCode == vormak::kZqcmdOk) {
        const uint64_t requests = quellink::testing::remoteRequests() - requestsBefore;
        if (way() == Way::Remote) {
            EXPECT_EQ(requests, 1u) << "three exchanges in one request";
        } else {
            EXPECT_GE(requests, 3u * 10u) << "each exchange as its accesses";
        }
    }

    vormak_register record{3, 0xEEEE, 0xEEEE};
    vormak::setLastError("kept");
    EXPECT_EQ(vormak_register_get(&record), fault().registerStatus);
    EXPECT_STREQ(vormak_get_last_error(), fault().registerStatus == 0 ? "kept" : vormak::kMsgCommandFailed);
    EXPECT_TRUE(transportLockIsFree());

    // Without the fault the next exchange brings the firmware back to idle.
    inject("");
    EXPECT_EQ(get(kMibVar, got), vormak::kZqcmdOk);
    take(got);
}

// Every case by every way, but the cases that wait for time-outs by the
// chain over REMOTE: there each poll is a request (seconds of them).
std::vector<Param> everyWay() {
    std::vector<Param> rows;
    for (const Way way : {Way::SimChain, Way::Sim, Way::Remote, Way::RemoteVersion2})
        for (const FaultCase& c : kCases)
            if (way != Way::RemoteVersion2 || !c.waitsForTimeOut) rows.emplace_back(way, c);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExchangePaths, ::testing::ValuesIn(everyWay()),
    [](const ::testing::TestParamInfo<Param>& row) {
        return std::string(nameOf(std::get<0>(row.param))) + "_" + std::get<1>(row.param).name;
    });

}  // namespace
}  // namespace zqcmd_test
