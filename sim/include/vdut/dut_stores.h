// The DUT's stores kept in files (the serial flash, SIMFLASH; the Wi-Fi
// chip's EEPROM, SIMEEPROM) are held while a transport is open to the DUT
// and let go when it closes, so that another process can take a file once
// this one has closed its transport.  Opening again takes the files again
// and loads them anew, as a chip shows what another bench program wrote into
// it meanwhile.
#ifndef VDUT_DUT_STORES_H
#define VDUT_DUT_STORES_H

#include <string>

namespace vdut {

class Dut;

// Holds every store of `dut` that names a file.  False with `error` (naming
// the part and the file) when one cannot be taken; the others stay as they are.
[[nodiscard]] bool holdStores(Dut& dut, std::string& error);
// Saves what changed and lets go of every store's file.  False with `error`
// for a store that could not be saved: that one stays held.
[[nodiscard]] bool releaseStores(Dut& dut, std::string& error);

}  // namespace vdut

#endif
