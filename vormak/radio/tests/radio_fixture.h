// The shared running DUT, with helpers to see what a command carried and to
// make the firmware answer a get with chosen octets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "quellink.h"
#include "timing/test_clock.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"
#include "vdut/uwb_radio.h"
#include "vormak/library.h"
#include "vormak/radio.h"
#include "vormak/test_seams.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"
#include "vormak_testing/running_dut.h"

namespace radio_test {

using Octets = std::vector<uint8_t>;

inline constexpr const char* kMsgBadReadLength = "Bad read length, check correct firmware version loaded";

class ConnectedDut : public vormak_testing::RunningDut {
protected:
    // The firmware answers get `varId` with these octets (status 0).
    void answerWith(uint16_t varId, Octets octets) {
        vdut::VariableHandler handler;
        handler.get = [octets = std::move(octets)](vdut::UwbFirmware&) { return vdut::VariableReply{0, octets}; };
        firmware->setVariableHandler(varId, handler);
    }

    // The variable id and payload octets of the last request the firmware served.
    uint16_t lastVariable() const {
        const auto request = firmware->lastExchange().request;
        return request.size() < 5 ? 0xFFFF : static_cast<uint16_t>(request[2] | request[3] << 8);
    }
    Octets lastPayload() const {
        const auto request = firmware->lastExchange().request;
        Octets payload;
        for (size_t i = 5; i < request.size(); ++i) payload.push_back(static_cast<uint8_t>(request[i]));
        return payload;
    }

    vdut::UwbRadio& radio() { return firmware->radio(); }
};

}  // namespace radio_test
