// The Wi-Fi firmware's host interface: how a host loads and starts the
// firmware, and the mailbox through which it then sends the firmware its
// commands.  The host library (brisel) and the firmware model (sim/wifi)
// both follow this header.  Addresses are word addresses of the SPI word map
// unless said otherwise.
//
// Loading, with the Wi-Fi processor selected (processor type 0):
//   1. reset and stop the processor;
//   2. write the firmware file, header line included, into code memory:
//      memory space kCodeSpace from byte address kCodeBase, two octets a
//      word, the first in the low half (an odd last octet padded with 0);
//   3. write the file's length in octets to kImageOctets (low word first),
//      clear kReadyRegister and point the program counter (kProgramCounter,
//      high word first) at kEntry;
//   4. start the processor.
// The firmware boots only when the image fits code memory and begins with a
// valid header (wifichip/firmware_image.h): it writes its version to
// kVersionRegisters (parts A.B, then C.D), kReadyValue to kReadyRegister,
// and keeps running.  Otherwise the processor halts and kReadyRegister
// stays 0.  A processor reset ends the firmware; a stop pauses it (it
// answers nothing) until the next start.
//
// One command:
//   1. the host writes, in one block from kMailboxCommand, the command code,
//      the request's length in octets, the four answer words cleared, one
//      word 0 and then the request record at kRequestBuffer;
//   2. it writes kDoorbellRing to kMailboxDoorbell;
//   3. the firmware serves the command: it writes the status and, on
//      kStatusOk, the reply record to kReplyBuffer, otherwise the error text
//      (no terminating NUL) to kTextBuffer, their lengths in octets, and
//      last kAnswered to kMailboxAnswered;
//   4. the host polls kMailboxAnswered and reads what the answer words name.
// Records are octet strings laid out as the Wi-Fi test library's records
// (brisel.h): 16-bit members little-endian, 32-bit members as two 16-bit
// halves, the low half first; in chip memory two octets a word, the first
// in the low half.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wifichip::firmware {

// ---- loading and starting ----
inline constexpr uint32_t kCodeSpace = 17;
inline constexpr uint32_t kCodeBase = 0x800000;  // above the radio processor's code
inline constexpr uint32_t kEntry = kCodeBase / 2; // processor (word) address of code byte 0
inline constexpr uint16_t kProgramCounter = 0xFFE9; // high word; the low word follows

inline constexpr uint16_t kImageOctets = 0xAFF0;     // low word; the high word follows
inline constexpr uint16_t kReadyRegister = 0xAFF2;
inline constexpr uint16_t kVersionRegisters = 0xAFF3; // A << 8 | B, then C << 8 | D
inline constexpr uint16_t kReadyValue = 0x600D;

// ---- the mailbox ----
inline constexpr uint16_t kMailboxDoorbell = 0xB000;
inline constexpr uint16_t kMailboxCommand = 0xB001;
inline constexpr uint16_t kMailboxRequestOctets = 0xB002;
inline constexpr uint16_t kMailboxAnswered = 0xB003; // the four answer words: answered,
inline constexpr uint16_t kMailboxStatus = 0xB004;   // status,
inline constexpr uint16_t kMailboxReplyOctets = 0xB005; // reply octets,
inline constexpr uint16_t kMailboxTextOctets = 0xB006;  // text octets
inline constexpr uint16_t kRequestBuffer = 0xB008;
inline constexpr uint16_t kRequestBufferWords = 2056;
inline constexpr uint16_t kReplyBuffer = kRequestBuffer + kRequestBufferWords;
inline constexpr uint16_t kReplyBufferWords = 256;
inline constexpr uint16_t kTextBuffer = kReplyBuffer + kReplyBufferWords;
inline constexpr uint16_t kTextBufferOctets = 256;

inline constexpr uint16_t kDoorbellRing = 1;
inline constexpr uint16_t kAnswered = 1;

// Status words.
inline constexpr uint16_t kStatusOk = 0;
inline constexpr uint16_t kStatusWrongState = 3;  // out of order: radio off, activity running or not started
inline constexpr uint16_t kStatusBadArgument = 4; // a record member out of its range
inline constexpr uint16_t kStatusRefused = 5;     // the firmware cannot do it (an unknown debug command)
inline constexpr uint16_t kStatusBadRequest = 6;  // an unknown command code or a request of the wrong length

