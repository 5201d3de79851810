#include "sim_variables.h"

#include "settings.h"
#include "vdut/dut.h"
#include "vdut/uwb_radio.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace quellink {

namespace {

bool numberOrError(const std::string& value, unsigned long max, const char* what, unsigned long& number,
                   std::string& error) {
    if (parseNumber(value, max, number)) return true;
    error = std::string(what) + ": '" + value + "' is not a number up to " + std::to_string(max);
    return false;
}

bool applyChipId(vdut::Dut& dut, const std::string& value, std::string& error) {
    unsigned long id;
    if (!numberOrError(value, 0xFFFF, "SIMCHIPID", id, error)) return false;
    dut.setChipId(static_cast<uint16_t>(id));
    return true;
}

bool applyCoreType(vdut::Dut& dut, const std::string& value, std::string& error) {
    unsigned long type;
    if (!numberOrError(value, 255, "SIMCORETYPE", type, error)) return false;
    dut.setCoreType(static_cast<int>(type));
    return true;
}

// Word-address faults for scripts.  An empty value removes every fault.
template <vdut::Fault (*make)(uint16_t, uint32_t)>
bool applyWordFault(vdut::Dut& dut, const std::string& value, std::string& error) {
    if (value.empty()) {
        dut.clearFaults();
        return true;
    }
    unsigned long address;
    if (!numberOrError(value, 0xFFFF, "fault address", address, error)) return false;
    dut.addFault(make(static_cast<uint16_t>(address), vdut::Fault::kEvery));
    return true;
}

// Packet error rate of the simulated peer, in percent; fractions are allowed
// ("2.5").  Kept process-wide by the radio model, so it survives reboots.
bool applyPacketErrorRate(vdut::Dut&, const std::string& value, std::string& error) {
    char* end = nullptr;
    const double percent = value.empty() ? -1.0 : std::strtod(value.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(percent) || percent < 0.0 || percent > 100.0) {
        error = "SIMPER: '" + value + "' is not a packet error rate in percent (0 to 100)";
        return false;
    }
    vdut::setSimulatedPacketErrorRate(static_cast<uint32_t>(std::lround(percent * 10000.0)));
    return true;
}

vdut::Fault corruptReadFlipBit0(uint16_t address, uint32_t count) { return vdut::Fault::corruptRead(address, count, 0x0001); }

const std::array<SimVariable, 6> kSimVariables{{
    {"SIMCHIPID", "chip identifier word the virtual DUT reports at 0xFE81", "0x0020", applyChipId},
    {"SIMCORETYPE", "core type the virtual DUT reports (4 radio chip, 3 Wi-Fi chip)", "4", applyCoreType},
    {"SIMFAILREAD", "word address whose reads fail from now on; empty removes every fault", "",
     applyWordFault<vdut::Fault::failRead>},
    {"SIMFAILWRITE", "word address whose writes fail from now on; empty removes every fault", "",
     applyWordFault<vdut::Fault::failWrite>},
    {"SIMCORRUPTREAD", "word address whose reads come back with bit 0 flipped; empty removes every fault", "",
     applyWordFault<corruptReadFlipBit0>},
    {"SIMPER", "packet error rate of the simulated peer's frames, in percent (0 to 100)", "0",
     applyPacketErrorRate},
}};

} // namespace

std::span<const SimVariable> simVariables() { return kSimVariables; }

const SimVariable* findSimVariable(std::string_view upperName) {
    for (const SimVariable& variable : kSimVariables)
        if (upperName == variable.name) return &variable;
    return nullptr;
}

} // namespace quellink
