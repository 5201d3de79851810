/*
 * Models a serial flash chip over a byte store: erasing sets a sector to 0xFF and programming can
 * only clear bits. Commands enter through firmware variable handlers, which decode the word
 * address and return the status. Erasing also tries to save the store, while programmed data waits
 * for a later save.
 */
#include "vdut/serial_flash.h"

#include "vdut/uwb_firmware.h"

namespace vdut {

namespace {

// Needs at least four octets, which both handlers check first. Widening before the shift keeps the
// top octet out of the sign bit of an int.
uint32_t littleEndian32(std::span<const uint8_t> octets) {
    return uint32_t{octets[0]} | uint32_t{octets[1]} << 8 | uint32_t{octets[2]} << 16 | uint32_t{octets[3]} << 24;
}

}  // namespace

SerialFlash::SerialFlash() : store_(kFlashOctets, 0xFF) {}

SerialFlash::~SerialFlash() {
    // Last chance to keep data programmed since the previous save.
    std::string ignored;  // nobody is left to tell
    (void)store_.save(ignored);
}

bool SerialFlash::attach(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    // Unsaved changes go to the current file before switching; if that fails, the switch is
    // abandoned.
    if (store_.dirty() && !store_.save(error)) return false;
    return store_.attach(path, error);
}

bool SerialFlash::flush(std::string& error) {
    std::lock_guard lock(mutex_);
    return store_.save(error);
}

uint16_t SerialFlash::eraseSector(uint32_t wordAddress) {
    std::lock_guard lock(mutex_);
    ++erases_;
    // Injected failures come before the address check, so a badly addressed command uses one up
    // too.
    if (failErases_ > 0) {
        --failErases_;
        return kStatusBadRequest;
    }
    // The address must be the first word of an existing sector.
    if (wordAddress % kFlashSectorWords != 0 || wordAddress / kFlashSectorWords >= kFlashSectorCount)
        return kStatusBadRequest;
    std::string error;
    if (!store_.fill(size_t{wordAddress} * 2, kFlashSectorOctets, 0xFF, error)) return kStatusBadRequest;
    // A save that fails leaves the file as it was; the chip's contents stand.
    (void)store_.save(error);
    return kStatusOk;
}

uint16_t SerialFlash::program(uint32_t wordAddress, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    ++programs_;
    if (failPrograms_ > 0) {
        --failPrograms_;
        return kStatusBadRequest;
    }
    const size_t at = size_t{wordAddress} * 2;
    // Testing the start first keeps the subtraction from wrapping.
    if (at > kFlashOctets || data.size() > kFlashOctets - at) return kStatusBadRequest;
    std::vector<uint8_t> merged(data.size());
    std::string error;
    if (!store_.read(at, merged, error)) return kStatusBadRequest;
    // Programming 0xF0 over 0x3C leaves 0x30; only an erase brings bits back to 1.
    for (size_t i = 0; i < merged.size(); ++i) merged[i] &= data[i];
    return store_.write(at, merged, error) ? kStatusOk : kStatusBadRequest;
}

std::vector<uint8_t> SerialFlash::contents() const {
    std::lock_guard lock(mutex_);
    return {store_.bytes().begin(), store_.bytes().end()};
}

void SerialFlash::failErases(int count) {
    std::lock_guard lock(mutex_);
    // Replaces any remaining count; 0 ends the failures.
    failErases_ = count;
}

void SerialFlash::failPrograms(int count) {
    std::lock_guard lock(mutex_);
    failPrograms_ = count;
}

uint64_t SerialFlash::eraseCommands() const {
    std::lock_guard lock(mutex_);
    return erases_;
}

uint64_t SerialFlash::programCommands() const {
    std::lock_guard lock(mutex_);
    return programs_;
}

void installFlashHandlers(UwbFirmware& firmware, std::shared_ptr<SerialFlash> flash) {
    // The captured shared pointer keeps the flash alive as long as the handler.
    firmware.setVariableHandler(
        kVarFlashErase, VariableHandler{nullptr, [flash](UwbFirmware&, std::span<const uint8_t> octets) -> uint16_t {
                            if (octets.size() < 8) return kStatusBadLength;
                            return flash->eraseSector(littleEndian32(octets));
                        }});
    firmware.setVariableHandler(
        kVarFlashProgram, VariableHandler{nullptr, [flash](UwbFirmware&, std::span<const uint8_t> octets) -> uint16_t {
                              if (octets.size() < 4) return kStatusBadLength;
                              return flash->program(littleEndian32(octets), octets.subspan(4));
                          }});
}

}  // namespace vdut
