#include "vormak_testing/firmware_seams.h"

#include "vdut/dut.h"
#include "vdut/serial_flash.h"

namespace vormak_testing {

// The flash outlives the firmware; each firmware that boots asks it which
// flash commands to serve.
FirmwareWithoutFlashRead::FirmwareWithoutFlashRead() {
    vdut::dut().serialFlash()->setReadCommandServed(false);
}
FirmwareWithoutFlashRead::~FirmwareWithoutFlashRead() {
    vdut::dut().serialFlash()->setReadCommandServed(true);
}

}  // namespace vormak_testing
