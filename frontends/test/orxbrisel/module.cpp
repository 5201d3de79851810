// orxbrisel: the Wi-Fi test library for Orvana scripts.  The module keeps
// nothing between calls; the connection lives in libbrisel.
#include "brisel.h"
#include "handlers.h"
#include "kit/library_commands.h"
#include "kit/module.h"
#include "records.h"

namespace orxbrisel {
namespace {

using kit::Command;
using kit::helpFields;
using kit::structureCommand;
using kit::resultEntries;

constexpr auto kConfigFields =
    kit::joined(helpFields(records::kConfigValue), helpFields(records::kConfigBuffer));
constexpr auto kXtalTrimFields = helpFields(records::kXtalTrim);
constexpr auto kCwFields = helpFields(records::kCwParams);
constexpr auto kTxPersistFields = helpFields(records::kTxPersistData);
constexpr auto kTxFields = helpFields(records::kTxParams);
constexpr auto kRxFields = helpFields(records::kRxParams);
constexpr auto kGpioAssignFields = helpFields(records::kGpioAssignment);
constexpr auto kGpioSetFields = helpFields(records::kGpioSetLevels);
constexpr auto kGpioSelectionFields = helpFields(records::kGpioSelection);
constexpr auto kDebugFields = helpFields(records::kDebugParams);
constexpr auto kFemFields = helpFields(records::kFemTxRxEn);
constexpr auto kDeepSleepCoexFields = helpFields(records::kDeepSleepCoex);
constexpr auto kDeepSleepFields = helpFields(records::kDeepSleep);
constexpr auto kTxCounterResults = resultEntries(records::kTxCounterFields);
constexpr auto kRxCounterResults = resultEntries(records::kRxCounterFields);
constexpr auto kGpioLevelResults = resultEntries(records::kGpioLevelFields);
constexpr auto kDebugResults = kit::namesOnly(records::kDebugResultNames);

constexpr kit::LibraryHandlers kLibrary = {
    .connect = connect,
    .disconnect = kit::statusOf<brisel_disconnect>,
    .getVersion = getVersion,
    .getFirmwareVersion = kit::packedVersionOf<brisel_get_firmware_version>,
    .getVersionText = getVersionText,
    .getFirmwareVersionText = kit::packedVersionTextOf<brisel_get_firmware_version>,
    .initRadio = kit::statusOf<brisel_init_radio>,
    .deinitRadio = kit::statusOf<brisel_deinit_radio>,
};
constexpr auto kConnection = kit::connectionCommands(kLibrary);
constexpr auto kRadioPower = kit::radioPowerCommands(kLibrary);

// The module's own commands, group by group, each with its detailed help.
constexpr Command kSetValue[] = {
    {"set_value", "sets a configuration value", setValue,
     {.usage = "status = orxbrisel('set_value', params)",
      .arguments = "params   structure whose element 1 holds either vid (required) with val0,\n"
                   "         val1 and val2 (absent: 0), or buf: buf is sent with vid 0xF111\n"
                   "         (VID_EXTENDED, a warning when vid says otherwise) and its\n"
                   "         number count in val0",
      .fields = kConfigFields,
      .example = "orxbrisel('set_value', struct('vid', 7, 'val0', 1))"}},
};

constexpr Command kRadio[] = {
    {"set_xtal_trim", "set crystal trim", setXtalTrim,
     structureCommand("status = orxbrisel('set_xtal_trim', params)", kXtalTrimFields,
                      "orxbrisel('set_xtal_trim', struct('trim', 12))")},
    {"cw_start", "starts carrier wave transmission", cwStart,
     structureCommand("status = orxbrisel('cw_start', params)", kCwFields,
                      "orxbrisel('cw_start', struct('iface', 0, 'channel', 6, 'type', 0, 'amplitude', 100))")},
    {"cw_stop", "stops carrier wave transmission", kit::statusOf<brisel_cw_stop>, kit::kStatusOnly},
    {"tx_set_persist_data", "sets frame tx persistent data, use before tx_set_params", txSetPersistData,
     structureCommand("status = orxbrisel('tx_set_persist_data', params)", kTxPersistFields,
                      "orxbrisel('tx_set_persist_data', struct('num_frames_to_send', 1000))")},
    {"tx_set_params", "sets frame transmission parameters", txSetParams,
     structureCommand("status = orxbrisel('tx_set_params', params)", kTxFields,
                      "orxbrisel('tx_set_params', struct('channel', 6, 'length', 100, 'interval', 1000))")},
    {"tx_start", "starts frame transmission", kit::statusOf<brisel_tx_start>, kit::kStatusOnly},
    {"tx_stop", "stops frame transmission", kit::statusOf<brisel_tx_stop>, kit::kStatusOnly},
    {"tx_read", "retrieves transmitted frame counters", txRead,
     {.usage = "[counters, status] = orxbrisel('tx_read')\n    the fields stay empty on a failure",
      .results = kTxCounterResults,
      .example = "c = orxbrisel('tx_read'); disp(c.ctr_frames_left_to_send)"}},
    {"rx_start", "starts receiving frames", rxStart,
     structureCommand("status = orxbrisel('rx_start', params)", kRxFields,
                      "orxbrisel('rx_start', struct('channel', 6, 'flags', 1, 'mac_addr', [0x0200 0 1]))")},
    {"rx_stop", "stops receiving frames", kit::statusOf<brisel_rx_stop>, kit::kStatusOnly},
    {"rx_read", "retrieves received frame counters", rxRead,
     {.usage = "[counters, status] = orxbrisel('rx_read')\n    the fields stay empty on a failure",
      .results = kRxCounterResults,
      .example = "c = orxbrisel('rx_read'); fprintf('%d of %d good\\n', c.ctr_no_error, c.ctr_total)"}},
};

constexpr Command kOther[] = {
    {"gpio_assign", "assigns GPIO line usage", gpioAssign,
     structureCommand("status = orxbrisel('gpio_assign', params)", kGpioAssignFields,
                      "orxbrisel('gpio_assign', struct('usage', zeros(1, 16)))")},
    {"gpio_get", "get GPIO line levels", gpioGet,
     {.usage = "[levels, status] = orxbrisel('gpio_get' [, selection])\n"
               "    value holds the levels of the lines in mask",
      .arguments = "selection  structure with the field below: the lines to read; without it,\n"
                   "           or without the field, mask 0 (the library reads all lines); a\n"
                   "           field not listed is passed over with a warning",
      .fields = kGpioSelectionFields,
      .results = kGpioLevelResults,
      .example = "levels = orxbrisel('gpio_get', struct('mask', 0x000F))"}},
    {"gpio_set", "set GPIO line levels", gpioSet,
     structureCommand("status = orxbrisel('gpio_set', params)", kGpioSetFields,
                      "orxbrisel('gpio_set', struct('mask', 0x0003, 'value', 0x0001, 'toggle', 0))")},
    {"debug_cmd", "undocumented extra functionality", debugCmd,
     {.usage = "[reply, status] = orxbrisel('debug_cmd', command [, params])\n"
               "    buf is a row of the reply's buffer words, at most 230",
      .arguments = "command  number: the debug command, one whole number from 0 to 65535\n"
                   "params   structure whose element 1 holds the fields below; an absent\n"
                   "         field passes 0, a field not listed is passed over with a\n"
                   "         warning",
      .fields = kDebugFields,
      .results = kDebugResults,
      .example = "reply = orxbrisel('debug_cmd', 1, struct('uparam0', 4, 'uparam1', 100))"}},
};

// Accepted but not listed by help.
constexpr Command kUnlisted[] = {
    {"set_fem_txrx_en", nullptr, setFemTxRxEn,
     structureCommand("status = orxbrisel('set_fem_txrx_en', params)", kFemFields,
                      "orxbrisel('set_fem_txrx_en', struct('wl_tx_en_2g5', 1, 'wl_rx_en_2g5', 1))")},
    {"set_deep_sleep_coex", nullptr, setDeepSleepCoex,
     structureCommand("status = orxbrisel('set_deep_sleep_coex', params)", kDeepSleepCoexFields,
                      "orxbrisel('set_deep_sleep_coex', struct('deep_sleep_on', 1))")},
    {"deep_sleep", nullptr, deepSleep,
     structureCommand("status = orxbrisel('deep_sleep', params)", kDeepSleepFields,
                      "orxbrisel('deep_sleep', struct('enter_deep_sleep', 1))")},
};

// The pieces of the shared rows' help that are this library's own.
constexpr kit::HelpText kHelpTexts[] = {
    {"help topic", "rx_start"},
    {"firmware argument", "firmware  text: path of the firmware file to load, at most 1023 characters"},
    {"firmware example", "'build/firmware/wifi-sim.fw'"},
    {"version packing", "four parts packed one byte each, most significant first; when the\n"
                        "    library cannot read them, version and status both hold the status"},
    {"firmware version packing", "four bytes packed, most significant first"},
};

// Dispatch and help order, group by group.
constexpr kit::CommandGroup kGroups[] = {
    {"General commands", kit::kGeneralCommands},
    {"Connection and initialisation", kConnection},
    {nullptr, kSetValue},
    {nullptr, kRadioPower},
    {"Radio control and test commands", kRadio},
    {"Other commands", kOther},
    {nullptr, kUnlisted},
};

constexpr kit::Module kModule = {
    .product = "Brisel",
    .moduleName = "orxbrisel",
    .prefix = "brisel_",
    .infoLine = "Brisel for Orvana, v7.4.1.15\n",
    .lastErrorText = brisel_get_last_error,
    .groups = kGroups,
    .helpTexts = kHelpTexts,
    .maxResults = 2,
};

}  // namespace
}  // namespace orxbrisel

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    kit::dispatch(orxbrisel::kModule, nlhs, plhs, nrhs, prhs);
}
