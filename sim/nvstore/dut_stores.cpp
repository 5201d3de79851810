/*
 * Takes or lets go of a DUT's serial flash and, where it has one, its Wi-Fi chip's EEPROM, naming
 * the part in each error. Holding stops at the first refusal; releasing tries both.
 */
#include "vdut/dut_stores.h"

#include "vdut/dut.h"
#include "vdut/serial_flash.h"
#include "vdut/wifi_chip.h"

namespace vdut {

namespace {

bool withPart(const char* part, bool done, std::string& error) {
    if (!done) error = std::string(part) + ": " + error;
    return done;
}

}  // namespace

bool holdStores(Dut& dut, std::string& error) {
    if (!withPart("serial flash", dut.serialFlash()->hold(error), error)) return false;
    const auto chip = wifiChip(dut);
    return !chip || withPart("Wi-Fi chip EEPROM", chip->holdEeprom(error), error);
}

bool releaseStores(Dut& dut, std::string& error) {
    bool released = withPart("serial flash", dut.serialFlash()->release(error), error);
    if (const auto chip = wifiChip(dut)) {
        // A string of its own keeps the flash's error from being overwritten, so two failures are
        // reported joined by "; ".
        std::string eepromError;
        if (!withPart("Wi-Fi chip EEPROM", chip->releaseEeprom(eepromError), eepromError)) {
            error = released ? eepromError : error + "; " + eepromError;
            released = false;
        }
    }
    return released;
}

}  // namespace vdut
