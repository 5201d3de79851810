// Radio test commands: records filled from a parameter structure, and
// reading commands that return a structure.  The plain start and stop
// commands are the kit's statusOf handlers in the table.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "handlers.h"
#include "records.h"
#include "kit/arguments.h"
#include "kit/records.h"
#include "vormak/radio.h"

namespace orxvormak {
namespace {

using namespace records;
using kit::Call;
using kit::runReadingCommand;
using kit::runStructureCommand;

// Common body of the three band commands. The band is chosen solely by the library function passed
// in; record type and field list are the same for all three.
void readGainBins(Call& call, int (*operation)(GainBins*)) {
    GainBins bins{};
    runReadingCommand(call, kGainBinFields, bins, operation);
}

}  // namespace

// The command name is given again as text because argument errors quote it, as in "Vormak
// 'set_xtal_trim': structure parameter required"; keep it equal to the name in kCommands. That
// error is raised before the library function is called.
void setXtalTrim(Call& call) { runStructureCommand(call, "set_xtal_trim", kXtalTrim, vormak_set_xtal_trim); }
void cwStart(Call& call) { runStructureCommand(call, "cw_start", kCwParams, vormak_cw_start); }
void txSetParams(Call& call) { runStructureCommand(call, "tx_set_params", kTxParams, vormak_tx_set_params); }
// The record type follows from the field list, and the library function must take that same type,
// so pairing kRxParams with another command's function does not compile.
void rxStart(Call& call) { runStructureCommand(call, "rx_start", kRxParams, vormak_rx_start); }
void gpioAssign(Call& call) { runStructureCommand(call, "gpio_assign", kGpioAssignment, vormak_gpio_assign); }
void gpioSet(Call& call) { runStructureCommand(call, "gpio_set", kGpioLevels, vormak_gpio_set); }

// Returns the counters in slot 0 and the status in slot 1. On a failure the structure still has
// its field names, with empty values.
void rxRead(Call& call) {
    Counters counters{};
    runReadingCommand(call, kCounterFields, counters, vormak_rx_read);
}

void rxReadBand1(Call& call) { readGainBins(call, vormak_rx_read_band_1); }
void rxReadBand2(Call& call) { readGainBins(call, vormak_rx_read_band_2); }
void rxReadBand3(Call& call) { readGainBins(call, vormak_rx_read_band_3); }

// All lines unless the script passes a structure whose field mask names the
// lines to read; the library returns the levels ANDed with the mask.
void gpioGet(Call& call) {
    vormak_gpio_levels levels{};
    levels.mask = 0xFFFF;
    const ovaArray* selection = call.argument(2);
    if (selection != nullptr && ovaIsStruct(selection)) {
        static constexpr const char* kRead[] = {"mask"};
        kit::warnUnreadFields(call, "gpio_get", selection, kRead);
        if (ovaGetField(selection, 0, "mask") != nullptr)
            kit::fillRecord(call, "gpio_get", selection, kGpioSelection, levels);
    }
    runReadingCommand(call, kGpioLevelFields, levels, vormak_gpio_get);
}

}  // namespace orxvormak
