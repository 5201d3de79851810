// orxbrisel: the Wi-Fi test library for Orvana scripts.  The module keeps
// nothing between calls; the connection lives in libbrisel.
#include "brisel.h"
#include "handlers.h"
#include "testfront/frame.h"

namespace orxbrisel {
namespace {

using testfront::Command;

// Dispatch and help order, group by group.
constexpr Command kGeneral[] = {
    {"help", "instructions on how to use Brisel for Orvana", testfront::helpCommand},
    {"info", "outputs information about orxbrisel.dll", testfront::infoCommand},
    {"get_last_error", "returns the last Brisel error as string", getLastError},
};

constexpr Command kConnection[] = {
    {"connect", "connects to the DUT and loads the firmware", connect},
    {"disconnect", "disconnects from the DUT", disconnect},
    {"get_version", "returns the Brisel.dll version", getVersion},
    {"get_firmware_version", "returns the firmware version", getFirmwareVersion},
    {"get_version_txt", "returns the Brisel.dll version as text", getVersionText},
    {"get_firmware_version_txt", "returns the firmware version as text", getFirmwareVersionText},
    {"set_value", "sets a configuration value", setValue},
    {"init_radio", "initialises the radio", initRadio},
    {"deinit_radio", "deinitialises the radio", deinitRadio},
};

constexpr Command kRadio[] = {
    {"set_xtal_trim", "set crystal trim", setXtalTrim},
    {"cw_start", "starts carrier wave transmission", cwStart},
    {"cw_stop", "stops carrier wave transmission", cwStop},
    {"tx_set_persist_data", "sets frame tx persistent data, use before tx_set_params", txSetPersistData},
    {"tx_set_params", "sets frame transmission parameters", txSetParams},
    {"tx_start", "starts frame transmission", txStart},
    {"tx_stop", "stops frame transmission", txStop},
    {"tx_read", "retrieves transmitted frame counters", txRead},
    {"rx_start", "starts receiving frames", rxStart},
    {"rx_stop", "stops receiving frames", rxStop},
    {"rx_read", "retrieves received frame counters", rxRead},
};

constexpr Command kOther[] = {
    {"gpio_assign", "assigns GPIO line usage", gpioAssign},
    {"gpio_get", "get GPIO line levels", gpioGet},
    {"gpio_set", "set GPIO line levels", gpioSet},
    {"debug_cmd", "undocumented extra functionality", debugCmd},
};

// Accepted but not listed by help.
constexpr Command kUnlisted[] = {
    {"set_fem_txrx_en", nullptr, setFemTxRxEn},
    {"set_deep_sleep_coex", nullptr, setDeepSleepCoex},
    {"deep_sleep", nullptr, deepSleep},
};

constexpr testfront::CommandGroup kGroups[] = {
    {"General commands", kGeneral},
    {"Connection and initialisation", kConnection},
    {"Radio control and test commands", kRadio},
    {"Other commands", kOther},
    {nullptr, kUnlisted},
};

constexpr testfront::ModuleInfo kModule = {
    "Brisel", "orxbrisel", "brisel_", "Brisel for Orvana, v7.4.1.15\n", brisel_get_last_error, kGroups,
};

}  // namespace
}  // namespace orxbrisel

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    testfront::dispatch(orxbrisel::kModule, nlhs, plhs, nrhs, prhs);
}
