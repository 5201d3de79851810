// Reading the DUT's serial flash back through the running firmware, for
// programs that check what was flashed (not exported).  The firmware's read
// command selects a flash word address and up to 64 octets with a set and
// answers them with a get; each piece is tried up to five times, as each
// piece is when it is programmed.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vormak {

enum class FlashReadStatus {
    Read,           // every octet read
    NoConnection,   // no connection to the DUT
    NoReadCommand,  // the firmware refuses the read command on every attempt: it has none
    Failed,         // a piece still failed after five attempts
    Stopped,        // stopRequested asked to stop, between two pieces
};

struct FlashReadResult {
    FlashReadStatus status = FlashReadStatus::Read;
    std::string error;  // what failed and at which flash octet; "" when read
    uint64_t done = 0;  // octets read before it ended
};

// Called with the octets read so far and the total: at the start, at most
// once per whole percent, and at the end.
using FlashReadProgress = std::function<void(uint64_t done, uint64_t total)>;

// Reads out.size() octets of the serial flash from octet `offset` (even) on
// into `out`.  Needs a connection to firmware started by a download.
// `stopRequested` (may be empty) is asked before each piece; true ends the
// read there.
FlashReadResult readFlash(uint32_t offset, std::span<uint8_t> out, const FlashReadProgress& progress = {},
                          const std::function<bool()>& stopRequested = {});

}  // namespace vormak
