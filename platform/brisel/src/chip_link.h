// The library's side of the Wi-Fi chip's host interface
// (wifichip/firmware_commands.h), through the transport: selecting the chip,
// loading and starting its firmware, and one command through the firmware's
// mailbox.  Each returns a brisel status and, on failure, the reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "wifichip/firmware_commands.h"

namespace brisel {

struct Outcome {
    int status = 0;    // BRISEL_OK or a BRISEL_* failure
    std::string text;  // why it failed
};

// The transport's last-error text.
std::string transportError();

// Selects the Wi-Fi chip and its processor on the open transport; fails
// when the DUT is not a Wi-Fi chip.
Outcome selectWifiChip();

// Downloads `image` (a firmware file that carries version `version`) into
// code memory, verified, starts the processor and checks that the firmware
// booted and reports that version.
Outcome startFirmware(std::span<const uint8_t> image, uint32_t version);

// One command: the request record goes into the mailbox, the doorbell
// rings, and the answer comes back: on BRISEL_OK the reply record fills
// `reply` (which must be the command's reply size), otherwise the
// firmware's text.  A handful of block accesses, whatever the record sizes.
Outcome exchange(wifichip::firmware::Command command, std::span<const uint8_t> request, std::span<uint8_t> reply);

}  // namespace brisel
