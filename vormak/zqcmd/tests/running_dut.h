// The fixture shared by the command transport tests: a running virtual DUT
// with the firmware model, connected, command channel set up, on a test clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quellink.h"
#include "timing/stopwatch.h"
#include "timing/test_clock.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"
#include "vormak/library.h"
#include "vormak/test_seams.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

namespace zqcmd_test {

using vormak::zqcmd_spi;

constexpr uint16_t kMibVar = 1000;  // served by the firmware's MIB store
constexpr uint16_t kCommandWord = 0x8200;  // the firmware model's command buffer
constexpr uint16_t kPduWord = 0x8400;

inline bool transportLockIsFree() {
    bool free = false;
    std::thread probe([&free] {
        if (quell_lock(0) != 0) {
            free = true;
            quell_unlock();
        }
    });
    probe.join();
    return free;
}

template <class Set>
vdut::UwbFirmwareFaults faultsWith(Set set) {
    vdut::UwbFirmwareFaults faults;
    set(faults);
    return faults;
}

struct Octets {
    uint8_t* data = nullptr;
    uint16_t count = 0;
};

// A running virtual DUT with the firmware model, connected and with its
// command channel set up, on a test clock.
class RunningDut : public ::testing::Test {
protected:
    void SetUp() override {
        resetAll();
        firmware = vdut::startUwbFirmware(vdut::dut());
        ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
        ASSERT_EQ(connection().openFromSlut(), vormak::kZqcmdOk);
        firmware->setMibValue(kMibVar, {1, 2, 3});
        vdut::dut().clearCounts();
    }
    void TearDown() override {
        quell_setvar("SPIDEBUG_REPRODUCIBLE", "OFF");
        resetAll();
    }
    static void resetAll() {
        vormak_disconnect();
        quell_close();
        vdut::dut().resetForTest();
    }
    static zqcmd_spi& connection() { return *vormak::library().connection; }

    int get(uint16_t varId, Octets& out) { return connection().get(varId, &out.data, &out.count); }
    std::vector<uint8_t> take(Octets& octets) {
        std::vector<uint8_t> copy(octets.data, octets.data + octets.count);
        connection().release(octets.data);
        octets = {};
        return copy;
    }

    benchkit::TestClock clock;
    vormak::ScopedLibraryClock installedClock{clock};
    std::shared_ptr<vdut::UwbFirmware> firmware;
};

}  // namespace zqcmd_test
