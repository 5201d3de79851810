// The radio chip's boot ROM as the virtual DUT runs it.
//
// Boot descriptor: the four program-memory words a firmware image places at
// each processor's entry point (the words the program counter points at):
//   word 0  kBootMagic
//   word 1  processor number: 1 (program space 17) or 2 (program space 33)
//   word 2  kBootDescriptorVersion
//   word 3  check word: 0xFFFF ^ word 0 ^ word 1 ^ word 2
// The firmware code itself follows the descriptor.
//
// Register initialisation: after a reset of the radio processors, program
// memory (spaces 17 and 33) takes writes only once the three key words of the
// chip family have reached the chip's setupRegC register, one after the other
// (BootRom::programMemoryWritable()).  Earlier writes are ignored by the chip,
// so their verification fails.
//
// The process's DUT (vdut::dut()) powers up with a boot ROM installed, as a
// chip on the bench does; Dut::resetForTest() removes it, so tests start from
// a bare chip and install what they need.
//
// Go: the firmware model starts only when processor 1's program counter
// points at a valid descriptor for processor 1; otherwise the chip stays
// silent (no look-up table, no command buffer), as real silicon with the
// wrong firmware would.
#ifndef VDUT_BOOT_H
#define VDUT_BOOT_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "vdut/chip_family.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"

namespace vdut {

inline constexpr uint16_t kBootMagic = 0xB0D5;
inline constexpr uint16_t kBootDescriptorVersion = 1;
inline constexpr std::size_t kBootDescriptorWords = 4;

// The three key words, in the order the chip expects them at setupRegC.
inline constexpr std::array<uint16_t, 3> kSetupKeyWords = {0x5A17, 0xC3E8, 0x0F96};

constexpr std::array<uint16_t, kBootDescriptorWords> makeBootDescriptor(uint16_t processor) {
    const uint16_t check = static_cast<uint16_t>(0xFFFF ^ kBootMagic ^ processor ^ kBootDescriptorVersion);
    return {kBootMagic, processor, kBootDescriptorVersion, check};
}

// True for the four descriptor words of `processor` (1 or 2).
constexpr bool isValidBootDescriptor(std::span<const uint16_t> words, uint16_t processor) {
    if (words.size() < kBootDescriptorWords) return false;
    const auto expected = makeBootDescriptor(processor);
    for (std::size_t i = 0; i < kBootDescriptorWords; ++i)
        if (words[i] != expected[i]) return false;
    return true;
}

// Processor address at which program memory begins for a chip identifier
// (0 for an identifier no family claims).
inline uint32_t codeBaseForChip(uint16_t chipId) {
    const ChipFamily* family = findChipFamily(chipId);
    return family ? family->codeBase : 0;
}

// Word address of setupRegC for a chip identifier (0 when it has none).
inline uint16_t setupRegCForChip(uint16_t chipId) {
    const ChipFamily* family = findChipFamily(chipId);
    return family ? family->setupRegister : 0;
}

// Program-memory byte address (space 17 or 33) a program counter points at;
// nullopt when it lies below program memory.
constexpr std::optional<uint32_t> programByteAddress(uint32_t pc, uint32_t codeBase) {
    if (pc < codeBase) return std::nullopt;
    return (pc - codeBase) * 2;
}

// The boot ROM: tracks the register initialisation, decides at go whether
// the firmware model starts, and passes the hooks on to it while it runs.
class BootRom : public ChipBehaviour {
public:
    explicit BootRom(UwbFirmwareLayout layout = {});
    ~BootRom() override;

    // The three key words reached setupRegC since the last reset.
    bool registersInitialised() const;
    // Whether program memory takes writes now (same as registersInitialised).
    bool programMemoryWritable() const { return registersInitialised(); }
    // The running firmware model, or nullptr while the chip is silent.
    std::shared_ptr<UwbFirmware> firmware() const;
    // Number of go requests refused for want of a valid descriptor.
    uint64_t refusedStarts() const;

    void onSpiWrite(Dut& dut, uint16_t address, uint16_t value) override;
    void onSpiRead(Dut& dut, uint16_t address) override;
    void onGo(Dut& dut) override;
    void onStop(Dut& dut) override;
    void onReset(Dut& dut) override;
    bool acceptSpaceWrite(Dut& dut, uint32_t space, uint32_t byteAddress) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Installs a fresh boot ROM as `dut`'s behaviour and returns it.
std::shared_ptr<BootRom> installBootRom(Dut& dut, UwbFirmwareLayout layout = {});
// The boot ROM installed on `dut`, or nullptr.
std::shared_ptr<BootRom> bootRom(Dut& dut);

}  // namespace vdut

#endif
