#include "vdut/wifi_chip.h"

#include <array>
#include <mutex>

#include "bytes/crc32.h"
#include "vdut/nv_store.h"
#include "wifi_firmware.h"
#include "wifichip/eeprom_boot.h"

namespace vdut {

namespace {

using namespace wifichip::eeprom_boot;  // the program's layout and mailbox, as the host loads them

constexpr std::size_t kReadyOperandWord = 2; // the first instruction's operand

std::vector<uint16_t> peekWords(const Dut& dut, uint16_t address, std::size_t count) {
    std::vector<uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) words[i] = dut.peek(static_cast<uint16_t>(address + i));
    return words;
}

bool dataBlockInPlace(const Dut& dut) {
    static constexpr std::array<uint16_t, kDataWords> kData = dataBlock();
    return peekWords(dut, kDataAddress, kData.size()) == std::vector<uint16_t>(kData.begin(), kData.end());
}

}  // namespace

bool parseWifiBootFault(std::string_view name, WifiBootFault& fault) {
    // Names here must be lowercase letters, because the comparison folds the input alone. On
    // failure the caller's fault stays untouched.
    static constexpr std::array<std::pair<std::string_view, WifiBootFault>, 5> kNames{{
        {"none", WifiBootFault::None},
        {"neverclears", WifiBootFault::NeverClears},
        {"haltsbusy", WifiBootFault::HaltsBusy},
        {"keepsrunning", WifiBootFault::KeepsRunning},
        {"sizezero", WifiBootFault::SizeZero},
    }};
    for (const auto& [text, value] : kNames) {
        if (name.size() != text.size()) continue;
        bool same = true;
        // Setting bit 0x20 turns an ASCII capital into its small letter: 'N' (0x4E) becomes 'n'
        // (0x6E).
        for (std::size_t i = 0; i < text.size(); ++i)
            same = same && (name[i] | 0x20) == text[i];
        if (same) {
            fault = value;
            return true;
        }
    }
    return false;
}

struct WifiChip::State {
    // eepromWord and serve do not lock; their callers must already hold this mutex.
    mutable std::mutex mutex;
    // Sized in bytes, two per word. The 0xFF fill makes a blank word read as 0xFFFF.
    NvStore eeprom{kEepromDefaultWords * 2, 0xFF};
    WifiBootFault fault = WifiBootFault::None;
    bool running = false; // the boot program has started and not been reset
    uint64_t served = 0;

    uint16_t eepromWord(std::size_t index) const {
        const auto bytes = eeprom.bytes();
        return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
    }

    // Serves one command; the value for the result register.
    uint16_t serve(Dut& dut, uint16_t command) {
        const uint32_t words = static_cast<uint32_t>(eeprom.size() / 2);
        const uint32_t address = dut.peek(kAddressRegister);
        const uint32_t length = dut.peek(kLengthRegister);
        const bool inRange = address + length <= words && length <= kBufferWords;
        switch (command) {
        case kCommandRead:
            if (!inRange) return 0;
            for (uint32_t i = 0; i < length; ++i)
                dut.poke(static_cast<uint16_t>(kBufferAddress + i), eepromWord(address + i));
            return 1;
        case kCommandWrite: {
            if (!inRange) return 0;
            std::vector<uint8_t> bytes(2 * std::size_t{length});
            for (uint32_t i = 0; i < length; ++i) {
                const uint16_t word = dut.peek(static_cast<uint16_t>(kBufferAddress + i));
                bytes[2 * i] = static_cast<uint8_t>(word & 0xFF);
                bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
            }
            std::string error;
            // A write the file cannot keep is reported as failed.
            if (!eeprom.write(2 * std::size_t{address}, bytes, error) || !eeprom.save(error)) return 0;
            return 1;
        }
        case kCommandSize:
            return fault == WifiBootFault::SizeZero ? 0 : static_cast<uint16_t>(words);
        default:
            return 0;
        }
    }
};

WifiChip::WifiChip() : state_(std::make_unique<State>()), firmware_(std::make_unique<wifi::WifiFirmware>()) {}

WifiChip::~WifiChip() = default;  // the store saves itself

void WifiChip::onReset(Dut& dut) {
    if (dut.selectedProcType() != kProcTypeWifi) return;
    firmware_->onReset();
    std::lock_guard lock(state_->mutex);
    state_->running = false;
}

void WifiChip::onGo(Dut& dut) {
    if (dut.selectedProcType() != kProcTypeWifi) return;
    if (firmware_->onGo(dut)) return;
    std::lock_guard lock(state_->mutex);
    if (!state_->running) {
        const uint32_t pc = uint32_t{dut.peek(kPcHighRegister)} << 16 | dut.peek(kPcLowRegister);
        const std::vector<uint16_t> code = peekWords(dut, kCodeAddress, kCodeWords);
        const bool bootable = pc == kEntry && dut.peek(kProgramWindowRegister) == kProgramWindow &&
                              benchkit::crc32OfWords(code) == kCodeCrc && dataBlockInPlace(dut);
        if (bootable) {
            dut.poke(kResultRegister, code[kReadyOperandWord]);
            dut.poke(kCommandRegister, 0);
        }
        dut.stop(); // the boot program waits for its first command; other code halts
        state_->running = bootable;
        return;
    }
    const uint16_t command = dut.peek(kCommandRegister);
    const WifiBootFault fault = state_->fault;
    if (fault == WifiBootFault::NeverClears) return;
    if (fault != WifiBootFault::HaltsBusy) {
        ++state_->served;
        dut.poke(kResultRegister, state_->serve(dut, command));
        dut.poke(kCommandRegister, 0);
    }
    if (fault != WifiBootFault::KeepsRunning) dut.stop();
}

bool WifiChip::setEepromWords(uint32_t words, std::string& error) {
    if (words < 1 || words > kEepromMaxWords) {
        error = "EEPROM size " + std::to_string(words) + " words is out of range (1 to " +
                std::to_string(kEepromMaxWords) + ")";
        return false;
    }
    std::lock_guard lock(state_->mutex);
    return state_->eeprom.resize(std::size_t{words} * 2, error);
}

uint32_t WifiChip::eepromWords() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<uint32_t>(state_->eeprom.size() / 2);
}

bool WifiChip::attachEeprom(const std::string& path, std::string& error) {
    std::lock_guard lock(state_->mutex);
    return state_->eeprom.attach(path, error);
}

bool WifiChip::releaseEeprom(std::string& error) {
    std::lock_guard lock(state_->mutex);
    return state_->eeprom.release(error);
}

bool WifiChip::holdEeprom(std::string& error) {
    std::lock_guard lock(state_->mutex);
    return state_->eeprom.hold(error);
}

std::vector<uint16_t> WifiChip::eepromContents() const {
    std::lock_guard lock(state_->mutex);
    std::vector<uint16_t> words(state_->eeprom.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = state_->eepromWord(i);
    return words;
}

void WifiChip::setFault(WifiBootFault fault) {
    std::lock_guard lock(state_->mutex);
    state_->fault = fault;
}

WifiBootFault WifiChip::fault() const {
    std::lock_guard lock(state_->mutex);
    return state_->fault;
}

bool WifiChip::bootProgramRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

uint64_t WifiChip::commandsServed() const {
    std::lock_guard lock(state_->mutex);
    return state_->served;
}

// Gives null when the behaviour installed for the Wi-Fi core is not a WifiChip.
std::shared_ptr<WifiChip> wifiChip(const Dut& dut) {
    return std::dynamic_pointer_cast<WifiChip>(dut.behaviour(kCoreTypeWifi));
}

}  // namespace vdut
