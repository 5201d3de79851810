// The front end's tests: module calls as a script makes them, on the shared
// running DUT.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "quellink.h"
#include "kit_testing/module_call.h"
#include "timing/test_clock.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"
#include "vormak/library.h"
#include "vormak/test_seams.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"
#include "vormak_testing/running_dut.h"

namespace orxvormak_test {

using namespace kit::testing;

// Variable ids of the radio test commands on the wire.
inline constexpr uint16_t kVarGpioAssign = 211;
inline constexpr uint16_t kVarGpioLevels = 212;
inline constexpr uint16_t kVarXtalTrim = 214;
inline constexpr uint16_t kVarCwStart = 260;
inline constexpr uint16_t kVarTxSetParams = 264;
inline constexpr uint16_t kVarRxStart = 267;
inline constexpr uint16_t kVarRxRead = 269;
inline constexpr uint16_t kVarRxReadBand1 = 287;

inline CallOutcome vormak(int nlhs, const std::vector<Value>& arguments) {
    return callModule("orxvormak", nlhs, arguments);
}

using vormak_testing::resetProcess;

// The shared running DUT; the firmware's variable handlers can be replaced to
// see what the module sent or to choose answers.
class RunningDut : public vormak_testing::RunningDut {
protected:
    // Records the octets of every set of `varId` and accepts it.
    std::shared_ptr<std::vector<std::vector<uint8_t>>> recordSets(uint16_t varId) {
        auto sets = std::make_shared<std::vector<std::vector<uint8_t>>>();
        firmware->setVariableHandler(
            varId, {.get = nullptr, .set = [sets](vdut::UwbFirmware&, std::span<const uint8_t> octets) {
                        sets->emplace_back(octets.begin(), octets.end());
                        return vdut::kStatusOk;
                    }});
        return sets;
    }
    // Answers every get of `varId` with `octets`.
    void answerGets(uint16_t varId, std::vector<uint8_t> octets) {
        firmware->setVariableHandler(varId, {.get = [octets](vdut::UwbFirmware&) { return vdut::VariableReply{0, octets}; },
                                             .set = nullptr});
    }
};

// Little-endian octets of 16- and 32-bit words.
inline void put16(std::vector<uint8_t>& octets, uint16_t word) {
    octets.push_back(static_cast<uint8_t>(word));
    octets.push_back(static_cast<uint8_t>(word >> 8));
}
inline void put32(std::vector<uint8_t>& octets, uint32_t word) {
    put16(octets, static_cast<uint16_t>(word));
    put16(octets, static_cast<uint16_t>(word >> 16));
}

}  // namespace orxvormak_test
