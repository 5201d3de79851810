#include "wifi_firmware.h"

#include <algorithm>
#include <string>
#include <vector>

#include "wifichip/firmware_image.h"

namespace vdut::wifi {

namespace {

using namespace wifichip::firmware;

static_assert(kCodeSpace == kSpaceProgram1 && kCodeBase == kWifiCodeMemoryFirstByte && kMaxOctets <= kWifiCodeMemoryBytes,
              "the chip's code memory holds the largest image the loader takes");

uint32_t readPair(const Dut& dut, uint16_t address, bool highFirst) {
    const uint32_t first = dut.peek(address);
    const uint32_t second = dut.peek(static_cast<uint16_t>(address + 1));
    return highFirst ? first << 16 | second : second << 16 | first;
}

// `octets` octets from word `address` on (wordOfOctets' layout).
std::vector<uint8_t> peekOctets(const Dut& dut, uint16_t address, std::size_t octets) {
    std::vector<uint8_t> bytes(octets);
    for (std::size_t i = 0; i < octets; ++i)
        bytes[i] = octetOfWord(dut.peek(static_cast<uint16_t>(address + i / 2)), i);
    return bytes;
}

void pokeOctets(Dut& dut, uint16_t address, const uint8_t* bytes, std::size_t octets) {
    for (std::size_t w = 0; 2 * w < octets; ++w)
        dut.poke(static_cast<uint16_t>(address + w), wordOfOctets(bytes, octets, w));
}

// The header of the image in code memory, or nullopt when it would not boot.
// Only the image's start is read: a header line is at most 38 octets with
// its line end, so a first line that does not end within 64 is none.
std::optional<Header> imageHeader(const Dut& dut) {
    const uint32_t octets = readPair(dut, kImageOctets, false);
    if (octets == 0 || octets > kMaxOctets) return std::nullopt;
    const uint32_t start = std::min<uint32_t>(octets, 64);
    std::vector<uint8_t> image(start);
    for (uint32_t i = 0; i < start; ++i) image[i] = octetOfWord(dut.peekSpace(kCodeSpace, kCodeBase + i / 2 * 2), i);
    return readHeader(benchkit::ByteCursor(image.data(), image.size()));
}

// How many octets the command's request must have; set_value's depend on
// its first two words.
std::size_t expectedRequestOctets(const Dut& dut, const CommandLayout& layout) {
    if (layout.command != Command::SetValue) return layout.requestOctets;
    return setValueRequestOctets(dut.peek(kRequestBuffer), dut.peek(kRequestBuffer + 1));
}

}  // namespace

bool WifiFirmware::onGo(Dut& dut) {
    std::lock_guard lock(mutex_);
    if (model_) {
        paused_ = false;
        return true;
    }
    if (readPair(dut, kProgramCounter, true) != kEntry) return false;
    const std::optional<Header> header = imageHeader(dut);
    if (!header) {
        dut.stop();  // the loader finds no firmware and halts
        return true;
    }
    model_.emplace();
    paused_ = false;
    version_ = header->version;
    dut.poke(kVersionRegisters, static_cast<uint16_t>(version_ >> 16));
    dut.poke(kVersionRegisters + 1, static_cast<uint16_t>(version_));
    dut.poke(kReadyRegister, kReadyValue);
    return true;
}

void WifiFirmware::onStop() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void WifiFirmware::onReset() {
    std::lock_guard lock(mutex_);
    model_.reset();
    version_ = 0;
}

void WifiFirmware::onSpiWrite(Dut& dut, uint16_t address, uint16_t value) {
    if (address != kMailboxDoorbell || value != kDoorbellRing) return;
    std::lock_guard lock(mutex_);
    if (model_ && !paused_) serve(dut);
}

void WifiFirmware::serve(Dut& dut) {
    const uint16_t code = dut.peek(kMailboxCommand);
    const uint16_t octets = dut.peek(kMailboxRequestOctets);
    const CommandLayout* layout = findCommandLayout(code);
    Answer answer;
    if (layout == nullptr) {
        answer = {kStatusBadRequest, "the firmware has no command " + std::to_string(code), {}};
    } else if (const std::size_t expected = expectedRequestOctets(dut, *layout); octets != expected) {
        answer = {kStatusBadRequest,
                  "command " + std::to_string(code) + " takes a request of " + std::to_string(expected) +
                      " octets, not " + std::to_string(octets),
                  {}};
    } else {
        const std::vector<uint8_t> request = peekOctets(dut, kRequestBuffer, octets);
        const PeerSettings peer{dut.peerPacketErrorRate() / 1e6, dut.peerSeed()};
        answer = model_->serve(layout->command, benchkit::ByteCursor(request.data(), request.size()), peer);
    }
    ++served_;

    const std::size_t replyOctets = std::min<std::size_t>(answer.reply.size(), 2u * kReplyBufferWords);
    const std::size_t textOctets = std::min<std::size_t>(answer.text.size(), kTextBufferOctets);
    pokeOctets(dut, kReplyBuffer, answer.reply.data(), replyOctets);
    pokeOctets(dut, kTextBuffer, reinterpret_cast<const uint8_t*>(answer.text.data()), textOctets);
    dut.poke(kMailboxStatus, answer.status);
    dut.poke(kMailboxReplyOctets, static_cast<uint16_t>(replyOctets));
    dut.poke(kMailboxTextOctets, static_cast<uint16_t>(textOctets));
    dut.poke(kMailboxAnswered, kAnswered);
}

bool WifiFirmware::running() const {
    std::lock_guard lock(mutex_);
    return model_ && !paused_;
}

uint32_t WifiFirmware::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

uint64_t WifiFirmware::commandsServed() const {
    std::lock_guard lock(mutex_);
    return served_;
}

}  // namespace vdut::wifi
