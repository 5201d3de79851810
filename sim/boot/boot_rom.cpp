// The radio chip's boot ROM: register initialisation tracking and the start
// of the firmware model at go.
#include "vdut/boot.h"
#include "vdut/serial_flash.h"

#include <mutex>

namespace vdut {

struct BootRom::State {
    explicit State(UwbFirmwareLayout firmwareLayout) : layout(firmwareLayout) {}

    mutable std::recursive_mutex mutex;
    const UwbFirmwareLayout layout;
    std::size_t keyProgress = 0;  // key words seen in order since the last reset
    bool initialised = false;
    std::shared_ptr<UwbFirmware> firmware;
    uint64_t refused = 0;

    void keyWordWritten(uint16_t value) {
        if (initialised) return;
        if (value == kSetupKeyWords[keyProgress]) {
            ++keyProgress;
        } else {
            // A wrong word restarts the sequence; it may itself begin a new one.
            keyProgress = value == kSetupKeyWords[0] ? 1 : 0;
        }
        if (keyProgress == kSetupKeyWords.size()) initialised = true;
    }
};

BootRom::BootRom(UwbFirmwareLayout layout) : state_(std::make_unique<State>(layout)) {}
BootRom::~BootRom() = default;

bool BootRom::registersInitialised() const {
    std::lock_guard lock(state_->mutex);
    return state_->initialised;
}

std::shared_ptr<UwbFirmware> BootRom::firmware() const {
    std::lock_guard lock(state_->mutex);
    return state_->firmware;
}

uint64_t BootRom::refusedStarts() const {
    std::lock_guard lock(state_->mutex);
    return state_->refused;
}

void BootRom::onSpiWrite(Dut& dut, uint16_t address, uint16_t value) {
    std::shared_ptr<UwbFirmware> running;
    {
        std::lock_guard lock(state_->mutex);
        const uint16_t setupRegC = setupRegCForChip(dut.chipId());
        if (setupRegC != 0 && address == setupRegC) state_->keyWordWritten(value);
        running = state_->firmware;
    }
    if (running) running->onSpiWrite(dut, address, value);
}

void BootRom::onSpiRead(Dut& dut, uint16_t address) {
    if (auto running = firmware()) running->onSpiRead(dut, address);
}

namespace {

// No firmware at the program counter: the ROM loads a flash image, if the
// flash holds one, and starts at the first processor-1 program block that
// begins with a valid descriptor.
bool bootFromFlash(Dut& dut, uint32_t codeBase) {
    const std::vector<uint8_t> contents = dut.serialFlash()->contents();
    for (uint32_t start : loadFlashImage(dut, contents)) {
        std::array<uint16_t, kBootDescriptorWords> words{};
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = dut.peekSpace(kSpaceProgram1, static_cast<uint32_t>(start + 2 * i));
        if (isValidBootDescriptor(words, 1)) {
            dut.setProgramCounter(0, codeBase + start / 2);
            return true;
        }
    }
    return false;
}

}  // namespace

void BootRom::onGo(Dut& dut) {
    if (dut.selectedProcType() != kProcTypeRadio) return;
    std::lock_guard lock(state_->mutex);
    if (state_->firmware) {
        // Firmware already booted and only paused: it carries on.
        state_->firmware->onGo(dut);
        return;
    }
    const uint32_t codeBase = codeBaseForChip(dut.chipId());
    const auto byteAddress = programByteAddress(dut.programCounter(0), codeBase);
    std::array<uint16_t, kBootDescriptorWords> words{};
    if (byteAddress) {
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = dut.peekSpace(kSpaceProgram1, static_cast<uint32_t>(*byteAddress + 2 * i));
    }
    if (!byteAddress || !isValidBootDescriptor(words, 1)) {
        if (!bootFromFlash(dut, codeBase)) {
            ++state_->refused;
            return;  // wrong or no firmware: the chip stays silent
        }
    }
    state_->firmware = std::make_shared<UwbFirmware>(state_->layout);
    state_->firmware->boot(dut);
}

void BootRom::onStop(Dut& dut) {
    if (auto running = firmware()) running->onStop(dut);
}

void BootRom::onReset(Dut& dut) {
    if (dut.selectedProcType() != kProcTypeRadio) return;
    std::shared_ptr<UwbFirmware> old;
    {
        std::lock_guard lock(state_->mutex);
        old = std::move(state_->firmware);
        state_->keyProgress = 0;
        state_->initialised = false;
    }
    if (old) old->onReset(dut);
}

bool BootRom::acceptSpaceWrite(Dut&, uint32_t space, uint32_t) {
    if (space != kSpaceProgram1 && space != kSpaceProgram2) return true;
    return programMemoryWritable();
}

std::shared_ptr<BootRom> installBootRom(Dut& dut, UwbFirmwareLayout layout) {
    auto rom = std::make_shared<BootRom>(layout);
    dut.setBehaviour(kCoreTypeRadio, rom);
    return rom;
}

std::shared_ptr<BootRom> bootRom(Dut& dut) { return std::dynamic_pointer_cast<BootRom>(dut.behaviour(kCoreTypeRadio)); }

}  // namespace vdut
