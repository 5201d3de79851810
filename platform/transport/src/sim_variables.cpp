/*
 * Checks the text of SIM settings and turns it into calls on the virtual DUT. A table ties a
 * variable's description to the function that applies it, and SimBackend looks rows up there by
 * name. On opening it runs the functions twice: first with a null DUT, which only checks the text,
 * then with the DUT, rows marked appliedFirst leading. A later change of a single variable skips
 * the null pass, so a function has to check its value before it touches the DUT. Whatever depends
 * on the DUT itself, such as a Wi-Fi chip or running firmware, can fail only in the second pass.
 */
#include "sim_variables.h"

#include "settings.h"
#include "sim_transport.h"
#include "vdut/boot.h"
#include "vdut/dut.h"
#include "vdut/serial_flash.h"
#include "vdut/uwb_firmware.h"
#include "vdut/uwb_radio.h"
#include "vdut/wifi_chip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace quellink {

namespace {

// Writes `error` only on refusal. The caller's variable name is not in the text, because
// SimBackend puts "NAME=value: " in front of it.
bool numberOrError(const std::string& value, unsigned long max, unsigned long& number, std::string& error) {
    if (parseNumber(value, max, number)) return true;
    error = "'" + value + "' is not a number from 0 to " + std::to_string(max) + " (decimal or 0x hexadecimal)";
    return false;
}

bool applyChipId(vdut::Dut* dut, const std::string& value, std::string& error) {
    unsigned long id;
    // The 0xFFFF limit is what makes the cast to 16 bits below lossless.
    if (!numberOrError(value, 0xFFFF, id, error)) return false;
    if (dut) dut->setChipId(static_cast<uint16_t>(id));
    return true;
}

// "combo" (any case): the report follows the core the host selected; a
// number pins it.
bool applyCoreType(vdut::Dut* dut, const std::string& value, std::string& error) {
    if (upperCase(value) == "COMBO") {
        if (dut) dut->followSelectedCore();
        return true;
    }
    unsigned long type;
    // Not numberOrError, whose text would leave out combo as an accepted value.
    if (!parseNumber(value, 255, type)) {
        error = "'" + value + "' is not combo or a core type from 0 to 255 (decimal or 0x hexadecimal)";
        return false;
    }
    // Wider than what SimBackend::setCoreType lets a host select: a value such as 7 is pinned here
    // too.
    if (dut) dut->setCoreType(static_cast<int>(type));
    return true;
}

// Word-address faults for scripts.  An empty value removes every fault the
// settings injected (faults of the test API stay).
template <vdut::Fault (*make)(uint16_t, uint32_t)>
bool applyWordFault(vdut::Dut* dut, const std::string& value, std::string& error) {
    // Clearing goes by source, not by the kind of fault: an empty SIMFAILREAD also removes what
    // SIMFAILWRITE and SIMCORRUPTREAD injected.
    if (value.empty()) {
        if (dut) dut->clearFaults(vdut::FaultSource::Settings);
        return true;
    }
    unsigned long address;
    if (!numberOrError(value, 0xFFFF, address, error)) return false;
    if (!dut) return true;
    // Nothing here takes back an earlier address, so setting 0x10 and then 0x20 makes two addFault
    // calls.
    vdut::Fault fault = make(static_cast<uint16_t>(address), vdut::Fault::kEvery);
    // This mark is what the clearing above goes by; without it an empty value could not tell this
    // fault from those of the test API.
    fault.source = vdut::FaultSource::Settings;
    dut->addFault(fault);
    return true;
}

// Packet error rate of the simulated peer, in percent; fractions are allowed
// ("2.5").
bool applyPacketErrorRate(vdut::Dut* dut, const std::string& value, std::string& error) {
    char* end = nullptr;
    // An empty value skips strtod and leaves `end` null, which the check below refuses.
    const double percent = value.empty() ? -1.0 : std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so "5x" leaves `end` on the x and is
    // refused. It also accepts "nan" and "inf", hence the isfinite test.
    if (end == nullptr || *end != '\0' || !std::isfinite(percent) || percent < 0.0 || percent > 100.0) {
        error = "'" + value + "' is not a packet error rate in percent (0 to 100)";
        return false;
    }
    // The rate is passed on in millionths: 2.5 percent becomes 25000 and 100 percent 1000000.
    // Rounding keeps a binary fraction just below a whole number from losing one. The call takes
    // no DUT, so `dut` only tells applying from checking.
    if (dut) vdut::setSimulatedPacketErrorRate(static_cast<uint32_t>(std::lround(percent * 10000.0)));
    return true;
}

bool applyPeerSeed(vdut::Dut* dut, const std::string& value, std::string& error) {
    unsigned long seed;
    // Where unsigned long has 32 bits, as on 64-bit Windows, ~0ul would cut the range short of the
    // 2^64-1 that the error text promises; the build stops instead.
    static_assert(sizeof seed == sizeof(uint64_t), "a seed takes 64 bits");
    if (!parseNumber(value, ~0ul, seed)) {
        error = "'" + value + "' is not a seed (a whole number 0 to 2^64-1)";
        return false;
    }
    if (dut) dut->setPeerSeed(seed);
    return true;
}

// File that keeps the serial flash's contents across runs; empty keeps them in memory only.
bool applyFlashFile(vdut::Dut* dut, const std::string& value, std::string& error) {
    // The check pass accepts any path; only attaching the file shows whether it can serve as the
    // store.
    return !dut || dut->serialFlash()->attach(value, error);
}

// A null result comes with `error` filled in, so a caller can return false straight away.
std::shared_ptr<vdut::WifiChip> wifiChipOrError(vdut::Dut& dut, std::string& error) {
    auto chip = vdut::wifiChip(dut);
    if (!chip) error = "the virtual DUT has no Wi-Fi chip model";
    return chip;
}

// File that keeps the Wi-Fi chip's EEPROM across runs; empty keeps it in memory only.
bool applyEepromFile(vdut::Dut* dut, const std::string& value, std::string& error) {
    if (!dut) return true;
    auto chip = wifiChipOrError(*dut, error);
    return chip && chip->attachEeprom(value, error);
}

// The row is marked appliedFirst, so the size is already set when applyEepromFile attaches a file
// given in the same settings, even if the file was named first.
bool applyEepromSize(vdut::Dut* dut, const std::string& value, std::string& error) {
    unsigned long words;
    if (!numberOrError(value, vdut::kEepromMaxWords, words, error)) return false;
    // numberOrError lets 0 through, and an EEPROM needs at least one word.
    if (words == 0) {
        error = "'" + value + "' is not an EEPROM size from 1 to " + std::to_string(vdut::kEepromMaxWords) + " words";
        return false;
    }
    if (!dut) return true;
    auto chip = wifiChipOrError(*dut, error);
    return chip && chip->setEepromWords(static_cast<uint32_t>(words), error);
}

bool applyWifiFault(vdut::Dut* dut, const std::string& value, std::string& error) {
    vdut::WifiBootFault fault;
    if (!vdut::parseWifiBootFault(value, fault)) {
        error = "'" + value + "' is not one of none, neverclears, haltsbusy, keepsrunning, sizezero";
        return false;
    }
    // The check pass ends before the chip is looked up, so a fault other than none on a DUT
    // without the chip model is refused only when applied.
    if (!dut) return true;
    // Every open applies the default; a DUT without the model has nothing to undo.
    if (fault == vdut::WifiBootFault::None && !vdut::wifiChip(*dut)) return true;
    auto chip = wifiChipOrError(*dut, error);
    if (chip) chip->setFault(fault);
    return chip != nullptr;
}

// applyWordFault takes its maker as a template argument called with address and count alone, so
// the mask is bound here. With bit 0 flipped, 0x1234 reads as 0x1235.
vdut::Fault corruptReadFlipBit0(uint16_t address, uint32_t count) { return vdut::Fault::corruptRead(address, count, 0x0001); }

// How the radio firmware misbehaves on the command buffer: "none", or
// faults separated by ',' (vdut::UwbFirmwareFaults).
bool parseFirmwareFaults(const std::string& value, vdut::UwbFirmwareFaults& faults) {
    // Starting from a cleared set makes a new value replace the earlier faults instead of adding
    // to them.
    faults = {};
    const std::string text = upperCase(value);
    if (text.empty() || text == "NONE") return true;
    size_t at = 0;
    // The `<=` gives a trailing comma an empty last item, which matches no name and is refused: in
    // "STALL=4," the comma is at 7, `at` becomes 8, equal to the size, and one more round runs.
    // Without a trailing comma `at` ends at size + 1 and the loop stops.
    while (at <= text.size()) {
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        const size_t equals = item.find('=');
        // Without '=' `equals` is npos, and substr then gives the whole item.
        const std::string name = item.substr(0, equals);
        unsigned long number = 0;
        const bool hasNumber = equals != std::string::npos && parseNumber(item.substr(equals + 1), 0xFFFF, number);
        // Refuses "stall=x" here; a bare "stall" has no number and falls through to the final
        // refusal.
        if (equals != std::string::npos && !hasNumber) return false;
        // The number is cast straight to a CommandState, so only the listed states may pass. If an
        // item is repeated, the last one counts.
        if (name == "STALL" && hasNumber && (number == 1 || number == 4 || number == 5 || number == 7))
            faults.stallIn = static_cast<vdut::CommandState>(number);
        else if (name == "STATUS" && hasNumber && number != 0)
            faults.forcedStatus = static_cast<uint16_t>(number);
        else if (name == "LENGTH" && hasNumber)
            faults.announcedLength = static_cast<uint16_t>(number);
        else if (hasNumber)
            return false;
        else if (name == "REFUSEBUFFER")
            faults.refuseBuffer = true;
        else if (name == "WRONGSEQUENCE")
            faults.wrongSequence = true;
        else if (name == "WRONGTYPE")
            faults.wrongType = true;
        else if (name == "WRONGVARIABLE")
            faults.wrongVariableId = true;
        else if (name == "EMPTYRESPONSE")
            faults.emptyResponse = true;
        else
            return false;
    }
    return true;
}

// The radio firmware that runs: installed by a test, or started by the boot ROM.
std::shared_ptr<vdut::UwbFirmware> runningFirmware(vdut::Dut& dut) {
    // Firmware installed by a test takes precedence over the boot ROM's. The result is null when
    // there is neither.
    if (auto firmware = vdut::uwbFirmware(dut)) return firmware;
    const auto rom = vdut::bootRom(dut);
    return rom ? rom->firmware() : nullptr;
}

// SIMFWFAULT's accepted values, for its row and its refusal.
constexpr const char* kFirmwareFaultValues =
    "none, or faults separated by ',': stall=1, 4, 5 or 7, refusebuffer, wrongsequence, wrongtype, "
    "wrongvariable, status=1 to 65535, emptyresponse, length=0 to 65535 (any case)";

bool applyFirmwareFaults(vdut::Dut* dut, const std::string& value, std::string& error) {
    vdut::UwbFirmwareFaults faults;
    if (!parseFirmwareFaults(value, faults)) {
        error = "'" + value + "' is not " + kFirmwareFaultValues;
        return false;
    }
    if (!dut) return true;
    const auto firmware = runningFirmware(*dut);
    // Every open applies the default; a DUT without the firmware has nothing to undo.
    if (!firmware && (value.empty() || upperCase(value) == "NONE")) return true;
    if (!firmware) {
        error = "the virtual DUT runs no radio firmware (download one first)";
        return false;
    }
    // Hands over the complete set, so "none" reaches the firmware as a set with nothing switched
    // on.
    firmware->setFaults(faults);
    return true;
}

using Scope = VariableScope;

// Each row: name, meaning, default, scope, the values its check accepts.
const std::array<SimVariable, 12> kSimVariables{{
    {{"SIMCHIPID", "chip identifier word the virtual DUT reports at 0xFE81", "0x0020", Scope::Device,
      "0 to 0xFFFF, decimal or 0x hexadecimal"},
     applyChipId},
    {{"SIMCORETYPE",
      "core type the virtual DUT reports: combo follows the core the host selected (4 radio chip until the Wi-Fi "
      "chip is selected, then 3); a number pins it (4 radio chip, 3 Wi-Fi chip)",
      "combo", Scope::Device, "combo (any case), or 0 to 255"},
     applyCoreType},
    {{"SIMFAILREAD", "word address whose reads fail; empty removes the faults settings injected", "",
      Scope::Connection, "0 to 0xFFFF, or empty"},
     applyWordFault<vdut::Fault::failRead>},
    {{"SIMFAILWRITE", "word address whose writes fail; empty removes the faults settings injected", "",
      Scope::Connection, "0 to 0xFFFF, or empty"},
     applyWordFault<vdut::Fault::failWrite>},
    {{"SIMCORRUPTREAD", "word address whose reads come back with bit 0 flipped; empty removes the faults settings injected",
      "", Scope::Connection, "0 to 0xFFFF, or empty"},
     applyWordFault<corruptReadFlipBit0>},
    {{"SIMPER", "packet error rate of the simulated peer's frames, in percent", "0", Scope::Connection,
      "0 to 100, fractions allowed (2.5)"},
     applyPacketErrorRate},
    {{"SIMSEED", "seed of the simulated peer's frame sequence", "1", Scope::Connection,
      "0 to 2^64-1, decimal or 0x hexadecimal"},
     applyPeerSeed},
    {{"SIMFLASH", "file that keeps the serial flash's 2 MiB across runs; empty keeps it in memory only", "",
      Scope::Device, "a file path whose folder exists (an existing file must hold exactly 2 MiB), or empty"},
     applyFlashFile},
    {{"SIMEEPROM", "file that keeps the Wi-Fi chip's EEPROM across runs (16-bit little-endian words); empty keeps it in memory only",
      "", Scope::Device,
      "a file path whose folder exists (an existing file must hold exactly SIMEEPROMSIZE words), or empty"},
     applyEepromFile},
    {{"SIMEEPROMSIZE", "size of the Wi-Fi chip's EEPROM in 16-bit words", "8192", Scope::Device, "1 to 65535"},
     applyEepromSize, true},
    {{"SIMWIFIFAULT",
      "how the Wi-Fi chip's EEPROM boot program misbehaves on commands: neverclears keeps running with the command "
      "register set, haltsbusy stops with it still set, keepsrunning serves the command but does not stop, sizezero "
      "reports an EEPROM size of 0",
      "none", Scope::Connection, "none, neverclears, haltsbusy, keepsrunning, sizezero (any case)"},
     applyWifiFault},
    {{"SIMFWFAULT",
      "how the radio firmware misbehaves on the command buffer: stall=N never leaves state N (7 and 1 not taken "
      "up, 4 the request not taken up, 5 never answers), refusebuffer answers a buffer request with idle, "
      "wrongsequence, wrongtype and wrongvariable spoil the response's header, status=N gives every response "
      "that status, emptyresponse announces length 0, length=N announces N words; none clears every firmware "
      "fault (those of the test API too)",
      "none", Scope::Connection, kFirmwareFaultValues},
     applyFirmwareFaults},
}};

// Has to stay below kSimVariables: objects in one source file are initialized in the order of
// their definitions, and this one is built from that table.
const std::array<TransportVariable, kSimVariables.size()> kSimVariableInfo = variableRows(kSimVariables);

} // namespace

// A span needs the descriptions side by side, while the rows of kSimVariables also carry their
// functions; hence the separate array.
std::span<const TransportVariable> simVariables() { return kSimVariableInfo; }

// The comparison is exact, so the name must already be in upper case. SimBackend takes a null
// result as a name that is not its own and accepts it.
const SimVariable* findSimVariable(std::string_view upperName) {
    for (const SimVariable& variable : kSimVariables)
        if (upperName == variable.variable.name) return &variable;
    return nullptr;
}

} // namespace quellink
