// What the process's virtual DUT runs from power-on, as data: one row per
// core type with the behaviour that core starts with.  A new core (a Wi-Fi
// core beside the radio chip's boot ROM) is one more row in
// boot/power_on.cpp.
#ifndef VDUT_POWER_ON_H
#define VDUT_POWER_ON_H

#include <memory>
#include <span>

#include "vdut/dut.h"

namespace vdut {

struct PowerOnBehaviour {
    int coreType; // the core type the chip reports when this behaviour runs
    std::shared_ptr<ChipBehaviour> (*make)();
};

std::span<const PowerOnBehaviour> powerOnBehaviours();

// Installs a fresh behaviour of every row on `dut`, replacing what each core
// type ran.  vdut::dut() does this once when the process first uses it.
void powerOn(Dut& dut);

}  // namespace vdut

#endif
