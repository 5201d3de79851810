// Programming the DUT's serial flash as vormak_flash_firmware does, for
// programs that show its progress themselves and let their user stop it
// between commands (not exported).
#pragma once

#include <cstdint>
#include <functional>

namespace vormak {

// Called with the phase (VORMAK_FLASH_ERASE, VORMAK_FLASH_PROGRAM), the
// sectors erased or pieces programmed so far and their total, when the
// vormak_flash_progress callback would be.
using FlashPhaseProgress = std::function<void(int phase, uint64_t done, uint64_t total)>;

struct FlashProgramResult {
    int status = 0;        // what vormak_flash_firmware returns; VORMAK_WRITE_FAILED when stopped
    bool stopped = false;  // stopRequested asked to stop, and it did, between two commands
    int phase = 0;         // the phase it ended in (0 when it ended before erasing)
    uint64_t done = 0;     // sectors erased or pieces programmed in that phase
    uint64_t total = 0;    // of so many
};

// vormak_flash_firmware(path) with `progress` (may be empty) in place of the
// registered callback; `stopRequested` (may be empty) is asked before each
// sector erase and each piece, and true ends the run there, with lastError
// saying how far it came.
FlashProgramResult programFlash(const char* path, const FlashPhaseProgress& progress,
                                const std::function<bool()>& stopRequested);

}  // namespace vormak
