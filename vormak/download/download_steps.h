// The steps of the firmware download, each on the open connection.
#pragma once

#include <cstdint>

#include "vormak/chip.h"
#include "vormak/zqcmd.h"

namespace vormak {

class XbvFile;

// Verified write of a chip register (space 4, byte address 2 x word).
bool writeRegister(zqcmd_spi& connection, uint16_t word, uint16_t value);

// Stops and resets the processors and initialises the chip's registers
// (up to kRegisterInitAttempts); 0, or VORMAK_REGISTER_INIT_FAILED with the
// last-error text written.
inline constexpr int kRegisterInitAttempts = 3;
int prepareChip(zqcmd_spi& connection, const ChipDescription& chip);

// Reads the image at `path` afresh, records its entry points and build id in
// the library state and writes its load blocks; 0 or a status with the
// reason in the last-error text.
int downloadImage(zqcmd_spi& connection, const char* path);

// Sets both processors' program counters from the recorded entry points;
// 0 or VORMAK_WRITE_FAILED.
int setProgramCounters(zqcmd_spi& connection, const ChipDescription& chip);

}  // namespace vormak
