// The boot program that quadrom downloads into the Wi-Fi chip.  Where it
// goes and the mailbox through which it answers are wifichip/eeprom_boot.h,
// shared with the chip.  All addresses are 16-bit chip word addresses unless
// a name says otherwise.
#pragma once

#include <cstdint>
#include <span>

#include "quadrom.h"
#include "wifichip/eeprom_boot.h"

namespace romlet {

// What the boot program puts in the result register once it has started.
// The program's first instruction loads this value (see boot_image.cpp).
inline constexpr uint16_t kBootReadyValue = 0xB007;

}  // namespace romlet

// The one boot image description of the library.
struct quadrom::BootImage {
    uint32_t programBase;            // processor address at which the code runs
    std::span<const uint16_t> code;  // the boot program
    uint16_t dataAddress;            // where the data block goes
    std::span<const uint16_t> data;  // the program's initial data: the CRC-32 table and a 0
    uint16_t startLow;               // program counter, low and high word
    uint16_t startHigh;
    uint16_t commandRegister;        // command code; the program clears it when done
    uint16_t resultRegister;         // result of the last command
    uint16_t addressRegister;        // EEPROM word address
    uint16_t lengthRegister;         // number of words
    uint16_t bufferAddress;          // data buffer of read and write
    uint16_t readyValue;             // result register after start

    // Word the program window register takes for this image: (base >> 11) & 0xFFFE.
    uint16_t programWindow() const { return static_cast<uint16_t>((programBase >> 11) & 0xFFFE); }
    // Chip word address where the program window shows the code: (base & 0x1FFF) + 0x2000.
    uint16_t codeAddress() const { return static_cast<uint16_t>((programBase & 0x1FFF) + 0x2000); }
};

namespace romlet {
extern const quadrom::BootImage kBootImage;
}  // namespace romlet
