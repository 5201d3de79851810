// What the Wi-Fi firmware does with the commands of its mailbox: the radio's
// state machine, carrier wave, the transmitter and the receiver with its
// simulated peer, GPIO, configuration values and debug commands.  A fresh
// model is the firmware just booted: radio off, nothing set.
//
// Order: init_radio, then one activity at a time (carrier wave,
// transmission, reception).  A command out of order is refused with
// wifichip::firmware::kStatusWrongState and a text naming the command to call first;
// deep sleep refuses everything but waking.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes/byte_cursor.h"
#include "radio.h"
#include "wifichip/firmware_commands.h"

namespace vdut::wifi {

// The firmware's answer: a status, and the reply record on kStatusOk or
// else the error text.
struct Answer {
    uint16_t status = wifichip::firmware::kStatusOk;
    std::string text;
    std::vector<uint8_t> reply;

    bool ok() const { return status == wifichip::firmware::kStatusOk; }
};

class FirmwareModel {
public:
    // Serves `command` with its request record, whose length the caller
    // checked against the command's layout.  `peer` is what a reception
    // started now hears.
    Answer serve(wifichip::firmware::Command command, benchkit::ByteCursor request, const PeerSettings& peer);

private:
    enum class Need { Awake, Radio };
    enum class Activity { None, CarrierWave, Transmit, Receive };

    // An ok answer, or the refusal of a command whose prerequisites are missing.
    Answer ready(Need need) const;
    // An ok answer, or the refusal of a start while another activity runs.
    Answer idle() const;

    Answer setValue(benchkit::ByteCursor request);
    Answer initRadio();
    Answer deinitRadio();
    Answer setXtalTrim(benchkit::ByteCursor request);
    Answer cwStart(benchkit::ByteCursor request);
    Answer cwStop();
    Answer setFemTxRxEn(benchkit::ByteCursor request);
    Answer setDeepSleepCoex(benchkit::ByteCursor request);
    Answer deepSleep(benchkit::ByteCursor request);
    Answer txSetPersistData(benchkit::ByteCursor request);
    Answer txSetParams(benchkit::ByteCursor request);
    Answer txStart();
    Answer txStop();
    Answer txRead();
    Answer rxStart(benchkit::ByteCursor request, const PeerSettings& peer);
    Answer rxStop();
    Answer rxRead();
    Answer gpioAssign(benchkit::ByteCursor request);
    Answer gpioGet(benchkit::ByteCursor request);
    Answer gpioSet(benchkit::ByteCursor request);
    Answer debugCmd(benchkit::ByteCursor request);

    struct TxSettings {
        uint16_t rate = 0;
        uint16_t length = 0;
        uint32_t interval = 0;
    };

    bool radioOn_ = false;
    bool deepSleep_ = false;
    Activity activity_ = Activity::None;
    uint16_t xtalTrim_ = 64;
    uint32_t persistFrames_ = 0;
    std::optional<TxSettings> txSettings_;
    uint32_t txFrames_ = 0;  // persistent count taken over by tx_set_params
    std::unique_ptr<Transmitter> transmitter_;
    std::unique_ptr<Receiver> receiver_;
    uint16_t gpioUsage_[wifichip::firmware::kGpioLines] = {};
    uint16_t gpioOutputs_ = 0;
    std::map<uint16_t, std::vector<uint16_t>> configValues_;
    uint32_t debugCommands_ = 0;
};

}  // namespace vdut::wifi
