// The process's one virtual DUT, as it powers up on the bench: a combo chip
// of a radio core with its boot ROM, so that a downloaded image whose entry
// point carries a valid boot descriptor starts when processor 1 goes, and the
// Wi-Fi chip with its EEPROM and firmware (vdut/wifi_chip.h), which answers
// once a host selects it.  Tests that want a bare chip call
// Dut::resetForTest(), which removes every behaviour.
#include "vdut/power_on.h"

#include <array>

#include "vdut/boot.h"
#include "vdut/wifi_chip.h"

namespace vdut {

namespace {

std::shared_ptr<ChipBehaviour> makeBootRom() { return std::make_shared<BootRom>(); }
std::shared_ptr<ChipBehaviour> makeWifiChip() { return std::make_shared<WifiChip>(); }

const std::array<PowerOnBehaviour, 2> kPowerOn{{
    {kCoreTypeRadio, makeBootRom},
    {kCoreTypeWifi, makeWifiChip},
}};

}  // namespace

std::span<const PowerOnBehaviour> powerOnBehaviours() { return kPowerOn; }

void powerOn(Dut& dut) {
    for (const PowerOnBehaviour& row : kPowerOn) dut.setBehaviour(row.coreType, row.make());
}

Dut& dut() {
    static Dut instance;
    static const bool poweredOn = [] {
        powerOn(instance);
        return true;
    }();
    (void)poweredOn;
    return instance;
}

}  // namespace vdut
