// The Wi-Fi chip's hooks and test API for the downloaded firmware.
#include "vdut/wifi_chip.h"
#include "wifi_firmware.h"

namespace vdut {

void WifiChip::onStop(Dut& dut) {
    if (dut.selectedProcType() == kProcTypeWifi) firmware_->onStop();
}

void WifiChip::onSpiWrite(Dut& dut, uint16_t address, uint16_t value) { firmware_->onSpiWrite(dut, address, value); }

bool WifiChip::firmwareRunning() const { return firmware_->running(); }
uint32_t WifiChip::firmwareVersion() const { return firmware_->version(); }
uint64_t WifiChip::firmwareCommandsServed() const { return firmware_->commandsServed(); }

}  // namespace vdut
