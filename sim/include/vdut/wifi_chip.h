// The Wi-Fi chip of the virtual DUT and the I2C EEPROM attached to it.
//
// The chip is the core the DUT is when it reports core type kCoreTypeWifi:
// once a host selects the Wi-Fi chip, or when SIMCORETYPE=3 pins it.  Its
// processor (processor type kProcTypeWifi) runs what a host downloads:
//   - the Wi-Fi firmware (wifichip/firmware_commands.h), started with the
//     program counter at its entry; it boots only from an image with a valid
//     header, then serves its mailbox until a processor reset;
//   - the EEPROM boot program, laid out and started as wifichip/eeprom_boot.h
//     says: the program window register holds kProgramWindow, the code sits
//     at kCodeAddress (checked by its CRC-32, kCodeCrc), the data block at
//     kDataAddress is eeprom_boot::dataBlock() and the program counter holds
//     kEntry.
// A start with all of that in place runs the boot program: it writes its
// ready value (the operand of its first instruction, code word 2) into the
// result register, clears the command register and stops.  Each later start
// serves the command in the command register (read, write, size) with the
// address and length registers and the buffer, sets the result register
// (non-zero done, 0 refused; the size for the size command), clears the
// command register and stops.  Any other code halts the core at once.  A
// processor reset ends the boot program.
//
// The EEPROM holds 1 to 65535 words (8192 by default), erased to 0xFFFF.
// When a file is named for it (SIMEEPROM) it is kept there as 16-bit
// little-endian words, held (see vdut/nv_store.h) and saved after every
// write command.
#ifndef VDUT_WIFI_CHIP_H
#define VDUT_WIFI_CHIP_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vdut/dut.h"

namespace vdut {

inline constexpr uint32_t kEepromDefaultWords = 8192;
inline constexpr uint32_t kEepromMaxWords = 0xFFFF;

// Ways the boot program can misbehave on the commands it serves.
enum class WifiBootFault {
    None,
    NeverClears,  // keeps running with the command register set
    HaltsBusy,    // stops at once, the command register still set
    KeepsRunning, // serves the command and clears the register, but does not stop
    SizeZero,     // reports an EEPROM size of 0
};

// Names used by SIMWIFIFAULT: none, neverclears, haltsbusy, keepsrunning, sizezero.
bool parseWifiBootFault(std::string_view name, WifiBootFault& fault);

namespace wifi {
class WifiFirmware;
}

class WifiChip final : public ChipBehaviour {
public:
    WifiChip();
    ~WifiChip() override;  // saves an EEPROM kept in a file if it changed

    void onGo(Dut& dut) override;
    void onStop(Dut& dut) override;
    void onReset(Dut& dut) override;
    void onSpiWrite(Dut& dut, uint16_t address, uint16_t value) override;

    // The downloaded firmware: running (booted and not stopped), the version
    // its image carries (0 when none booted since the last reset), and the
    // mailbox commands it answered.
    bool firmwareRunning() const;
    uint32_t firmwareVersion() const;
    uint64_t firmwareCommandsServed() const;

    // Replaces the EEPROM by an erased one of `words` words (1..kEepromMaxWords),
    // loaded from its file if one is named.  False with `error`, nothing
    // changed, for a size out of range or a file of another size.
    [[nodiscard]] bool setEepromWords(uint32_t words, std::string& error);
    uint32_t eepromWords() const;
    // Keeps the EEPROM in the file at `path` ("" keeps it in memory only);
    // see NvStore::attach.  The current contents are saved first.
    [[nodiscard]] bool attachEeprom(const std::string& path, std::string& error);
    // Lets go of the EEPROM's file and takes it again (NvStore::release, hold).
    [[nodiscard]] bool releaseEeprom(std::string& error);
    [[nodiscard]] bool holdEeprom(std::string& error);
    std::vector<uint16_t> eepromContents() const;

    void setFault(WifiBootFault fault);
    WifiBootFault fault() const;
    bool bootProgramRunning() const;
    uint64_t commandsServed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<wifi::WifiFirmware> firmware_;
};

// The Wi-Fi chip model installed on `dut`, or nullptr.
std::shared_ptr<WifiChip> wifiChip(const Dut& dut);

}  // namespace vdut

#endif