enum class Command : uint16_t {
    SetValue = 1,
    InitRadio,
    DeinitRadio,
    SetXtalTrim,
    CwStart,
    CwStop,
    SetFemTxRxEn,
    SetDeepSleepCoex,
    DeepSleep,
    TxSetPersistData,
    TxSetParams,
    TxStart,
    TxStop,
    TxRead,
    RxStart,
    RxStop,
    RxRead,
    GpioAssign,
    GpioGet,
    GpioSet,
    DebugCmd,
};

// The octets of each command's request and reply.  set_value's request is
// its four words, then val0 words of buf when vid is kVidExtended.
struct CommandLayout {
    Command command;
    uint16_t requestOctets;
    uint16_t replyOctets;
};

inline constexpr std::array<CommandLayout, 21> kCommandLayouts{{
    {Command::SetValue, 8, 0},
    {Command::InitRadio, 0, 0},
    {Command::DeinitRadio, 0, 0},
    {Command::SetXtalTrim, 2, 0},
    {Command::CwStart, 18, 0},
    {Command::CwStop, 0, 0},
    {Command::SetFemTxRxEn, 8, 0},
    {Command::SetDeepSleepCoex, 2, 0},
    {Command::DeepSleep, 2, 0},
    {Command::TxSetPersistData, 4, 0},
    {Command::TxSetParams, 2404, 0},
    {Command::TxStart, 0, 0},
    {Command::TxStop, 0, 0},
    {Command::TxRead, 0, 8},
    {Command::RxStart, 16, 0},
    {Command::RxStop, 0, 0},
    {Command::RxRead, 0, 156},
    {Command::GpioAssign, 32, 0},
    {Command::GpioGet, 4, 4},
    {Command::GpioSet, 6, 0},
    {Command::DebugCmd, 2068, 480},
}};

// The layout of a command code, or nullptr for a code no command has.
constexpr const CommandLayout* findCommandLayout(uint16_t code) {
    for (const CommandLayout& layout : kCommandLayouts)
        if (static_cast<uint16_t>(layout.command) == code) return &layout;
    return nullptr;
}

// ---- members whose values both sides read ----
inline constexpr uint16_t kVidExtended = 0xF111;
inline constexpr uint16_t kValueBufferWords = 2048;

// The octets of a set_value request with these vid and val0: a larger val0
// than buf holds sends all of buf, and the firmware refuses it.
constexpr uint16_t setValueRequestOctets(uint16_t vid, uint16_t val0) {
    const uint16_t words = vid != kVidExtended ? 0 : val0 < kValueBufferWords ? val0 : kValueBufferWords;
    return static_cast<uint16_t>(8 + 2 * words);
}
inline constexpr uint16_t kGpioLines = 16;
inline constexpr uint16_t kDebugReplyWords = 230;

// Transmit counters' flags.
inline constexpr uint32_t kTxActive = 0x1;
inline constexpr uint32_t kTxContinuous = 0x2;
// Receive flags.
inline constexpr uint16_t kRxHt = 0x1;
inline constexpr uint16_t kRxShortGi = 0x2;

// The receive counters' 32-bit words, in record order; the rate counters
// follow the rate table (4 11b, 8 OFDM, 8 11n, 8 11n short guard interval).
enum RxCounter : std::size_t {
    kRxTotal,
    kRxNoError,
    kRxCrcError,
    kRxBadSignal,
    kRxFreqOffsetCur,
    kRxFreqOffsetAvg,
    kRxRssiCur,
    kRxRssiAvg,
    kRxSnrCur,
    kRxSnrAvg,
    kRxInterval,
    kRxFirstRate,
};
inline constexpr std::size_t kRateCount = 28;
inline constexpr std::size_t kRxCounterWords = kRxFirstRate + kRateCount;

// Octet strings in chip memory: two octets a word, the first in the low
// half, an odd last octet padded with 0.  Word `word` of `count` octets:
constexpr uint16_t wordOfOctets(const uint8_t* octets, std::size_t count, std::size_t word) {
    const std::size_t first = 2 * word;
    const uint16_t high = first + 1 < count ? octets[first + 1] : 0;
    return static_cast<uint16_t>(octets[first] | high << 8);
}
// Octet `octet` of such a string, from the word that holds it.
constexpr uint8_t octetOfWord(uint16_t word, std::size_t octet) {
    return static_cast<uint8_t>(octet % 2 == 0 ? word : word >> 8);
}

}  // namespace wifichip::firmware
