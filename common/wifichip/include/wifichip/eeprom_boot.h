// The EEPROM boot program: where the host loads it into the Wi-Fi chip, how
// the chip starts it, and the mailbox of chip registers through which the
// host gives it commands.  Every address is a 16-bit chip word address
// unless its name says otherwise.
//
// The host clears kResetControlRegister, resets and stops the processor,
// writes kProgramWindow into kProgramWindowRegister, the data block at
// kDataAddress and the code at kCodeAddress, sets the program counter to
// kEntry (high word into kPcHighRegister, low word into kPcLowRegister) and
// starts the processor.  The program writes its ready value into the result
// register, clears the command register and stops.  For each command the host
// fills the address and length registers (and, to write, the buffer), writes
// the command code and starts the processor; the program sets the result
// register (non-zero done, the size for kCommandSize), clears the command
// register and stops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bytes/crc32.h"

namespace wifichip::eeprom_boot {

// Processor address at which the program's code runs.
inline constexpr uint32_t kProgramBase = 0x100000;
inline constexpr uint32_t kEntry = 0x00100001;  // the code's word 1; word 0 is an image mark

inline constexpr uint16_t kResetControlRegister = 0xFDBA;  // cleared before the processor is reset
inline constexpr uint16_t kProgramWindowRegister = 0xFE9E;
inline constexpr uint16_t kPcHighRegister = 0xFFE9;
inline constexpr uint16_t kPcLowRegister = 0xFFEA;
// The window that shows kProgramBase, and where it shows it.
inline constexpr uint16_t kProgramWindow = static_cast<uint16_t>((kProgramBase >> 11) & 0xFFFE);
inline constexpr uint16_t kCodeAddress = static_cast<uint16_t>((kProgramBase & 0x1FFF) + 0x2000);
inline constexpr uint16_t kCodeWords = 1196;
// CRC-32 of the code words (each low octet first): the one program the chip runs.
inline constexpr uint32_t kCodeCrc = 0x2C73E8E4;
inline constexpr uint16_t kDataAddress = 0xA800;
inline constexpr uint16_t kDataWords = 513;

// The mailbox.
inline constexpr uint16_t kCommandRegister = 0x8000;  // command code; the program clears it when done
inline constexpr uint16_t kResultRegister = 0x8001;   // result of the last command
inline constexpr uint16_t kAddressRegister = 0x8002;  // EEPROM word address
inline constexpr uint16_t kLengthRegister = 0x8003;   // number of words
inline constexpr uint16_t kBufferAddress = 0x4000;    // the words read or to write
inline constexpr uint16_t kBufferWords = 0x4000;      // the buffer ends where the mailbox begins

// Command codes.
inline constexpr uint16_t kCommandRead = 2;   // length words from EEPROM word address into the buffer
inline constexpr uint16_t kCommandWrite = 3;  // length words from the buffer to EEPROM word address
inline constexpr uint16_t kCommandSize = 4;   // the EEPROM's size in words into the result register

// The data block: the CRC-32 table, each entry as two words (bits 31-16
// first), then one word 0.
constexpr std::array<uint16_t, kDataWords> dataBlock() {
    std::array<uint16_t, kDataWords> data{};
    for (std::size_t i = 0; i < benchkit::kCrc32Table.size(); ++i) {
        data[2 * i] = static_cast<uint16_t>(benchkit::kCrc32Table[i] >> 16);
        data[2 * i + 1] = static_cast<uint16_t>(benchkit::kCrc32Table[i] & 0xFFFF);
    }
    data[kDataWords - 1] = 0;
    return data;
}

static_assert(2 * benchkit::kCrc32Table.size() + 1 == kDataWords, "the data block is the table and one word");
static_assert(kProgramWindow == 0x0200 && kCodeAddress == 0x2000, "the window shows the code at 0x2000");

}  // namespace wifichip::eeprom_boot
