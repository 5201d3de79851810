// orxvormak: the radio test library for Orvana scripts.  The module keeps
// nothing between calls; the connection lives in libvormak.
#include "handlers.h"
#include "records.h"
#include "testfront/frame.h"
#include "vormak/vormak.h"

namespace orxvormak {
namespace {

using testfront::Command;
using testfront::helpFields;
using testfront::noArguments;
using testfront::structureCommand;
using testfront::resultNames;

constexpr auto kXtalTrimFields = helpFields(records::kXtalTrim);
// Four fields in the order of kCwParams: band_num, type, amplitude, carrier_num. The help lists
// them in that order.
constexpr auto kCwFields = helpFields(records::kCwParams);
// Ten fields. The example of tx_set_params sets three of them, so this list is where a script
// writer finds the other seven.
constexpr auto kTxFields = helpFields(records::kTxParams);
// Five fields; unlike the transmit list, src_addr stands before dest_addr here, as it does in
// kRxParams.
constexpr auto kRxFields = helpFields(records::kRxParams);
// One field, direction; its example value 0x00FF is a bit pattern over the lines, not a line
// number.
constexpr auto kGpioAssignFields = helpFields(records::kGpioAssignment);
// Both mask and value, because gpio_set takes the two from the script. gpio_get reads mask alone
// and has its own list, kGpioSelectionFields.
constexpr auto kGpioSetFields = helpFields(records::kGpioLevels);
// Kept apart from kGpioSetFields although both describe vormak_gpio_levels: listing value here
// would tell scripts that gpio_get reads it.
constexpr auto kGpioSelectionFields = helpFields(records::kGpioSelection);
// The resultNames constants serve the other direction: they name the fields of structures handed
// back to the script. This one has twenty names, from count_total to pkt_len_bytes, in the order
// of kCounterFields.
constexpr auto kCounterNames = resultNames(records::kCounterFields);
// Nineteen names, rx_gain_index_bin_0 to rx_gain_index_bin_18, shared by the three band commands
// because they return the same structure.
constexpr auto kGainBinNames = resultNames(records::kGainBinFields);
// Names mask and value. The mask is returned with the levels so that a script can tell a line that
// is low from a line that was not read.
constexpr auto kGpioLevelNames = resultNames(records::kGpioLevelFields);

// Builds the help of the three band commands, which differ in usage and example text and share
// everything else. It is constexpr because kCommands is, and it must stand after kGainBinNames,
// which it uses.
constexpr fronthelp::CommandHelp gainBins(const char* usage, const char* example) {
    // The null arguments text and the empty field list say that these commands take nothing beyond
    // their name; the results list alone describes data. Designated initialisers must follow the
    // declaration order of CommandHelp, so a new one has to be put in its place.
    return {.usage = usage, .arguments = nullptr, .fields = {}, .results = kGainBinNames, .example = example};
}

// Dispatch and help order, each command with its detailed help.
constexpr Command kCommands[] = {
    {"help", "instructions on how to use Vormak for Orvana", testfront::helpCommand,
     {.usage = "orxvormak('help' [, command])",
      .arguments = "command  text: a command name (the prefix vormak_ may stay); without it,\n"
                   "         the list of commands",
      .example = "orxvormak('help', 'tx_set_params')"}},
    {"info", "outputs information about orxvormak.dll", testfront::infoCommand,
     noArguments("orxvormak('info')\n"
                 "    prints the module's name and version", "orxvormak('info')")},
    {"get_last_error", "returns the last Vormak error as string", getLastError,
     noArguments("[text, status] = orxvormak('get_last_error')\n"
                 "    the library's text for its latest failure",
                 "disp(orxvormak('get_last_error'))")},
    {"connect", "connects to the DUT and loads the firmware", connect,
     {.usage = "status = orxvormak('connect', firmware [, settings])",
      .arguments = "firmware  text: path of the XBV firmware image to download, at most 1023\n"
                   "          characters\n"
                   "settings  text: transport settings, blank-separated NAME=VALUE items that\n"
                   "          begin with SPITRANS=, at most 1023 characters; without it the\n"
                   "          transport's default.  A transport left open is closed first.",
      .example = "status = orxvormak('connect', [toolkitdata() '/firmware/uwb-sim.xbv'], 'SPITRANS=SIM')"}},
    {"disconnect", "disconnects from the DUT", disconnect,
     noArguments("status = orxvormak('disconnect')", "orxvormak('disconnect')")},
    {"get_version", "returns the Vormak.dll version", getVersion,
     noArguments("[version, status] = orxvormak('get_version')\n"
                 "    four bytes packed, most significant first",
                 "v = orxvormak('get_version'); major = bitshift(v, -24)")},
    {"get_firmware_version", "returns the firmware version", getFirmwareVersion,
     noArguments("[version, status] = orxvormak('get_firmware_version')\n"
                 "    the version's four bytes packed, most significant first",
                 "v = orxvormak('get_firmware_version')")},
    {"get_version_txt", "returns the Vormak.dll version as text", getVersionText,
     noArguments("[text, status] = orxvormak('get_version_txt')\n"
                 "    the version as a.b.c.d",
                 "disp(orxvormak('get_version_txt'))")},
    {"get_firmware_version_txt", "returns the firmware version as text", getFirmwareVersionText,
     noArguments("[text, status] = orxvormak('get_firmware_version_txt')\n"
                 "    the version as a.b.c.d",
                 "disp(orxvormak('get_firmware_version_txt'))")},
    {"set_value", "sets a configuration value", setValue,
     {.usage = "orxvormak('set_value', ...)",
      .arguments = "any      none is read: the radio test library has no configuration values,\n"
                   "         so nothing is set and a warning says so",
      .example = "orxvormak('set_value', struct('vid', 1))"}},
    {"init_radio", "initialises the radio", initRadio,
     noArguments("status = orxvormak('init_radio')", "orxvormak('init_radio')")},
    {"deinit_radio", "deinitialises the radio", deinitRadio,
     noArguments("status = orxvormak('deinit_radio')", "orxvormak('deinit_radio')")},
    {"set_xtal_trim", "set crystal trim", setXtalTrim,
     structureCommand("status = orxvormak('set_xtal_trim', params)", kXtalTrimFields,
                      "orxvormak('set_xtal_trim', struct('trim', 12))")},
    {"cw_start", "starts carrier wave transmission", cwStart,
     structureCommand("status = orxvormak('cw_start', params)", kCwFields,
                      "orxvormak('cw_start', struct('band_num', 1, 'type', 0, 'amplitude', 100, 'carrier_num', 0))")},
    {"cw_stop", "stops carrier wave transmission", cwStop,
     noArguments("status = orxvormak('cw_stop')", "orxvormak('cw_stop')")},
    {"tx_set_params", "sets frame transmission parameters", txSetParams,
     structureCommand("status = orxvormak('tx_set_params', params)", kTxFields,
                      "orxvormak('tx_set_params', struct('interval', 1000, 'band_group', 1, 'length', 100))")},
    {"tx_start", "starts frame transmission", txStart,
     noArguments("status = orxvormak('tx_start')", "orxvormak('tx_start')")},
    {"tx_stop", "stops frame transmission", txStop,
     noArguments("status = orxvormak('tx_stop')", "orxvormak('tx_stop')")},
    {"rx_start", "starts receiving frames", rxStart,
     structureCommand("status = orxvormak('rx_start', params)", kRxFields,
                      "orxvormak('rx_start', struct('band_group', 1, 'tfc', 1, 'src_addr', 1, 'dest_addr', 65535))")},
    {"rx_stop", "stops receiving frames", rxStop,
     noArguments("status = orxvormak('rx_stop')", "orxvormak('rx_stop')")},
    {"rx_read", "retrieves received frame counters", rxRead,
     {.usage = "[counters, status] = orxvormak('rx_read')\n"
                 "    the fields stay empty on a failure",
      .results = kCounterNames,
      .example = "c = orxvormak('rx_read'); fprintf('%d frames\\n', c.count_total)"}},
    {"rx_read_band_1_gain_index_bins", "retrieves received band 1 gain counts", rxReadBand1,
     gainBins("[bins, status] = orxvormak('rx_read_band_1_gain_index_bins')",
              "b = orxvormak('rx_read_band_1_gain_index_bins')")},
    {"rx_read_band_2_gain_index_bins", "retrieves received band 2 gain counts", rxReadBand2,
     gainBins("[bins, status] = orxvormak('rx_read_band_2_gain_index_bins')",
              "b = orxvormak('rx_read_band_2_gain_index_bins')")},
    {"rx_read_band_3_gain_index_bins", "retrieves received band 3 gain counts", rxReadBand3,
     gainBins("[bins, status] = orxvormak('rx_read_band_3_gain_index_bins')",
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
      .results = kGpioLevelNames,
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

// One group holds the whole command table, with a null first member, so the help shows the 28
// commands as a single list in table order. A command added to kCommands is therefore dispatched
// and listed without a change here.
constexpr testfront::CommandGroup kGroups[] = {{nullptr, kCommands}};

// What the shared front end needs to act as this module. The initialisers are positional, so their
// order must stay that of ModuleInfo. "Vormak" begins error texts such as "Vormak 'connect': ...",
// "orxvormak" is the function name shown in help, and "vormak_" may precede a command name:
// vormak_connect runs connect. The info command prints the version text as it stands, newline
// included. vormak_get_last_error is passed as a function, not called here, so the text is fetched
// when a failure is reported.
constexpr testfront::ModuleInfo kModule = {
    "Vormak", "orxvormak", "vormak_", "Vormak for Orvana, v2.3.0.0\n", vormak_get_last_error, kGroups,
};

}  // namespace
}  // namespace orxvormak

// The entry point that Orvana calls for every orxvormak(...) in a script. It has C linkage and
// stands outside the namespaces because the host looks it up by its plain name; a mangled name
// would not be found. nlhs and nrhs count the requested results and the passed arguments, and the
// command name is the first argument.
extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    // Passes the call on unchanged. The handlers then see the command name as argument 1, so
    // call.argument(2) is the first value after it, while result slots count from 0: for [bins,
    // status] the structure is slot 0 and the status slot 1.
    testfront::dispatch(orxvormak::kModule, nlhs, plhs, nrhs, prhs);
}
