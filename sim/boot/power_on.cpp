// The process's one virtual DUT, as it powers up on the bench: a radio chip
// with its boot ROM, so that a downloaded image whose entry point carries a
// valid boot descriptor starts when processor 1 goes.  Tests that want a bare
// chip call Dut::resetForTest(), which removes every behaviour.
#include "vdut/boot.h"
#include "vdut/dut.h"

namespace vdut {

Dut& dut() {
    static Dut instance;
    static const bool poweredOn = [] {
        installBootRom(instance);
        return true;
    }();
    (void)poweredOn;
    return instance;
}

}  // namespace vdut
