// The radio chip's serial flash: 32 sectors of 64 KiB, erased to 0xFF.
// Programming only clears bits, as NOR flash does: a byte programmed over an
// unerased one becomes the AND of both.  The firmware model serves it with
// two set commands and a read command:
//   226  erase: 32-bit flash word address of a sector start (LSB first), 4 more octets
//   225  program: 32-bit flash word address (LSB first), then the data octets
//   227  read: a set selects 32-bit flash word address (LSB first), 16-bit
//        octet count (1 to kFlashReadOctets) and 2 octets without meaning;
//        a get answers the selected address and count as set, then the
//        count octets of flash from there.  A get before any set is refused.
// A flash kept in a file (SIMFLASH) holds that file (see vdut/nv_store.h); it
// is saved after every erase, on flush(), on release() and when it is
// destroyed, each time only when it changed.
#ifndef VDUT_SERIAL_FLASH_H
#define VDUT_SERIAL_FLASH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "vdut/nv_store.h"

namespace vdut {

class Dut;
class UwbFirmware;

inline constexpr uint16_t kVarFlashProgram = 225;
inline constexpr uint16_t kVarFlashErase = 226;
inline constexpr uint16_t kVarFlashRead = 227;
inline constexpr std::size_t kFlashReadOctets = 64;  // the most one read answers
inline constexpr std::size_t kFlashSectorOctets = 0x10000;
inline constexpr std::size_t kFlashSectorCount = 32;
inline constexpr std::size_t kFlashOctets = kFlashSectorOctets * kFlashSectorCount;
inline constexpr uint32_t kFlashSectorWords = kFlashSectorOctets / 2;

class SerialFlash {
public:
    SerialFlash();
    SerialFlash(const SerialFlash&) = delete;
    SerialFlash& operator=(const SerialFlash&) = delete;

    // Keeps the flash in the file at `path` and holds it (see
    // NvStore::attach); "" stops keeping it in a file.  The current contents
    // are saved first.
    [[nodiscard]] bool attach(const std::string& path, std::string& error);
    // Saves the contents to the file, if any, when they changed; false with
    // `error` on failure.
    [[nodiscard]] bool flush(std::string& error);
    // Lets go of the file and takes it again, loading it anew (NvStore::release, hold).
    [[nodiscard]] bool release(std::string& error);
    [[nodiscard]] bool hold(std::string& error);

    // Status words as the firmware answers them: 0, or kStatusBadRequest for
    // an address that is not a sector start / a range past the flash's end.
    uint16_t eraseSector(uint32_t wordAddress);
    uint16_t program(uint32_t wordAddress, std::span<const uint8_t> data);
    // Fills `out` from flash word `wordAddress` on; kStatusBadRequest (and
    // nothing read) for a range past the flash's end.
    uint16_t read(uint32_t wordAddress, std::span<uint8_t> out);

    std::vector<uint8_t> contents() const;

    // Faults for tests: the next `count` erase (program, read) commands fail
    // with kStatusBadRequest and change (read) nothing.
    void failErases(int count);
    void failPrograms(int count);
    void failReads(int count);
    // Whether firmware booted from now on serves the read command (the
    // default).  Without it the firmware answers 227 as a variable it does
    // not know, as firmware built before the command did.
    void setReadCommandServed(bool served);
    bool readCommandServed() const;
    // Commands served, failed ones included.
    uint64_t eraseCommands() const;
    uint64_t programCommands() const;
    uint64_t readCommands() const;

private:
    mutable std::mutex mutex_;
    NvStore store_;
    int failErases_ = 0;
    int failPrograms_ = 0;
    int failReads_ = 0;
    bool readCommandServed_ = true;
    uint64_t erases_ = 0;
    uint64_t programs_ = 0;
    uint64_t reads_ = 0;
};

// Boot from flash: when `contents` begin with a sound flash image (every
// check of flashimage::readImage: magic, format version, table, memories,
// block places and checksums), copies its blocks into the chip's memories
// (program blocks to spaces 17/33, data blocks to 16/32) and returns the
// byte addresses at which processor 1's program blocks start.  Nothing is
// copied and nothing returned for contents that are not such an image.
std::vector<uint32_t> loadFlashImage(Dut& dut, std::span<const uint8_t> contents);

// Serves commands 225, 226 and (unless the flash says the firmware has none)
// 227 of `firmware` from `flash`.
void installFlashHandlers(UwbFirmware& firmware, std::shared_ptr<SerialFlash> flash);

}  // namespace vdut

#endif
