// The process's one virtual DUT, as it powers up on the bench: a radio chip
// with its boot ROM, so that a downloaded image whose entry point carries a
// valid boot descriptor starts when processor 1 goes.  Tests that want a bare
// chip call Dut::resetForTest(), which removes every behaviour.
#include "vdut/power_on.h"

#include <array>

#include "vdut/boot.h"

namespace vdut {

namespace {

std::shared_ptr<ChipBehaviour> makeBootRom() { return std::make_shared<BootRom>(); }

const std::array<PowerOnBehaviour, 1> kPowerOn{{
    {kCoreTypeRadio, makeBootRom},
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
