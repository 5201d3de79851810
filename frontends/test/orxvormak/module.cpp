// orxvormak: the radio test library for Orvana scripts.  The module keeps
// nothing between calls; the connection lives in libvormak.
#include "handlers.h"
#include "testfront/frame.h"
#include "vormak/vormak.h"

namespace orxvormak {
namespace {

using testfront::Command;

// Dispatch and help order.
constexpr Command kCommands[] = {
    {"help", "instructions on how to use Vormak for Orvana", testfront::helpCommand},
    {"info", "outputs information about orxvormak.dll", testfront::infoCommand},
    {"get_last_error", "returns the last Vormak error as string", getLastError},
    {"connect", "connects to the DUT and loads the firmware", connect},
    {"disconnect", "disconnects from the DUT", disconnect},
    {"get_version", "returns the Vormak.dll version", getVersion},
    {"get_firmware_version", "returns the firmware version", getFirmwareVersion},
    {"get_version_txt", "returns the Vormak.dll version as text", getVersionText},
    {"get_firmware_version_txt", "returns the firmware version as text", getFirmwareVersionText},
    {"set_value", "sets a configuration value", setValue},
    {"init_radio", "initialises the radio", initRadio},
    {"deinit_radio", "deinitialises the radio", deinitRadio},
    {"set_xtal_trim", "set crystal trim", setXtalTrim},
    {"cw_start", "starts carrier wave transmission", cwStart},
    {"cw_stop", "stops carrier wave transmission", cwStop},
    {"tx_set_params", "sets frame transmission parameters", txSetParams},
    {"tx_start", "starts frame transmission", txStart},
    {"tx_stop", "stops frame transmission", txStop},
    {"rx_start", "starts receiving frames", rxStart},
    {"rx_stop", "stops receiving frames", rxStop},
    {"rx_read", "retrieves received frame counters", rxRead},
    {"rx_read_band_1_gain_index_bins", "retrieves received band 1 gain counts", rxReadBand1},
    {"rx_read_band_2_gain_index_bins", "retrieves received band 2 gain counts", rxReadBand2},
    {"rx_read_band_3_gain_index_bins", "retrieves received band 3 gain counts", rxReadBand3},
    {"gpio_assign", "assigns GPIO line usage", gpioAssign},
    {"gpio_get", "get GPIO line levels (all lines, or those of field mask of a structure argument)", gpioGet},
    {"gpio_set", "set GPIO line levels", gpioSet},
    {"get_firmware_build_id", "returns the build id of the loaded firmware, or of an XBV file given as argument",
     getFirmwareBuildId},
};

constexpr testfront::CommandGroup kGroups[] = {{nullptr, kCommands}};

constexpr testfront::ModuleInfo kModule = {
    "Vormak", "orxvormak", "vormak_", "Vormak for Orvana, v2.3.0.0\n", vormak_get_last_error, kGroups,
};

}  // namespace
}  // namespace orxvormak

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    testfront::dispatch(orxvormak::kModule, nlhs, plhs, nrhs, prhs);
}
