// The boot program that quadrom downloads into the Wi-Fi chip, and the
// mailbox through which it answers.  All addresses are 16-bit chip word
// addresses unless a name says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quadrom.h"

namespace romlet {

// What the boot program puts in the result register once it has started.
// The program's first instruction loads this value (see boot_image.cpp).
inline constexpr uint16_t kBootReadyValue = 0xB007;

// Mailbox command codes.
inline constexpr uint16_t kCommandRead = 2;
inline constexpr uint16_t kCommandWrite = 3;
inline constexpr uint16_t kCommandSize = 4;

// Chip registers the download touches besides the mailbox.
inline constexpr uint16_t kResetControlRegister = 0xFDBA;  // cleared before the processor reset
inline constexpr uint16_t kProgramWindowRegister = 0xFE9E; // selects the program window
inline constexpr uint16_t kPcHighRegister = 0xFFE9;
inline constexpr uint16_t kPcLowRegister = 0xFFEA;

inline constexpr std::size_t kBootCodeWords = 1196;
inline constexpr std::size_t kBootDataWords = 513;

// The CRC-32 table of the reflected polynomial 0xEDB88320, computed at build time.
constexpr std::array<uint32_t, 256> crc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// CRC-32 of 16-bit words, each taken low octet first.
uint32_t crc32OfWords(std::span<const uint16_t> words);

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
