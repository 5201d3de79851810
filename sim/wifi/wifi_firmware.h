// The Wi-Fi processor running a downloaded firmware image: it boots only
// from a valid image and then serves its mailbox on each ring of the
// doorbell (wifichip/firmware_commands.h), until a processor reset.  The
// Wi-Fi chip's hooks call it; it keeps its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "firmware_model.h"
#include "vdut/dut.h"

namespace vdut::wifi {

class WifiFirmware {
public:
    // A start of the Wi-Fi processor.  True when it was the firmware's: a
    // resume after a stop, or a boot with the program counter at
    // wifichip::firmware::kEntry (an image that does not boot halts the processor).
    // False leaves the start to the EEPROM boot program.
    bool onGo(Dut& dut);
    void onStop();
    void onReset();
    void onSpiWrite(Dut& dut, uint16_t address, uint16_t value);

    bool running() const;
    // The booted image's version, 0 when none has booted since the last reset.
    uint32_t version() const;
    uint64_t commandsServed() const;

private:
    void serve(Dut& dut);

    mutable std::recursive_mutex mutex_;
    std::optional<FirmwareModel> model_;  // set while booted
    bool paused_ = false;
    uint32_t version_ = 0;
    uint64_t served_ = 0;
};

}  // namespace vdut::wifi
