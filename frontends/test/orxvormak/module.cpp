// orxvormak: the radio test library for Orvana scripts.  The module keeps
// nothing between calls; the connection lives in libvormak.
#include "handlers.h"
#include "kit/library_commands.h"
#include "kit/module.h"
#include "records.h"
#include "vormak/radio.h"
#include "vormak/vormak.h"

namespace orxvormak {
namespace {

using kit::Command;
using kit::helpFields;
using kit::structureCommand;
using kit::resultEntries;

constexpr auto kXtalTrimFields = helpFields(records::kXtalTrim);
constexpr auto kCwFields = helpFields(records::kCwParams);
constexpr auto kTxFields = helpFields(records::kTxParams);
constexpr auto kRxFields = helpFields(records::kRxParams);
constexpr auto kGpioAssignFields = helpFields(records::kGpioAssignment);
constexpr auto kGpioSetFields = helpFields(records::kGpioLevels);
constexpr auto kGpioSelectionFields = helpFields(records::kGpioSelection);
constexpr auto kCounterResults = resultEntries(records::kCounterFields);
constexpr auto kGainBinResults = resultEntries(records::kGainBinFields);
constexpr auto kGpioLevelResults = resultEntries(records::kGpioLevelFields);

constexpr kit::CommandHelp gainBins(const char* usage, const char* example) {
    return {.usage = usage, .arguments = nullptr, .fields = {}, .results = kGainBinResults, .example = example};
}

constexpr kit::LibraryHandlers kLibrary = {
    .connect = connect,
    .disconnect = kit::statusOf<vormak_disconnect>,
    .getVersion = kit::packedVersionOf<vormak_get_version2>,
    .getFirmwareVersion = kit::packedVersionOf<vormak_get_firmware_version2>,
    .getVersionText = kit::packedVersionTextOf<vormak_get_version2>,
    .getFirmwareVersionText = kit::packedVersionTextOf<vormak_get_firmware_version2>,
    .initRadio = kit::statusOf<vormak_init_radio>,
    .deinitRadio = kit::statusOf<vormak_deinit_radio>,
};
constexpr auto kConnection = kit::connectionCommands(kLibrary);
constexpr auto kRadioPower = kit::radioPowerCommands(kLibrary);

constexpr Command kSetValue[] = {
    {"set_value", "sets a configuration value", setValue,
     {.usage = "orxvormak('set_value', ...)",
      .arguments = "any      none is read: the radio test library has no configuration values,\n"
                   "         so nothing is set and a warning says so",
      .example = "orxvormak('set_value', struct('vid', 1))"}},
};

// The radio test commands, each with its detailed help.
constexpr Command kRadio[] = {
    {"set_xtal_trim", "set crystal trim", setXtalTrim,
     structureCommand("status = orxvormak('set_xtal_trim', params)", kXtalTrimFields,
                      "orxvormak('set_xtal_trim', struct('trim', 12))")},
    {"cw_start", "starts carrier wave transmission", cwStart,
     structureCommand("status = orxvormak('cw_start', params)", kCwFields,
                      "orxvormak('cw_start', struct('band_num', 1, 'type', 0, 'amplitude', 100, 'carrier_num', 0))")},
    {"cw_stop", "stops carrier wave transmission", kit::statusOf<vormak_cw_stop>, kit::kStatusOnly},
    {"tx_set_params", "sets frame transmission parameters", txSetParams,
     structureCommand("status = orxvormak('tx_set_params', params)\n"
                      "    the library passes the fields on unchanged: the firmware gives them\n"
                      "    their meaning.  Below is what the virtual DUT's firmware makes of\n"
                      "    each; a real firmware's units and codes may differ.  Its simulated\n"
                      "    peer sends the frames rx_start receives with the latest parameters\n"
                      "    set (before any: rate 0, 1024 octets every 100 microseconds)",
                      kTxFields,
                      "orxvormak('tx_set_params', struct('interval', 1000, 'band_group', 1, 'length', 100))")},
    {"tx_start", "starts frame transmission", kit::statusOf<vormak_tx_start>, kit::kStatusOnly},
    {"tx_stop", "stops frame transmission", kit::statusOf<vormak_tx_stop>, kit::kStatusOnly},
    {"rx_start", "starts receiving frames", rxStart,
     structureCommand("status = orxvormak('rx_start', params)\n"
                      "    starts reception and clears the counters.  The fields are passed on\n"
                      "    unchanged; below is what the virtual DUT's firmware makes of them",
                      kRxFields,
                      "orxvormak('rx_start', struct('band_group', 1, 'tfc', 1, 'src_addr', 1, 'dest_addr', 65535))")},
    {"rx_stop", "stops receiving frames", kit::statusOf<vormak_rx_stop>, kit::kStatusOnly},
    {"rx_read", "retrieves received frame counters", rxRead,
     {.usage = "[counters, status] = orxvormak('rx_read')\n"
                 "    the counters since rx_start as the virtual DUT's firmware keeps\n"
                 "    them; the fields stay empty on a failure",
      .results = kCounterResults,
      .example = "c = orxvormak('rx_read'); fprintf('%d frames\\n', c.count_total)"}},
    {"rx_read_band_1_gain_index_bins", "retrieves received band 1 gain counts", rxReadBand1,
     gainBins("[bins, status] = orxvormak('rx_read_band_1_gain_index_bins')\n"
              "    bin k: frames detected on band 1 since rx_start with gain index k",
              "b = orxvormak('rx_read_band_1_gain_index_bins')")},
    {"rx_read_band_2_gain_index_bins", "retrieves received band 2 gain counts", rxReadBand2,
     gainBins("[bins, status] = orxvormak('rx_read_band_2_gain_index_bins')\n"
              "    bin k: frames detected on band 2 since rx_start with gain index k",
              "b = orxvormak('rx_read_band_2_gain_index_bins')")},
    {"rx_read_band_3_gain_index_bins", "retrieves received band 3 gain counts", rxReadBand3,
     gainBins("[bins, status] = orxvormak('rx_read_band_3_gain_index_bins')\n"
              "    bin k: frames detected on band 3 since rx_start with gain index k",
              "b = orxvormak('rx_read_band_3_gain_index_bins')")},
    {"gpio_assign", "assigns GPIO line usage", gpioAssign,
     structureCommand("status = orxvormak('gpio_assign', params)", kGpioAssignFields,
                      "orxvormak('gpio_assign', struct('direction', 0x00FF))")},
    {"gpio_get", "get GPIO line levels (all lines, or those of field mask of a structure argument)", gpioGet,
     {.usage = "[levels, status] = orxvormak('gpio_get' [, selection])\n"
               "    value holds the levels of the lines in mask",
      .arguments = "selection  structure with the field below: the lines to read; without it,\n"
                   "           or without the field, all lines (mask 0xFFFF)",
      .fields = kGpioSelectionFields,
      .results = kGpioLevelResults,
      .example = "levels = orxvormak('gpio_get', struct('mask', 0x000F))"}},
    {"gpio_set", "set GPIO line levels", gpioSet,
     structureCommand("status = orxvormak('gpio_set', params)", kGpioSetFields,
                      "orxvormak('gpio_set', struct('mask', 0x0003, 'value', 0x0001))")},
    {"get_firmware_build_id", "returns the build id of the loaded firmware, or of an XBV file given as argument",
     getFirmwareBuildId,
     {.usage = "[id, status] = orxvormak('get_firmware_build_id' [, image])",
      .arguments = "image  text: an XBV file to read the build id from, at most 1023 characters;\n"
                   "       without it, the firmware downloaded last",
      .example = "fprintf('%s\\n', orxvormak('get_firmware_build_id'))"}},
};

// The pieces of the shared rows' help that are this library's own.
constexpr kit::HelpText kHelpTexts[] = {
    {"help topic", "tx_set_params"},
    {"firmware argument",
     "firmware  text: path of the XBV firmware image to download, at most 1023\n"
     "          characters"},
    {"firmware example", "[toolkitdata() '/firmware/uwb-sim.xbv']"},
    {"version packing", "four bytes packed, most significant first"},
    {"firmware version packing", "the version's four bytes packed, most significant first"},
};

// Dispatch and help order: one listing without headings.
constexpr kit::CommandGroup kGroups[] = {
    {nullptr, kit::kGeneralCommands}, {nullptr, kConnection}, {nullptr, kSetValue},
    {nullptr, kRadioPower},           {nullptr, kRadio},
};

constexpr kit::Module kModule = {
    .product = "Vormak",
    .moduleName = "orxvormak",
    .prefix = "vormak_",
    .infoLine = "Vormak for Orvana, v2.3.0.0\n",
    .lastErrorText = vormak_get_last_error,
    .groups = kGroups,
    .helpTexts = kHelpTexts,
    .maxResults = 2,
};

}  // namespace
}  // namespace orxvormak

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    kit::dispatch(orxvormak::kModule, nlhs, plhs, nrhs, prhs);
}
