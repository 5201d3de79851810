#include "vdut/serial_flash.h"

#include "vdut/uwb_firmware.h"

namespace vdut {

namespace {

// Needs at least four octets, which both handlers check first. Widening before the shift keeps the
// top octet out of the sign bit of an int.
uint32_t littleEndian32(std::span<const uint8_t> octets) {
    return uint32_t{octets[0]} | uint32_t{octets[1]} << 8 | uint32_t{octets[2]} << 16 | uint32_t{octets[3]} << 24;
}

// Counts a command served and tells whether an injected fault fails it.
bool countAndFail(uint64_t& served, int& failing) {
    ++served;
    if (failing <= 0) return false;
    --failing;
    return true;
}

bool withinFlash(size_t at, size_t count) { return at <= kFlashOctets && count <= kFlashOctets - at; }

// The read a set of 227 selected, answered by the gets after it.  Handlers
// run one at a time, under the firmware's lock.
struct ReadSelection {
    bool selected = false;
    uint32_t wordAddress = 0;
    uint16_t count = 0;
};

VariableHandler readHandler(std::shared_ptr<SerialFlash> flash) {
    auto selection = std::make_shared<ReadSelection>();
    return VariableHandler{
        [flash, selection](UwbFirmware&) -> VariableReply {
            if (!selection->selected) return {kStatusBadRequest, {}};
            std::vector<uint8_t> data(selection->count);
            if (const uint16_t status = flash->read(selection->wordAddress, data); status != kStatusOk)
                return {status, {}};
            VariableReply reply;
            for (int shift = 0; shift < 32; shift += 8)
                reply.octets.push_back(static_cast<uint8_t>(selection->wordAddress >> shift));
            reply.octets.push_back(static_cast<uint8_t>(selection->count & 0xFF));
            reply.octets.push_back(static_cast<uint8_t>(selection->count >> 8));
            reply.octets.insert(reply.octets.end(), data.begin(), data.end());
            return reply;
        },
        [selection](UwbFirmware&, std::span<const uint8_t> octets) -> uint16_t {
            *selection = {};  // a refused set leaves nothing to answer
            if (octets.size() < 8) return kStatusBadLength;
            const uint16_t count = static_cast<uint16_t>(octets[4] | octets[5] << 8);
            if (count == 0 || count > kFlashReadOctets) return kStatusBadRequest;
            *selection = {true, littleEndian32(octets), count};
            return kStatusOk;
        }};
}

}  // namespace

SerialFlash::SerialFlash() : store_(kFlashOctets, 0xFF) {}

bool SerialFlash::attach(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    return store_.attach(path, error);
}

bool SerialFlash::release(std::string& error) {
    std::lock_guard lock(mutex_);
    return store_.release(error);
}

bool SerialFlash::hold(std::string& error) {
    std::lock_guard lock(mutex_);
    return store_.hold(error);
}

bool SerialFlash::flush(std::string& error) {
    std::lock_guard lock(mutex_);
    return store_.save(error);
}

uint16_t SerialFlash::eraseSector(uint32_t wordAddress) {
    std::lock_guard lock(mutex_);
    if (countAndFail(erases_, failErases_)) return kStatusBadRequest;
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
    if (countAndFail(programs_, failPrograms_)) return kStatusBadRequest;
    const size_t at = size_t{wordAddress} * 2;
    if (!withinFlash(at, data.size())) return kStatusBadRequest;
    std::vector<uint8_t> merged(data.size());
    std::string error;
    if (!store_.read(at, merged, error)) return kStatusBadRequest;
    for (size_t i = 0; i < merged.size(); ++i) merged[i] &= data[i];
    return store_.write(at, merged, error) ? kStatusOk : kStatusBadRequest;
}

uint16_t SerialFlash::read(uint32_t wordAddress, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    if (countAndFail(reads_, failReads_)) return kStatusBadRequest;
    const size_t at = size_t{wordAddress} * 2;
    if (!withinFlash(at, out.size())) return kStatusBadRequest;
    std::string error;
    return store_.read(at, out, error) ? kStatusOk : kStatusBadRequest;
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

void SerialFlash::failReads(int count) {
    std::lock_guard lock(mutex_);
    failReads_ = count;
}

void SerialFlash::setReadCommandServed(bool served) {
    std::lock_guard lock(mutex_);
    readCommandServed_ = served;
}

bool SerialFlash::readCommandServed() const {
    std::lock_guard lock(mutex_);
    return readCommandServed_;
}

uint64_t SerialFlash::eraseCommands() const {
    std::lock_guard lock(mutex_);
    return erases_;
}

uint64_t SerialFlash::programCommands() const {
    std::lock_guard lock(mutex_);
    return programs_;
}

uint64_t SerialFlash::readCommands() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

void installFlashHandlers(UwbFirmware& firmware, std::shared_ptr<SerialFlash> flash) {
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
    if (flash->readCommandServed()) {
        firmware.setVariableHandler(kVarFlashRead, readHandler(flash));
    } else {
        firmware.setVariableHandler(
            kVarFlashRead,
            VariableHandler{[](UwbFirmware&) { return VariableReply{kStatusUnknownVariable, {}}; },
                            [](UwbFirmware&, std::span<const uint8_t>) -> uint16_t { return kStatusUnknownVariable; }});
    }
}

}  // namespace vdut
