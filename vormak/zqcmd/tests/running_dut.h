// The command transport tests' fixture: the shared running DUT with a MIB
// value to exchange, and helpers for raw gets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quellink.h"
#include "quellink_testing.h"
#include "timing/stopwatch.h"
#include "timing/test_clock.h"
#include "vormak_testing/running_dut.h"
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

inline bool transportLockIsFree() { return quellink::testing::transportLockFreeForOthers(); }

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

// The shared running DUT, with a value in the firmware's MIB store and the
// access counters cleared.
class RunningDut : public vormak_testing::RunningDut {
protected:
    void SetUp() override {
        vormak_testing::RunningDut::SetUp();
        if (HasFatalFailure()) return;
        firmware->setMibValue(kMibVar, {1, 2, 3});
        vdut::dut().clearCounts();
    }

    int get(uint16_t varId, Octets& out) { return connection().get(varId, &out.data, &out.count); }
    std::vector<uint8_t> take(Octets& octets) {
        std::vector<uint8_t> copy(octets.data, octets.data + octets.count);
        connection().release(octets.data);
        octets = {};
        return copy;
    }
};

}  // namespace zqcmd_test
