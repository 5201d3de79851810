// orxbrisel: the Wi-Fi test library for Orvana scripts.  The module keeps
// nothing between calls; the connection lives in libbrisel.
#include "brisel.h"
#include "handlers.h"
#include "records.h"
#include "testfront/frame.h"

namespace orxbrisel {
namespace {

using testfront::Command;
using testfront::helpFields;
using testfront::noArguments;
using testfront::structureCommand;
using testfront::resultNames;

// set_value reads through two descriptions, so its help joins them: vid, val0, val1, val2 and then
// buf. The order comes from the join, not from the handler, which looks for buf first. Like the
// constants below, this is constexpr because the constexpr command tables take it as an
// initialiser.
constexpr auto kConfigFields =
    testfront::joinFields(helpFields(records::kConfigValue), helpFields(records::kConfigBuffer));
// Derived from the description that setXtalTrim passes to runStructureCommand, so a field added
// there reaches the parser and this help together.
constexpr auto kXtalTrimFields = helpFields(records::kXtalTrim);
// Nine fields, though the example of cw_start sets just four of them.
constexpr auto kCwFields = helpFields(records::kCwParams);
// Kept apart from kTxFields because the two commands fill different library records.
constexpr auto kTxPersistFields = helpFields(records::kTxPersistData);
// Sixteen fields, ending with custom_data, the one whose row may be shorter than its member.
constexpr auto kTxFields = helpFields(records::kTxParams);
constexpr auto kRxFields = helpFields(records::kRxParams);
// The single field usage, given as a row; the example of gpio_assign passes sixteen zeros.
constexpr auto kGpioAssignFields = helpFields(records::kGpioAssignment);
constexpr auto kGpioSetFields = helpFields(records::kGpioSetLevels);
// Only mask is listed as input, although the record that gpio_get fills also has value, which
// appears among the results instead.
constexpr auto kGpioSelectionFields = helpFields(records::kGpioSelection);
// The command number is not among these fields: debugCmd takes it from argument 2, and the
// structure is argument 3.
constexpr auto kDebugFields = helpFields(records::kDebugParams);
// This and the next two serve the entries of kUnlisted.
constexpr auto kFemFields = helpFields(records::kFemTxRxEn);
constexpr auto kDeepSleepCoexFields = helpFields(records::kDeepSleepCoex);
constexpr auto kDeepSleepFields = helpFields(records::kDeepSleep);
// Result names come from the same table that txRead hands to runReadingCommand, so the help shows
// the names the script receives. debug_cmd has no constant of this kind, because kDebugResultNames
// is already a plain list of names.
constexpr auto kTxCounterNames = resultNames(records::kTxCounterFields);
constexpr auto kRxCounterNames = resultNames(records::kRxCounterFields);
// mask appears here and in kGpioSelectionFields, since gpio_get both reads and returns it.
constexpr auto kGpioLevelNames = resultNames(records::kGpioLevelFields);


// Dispatch and help order, group by group, each command with its detailed help.
constexpr Command kGeneral[] = {
    {"help", "instructions on how to use Brisel for Orvana", testfront::helpCommand,
     {.usage = "orxbrisel('help' [, command])",
      .arguments = "command  text: a command name (the prefix brisel_ may stay); without it,\n"
                   "         the list of commands",
      .example = "orxbrisel('help', 'rx_start')"}},
    {"info", "outputs information about orxbrisel.dll", testfront::infoCommand,
     noArguments("orxbrisel('info')\n    prints the module's name and version", "orxbrisel('info')")},
    {"get_last_error", "returns the last Brisel error as string", getLastError,
     noArguments("[text, status] = orxbrisel('get_last_error')\n    the library's text for its latest failure",
                 "disp(orxbrisel('get_last_error'))")},
};

constexpr Command kConnection[] = {
    {"connect", "connects to the DUT and loads the firmware", connect,
     {.usage = "status = orxbrisel('connect', firmware [, settings])",
      .arguments = "firmware  text: path of the firmware file to load, at most 1023 characters\n"
                   "settings  text: transport settings, blank-separated NAME=VALUE items that\n"
                   "          begin with SPITRANS=, at most 1023 characters; without it the\n"
                   "          transport's default.  A transport left open is closed first.",
      .example = "status = orxbrisel('connect', 'build/firmware/wifi-sim.fw', 'SPITRANS=SIM')"}},
    {"disconnect", "disconnects from the DUT", disconnect,
     noArguments("status = orxbrisel('disconnect')", "orxbrisel('disconnect')")},
    {"get_version", "returns the Brisel.dll version", getVersion,
     noArguments("[version, status] = orxbrisel('get_version')\n"
                 "    four parts packed one byte each, most significant first",
                 "v = orxbrisel('get_version'); major = bitshift(v, -24)")},
    {"get_firmware_version", "returns the firmware version", getFirmwareVersion,
     noArguments("[version, status] = orxbrisel('get_firmware_version')\n"
                 "    four bytes packed, most significant first",
                 "v = orxbrisel('get_firmware_version')")},
    {"get_version_txt", "returns the Brisel.dll version as text", getVersionText,
     noArguments("[text, status] = orxbrisel('get_version_txt')\n    the version as a.b.c.d",
                 "disp(orxbrisel('get_version_txt'))")},
    {"get_firmware_version_txt", "returns the firmware version as text", getFirmwareVersionText,
     noArguments("[text, status] = orxbrisel('get_firmware_version_txt')\n    the version as a.b.c.d",
                 "disp(orxbrisel('get_firmware_version_txt'))")},
    {"set_value", "sets a configuration value", setValue,
     {.usage = "status = orxbrisel('set_value', params)",
      .arguments = "params   structure whose element 1 holds either vid (required) with val0,\n"
                   "         val1 and val2 (absent: 0), or buf: buf is sent with vid 0xF111\n"
                   "         (VID_EXTENDED, a warning when vid says otherwise) and its\n"
                   "         number count in val0",
      .fields = kConfigFields,
      .example = "orxbrisel('set_value', struct('vid', 7, 'val0', 1))"}},
    {"init_radio", "initialises the radio", initRadio,
     noArguments("status = orxbrisel('init_radio')", "orxbrisel('init_radio')")},
    {"deinit_radio", "deinitialises the radio", deinitRadio,
     noArguments("status = orxbrisel('deinit_radio')", "orxbrisel('deinit_radio')")},
};

// The order of the transmit entries follows their use: persistent data, parameters, start, stop,
// read. tx_set_persist_data must come before tx_set_params, as its summary tells the script's
// author. Commands that take a parameter structure use structureCommand, those without arguments
// use noArguments, and the two read commands name their members directly because they list
// results. Their fields stay empty on a failure, so a script should look at status before it
// computes with a counter.
constexpr Command kRadio[] = {
    {"set_xtal_trim", "set crystal trim", setXtalTrim,
     structureCommand("status = orxbrisel('set_xtal_trim', params)", kXtalTrimFields,
                      "orxbrisel('set_xtal_trim', struct('trim', 12))")},
    {"cw_start", "starts carrier wave transmission", cwStart,
     structureCommand("status = orxbrisel('cw_start', params)", kCwFields,
                      "orxbrisel('cw_start', struct('iface', 0, 'channel', 6, 'type', 0, 'amplitude', 100))")},
    {"cw_stop", "stops carrier wave transmission", cwStop,
     noArguments("status = orxbrisel('cw_stop')", "orxbrisel('cw_stop')")},
    {"tx_set_persist_data", "sets frame tx persistent data, use before tx_set_params", txSetPersistData,
     structureCommand("status = orxbrisel('tx_set_persist_data', params)", kTxPersistFields,
                      "orxbrisel('tx_set_persist_data', struct('num_frames_to_send', 1000))")},
    {"tx_set_params", "sets frame transmission parameters", txSetParams,
     structureCommand("status = orxbrisel('tx_set_params', params)", kTxFields,
                      "orxbrisel('tx_set_params', struct('channel', 6, 'length', 100, 'interval', 1000))")},
    {"tx_start", "starts frame transmission", txStart,
     noArguments("status = orxbrisel('tx_start')", "orxbrisel('tx_start')")},
    {"tx_stop", "stops frame transmission", txStop,
     noArguments("status = orxbrisel('tx_stop')", "orxbrisel('tx_stop')")},
    {"tx_read", "retrieves transmitted frame counters", txRead,
     {.usage = "[counters, status] = orxbrisel('tx_read')\n    the fields stay empty on a failure",
      .results = kTxCounterNames,
      .example = "c = orxbrisel('tx_read'); disp(c.ctr_frames_left_to_send)"}},
    {"rx_start", "starts receiving frames", rxStart,
     structureCommand("status = orxbrisel('rx_start', params)", kRxFields,
                      "orxbrisel('rx_start', struct('channel', 6, 'flags', 1, 'mac_addr', [0x0200 0 1]))")},
    {"rx_stop", "stops receiving frames", rxStop,
     noArguments("status = orxbrisel('rx_stop')", "orxbrisel('rx_stop')")},
    {"rx_read", "retrieves received frame counters", rxRead,
     {.usage = "[counters, status] = orxbrisel('rx_read')\n    the fields stay empty on a failure",
      .results = kRxCounterNames,
      .example = "c = orxbrisel('rx_read'); fprintf('%d of %d good\\n', c.ctr_no_error, c.ctr_total)"}},
};

// gpio_get and debug_cmd carry both fields and results, because each may take a structure and
// returns another. The limits in the text of debug_cmd, 0 to 65535 for the command and 230 buffer
// words, are literals, whereas debugCmd tests against 0xFFFF and BRISEL_DEBUG_REPLY_WORDS; a
// change to either must be copied here by hand. In the example of gpio_get, mask 0x000F has its
// four low bits set, while leaving the argument out sends mask 0.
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
      .results = kGpioLevelNames,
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
      .results = records::kDebugResultNames,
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

// kModule reaches the commands through this array alone, so a new command array has to be added
// here before dispatch can find it. The null title belongs to the group that help leaves out, and
// the entries of that group have null summaries to match. Moving a command into a titled group
// therefore also means giving it a summary.
constexpr testfront::CommandGroup kGroups[] = {
    {"General commands", kGeneral},
    {"Connection and initialisation", kConnection},
    {"Radio control and test commands", kRadio},
    {"Other commands", kOther},
    {nullptr, kUnlisted},
};

// Command names in the tables are written without the prefix given here, which a caller may keep:
// brisel_rx_start and rx_start name the same command. The version in the banner is a literal
// belonging to this module, while get_version asks the library, so the two can differ. The
// library's error function is passed as a pointer, so that the shared frame can fetch the error
// text without knowing this library.
constexpr testfront::ModuleInfo kModule = {
    "Brisel", "orxbrisel", "brisel_", "Brisel for Orvana, v7.4.1.15\n", brisel_get_last_error, kGroups,
};

}  // namespace
}  // namespace orxbrisel

// The host's entry point, placed outside the namespace and given C linkage so that its exported
// name is not mangled. kModule can still be named from here, because members of an unnamed
// namespace are visible through the enclosing orxbrisel within this file.
extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    testfront::dispatch(orxbrisel::kModule, nlhs, plhs, nrhs, prhs);
}
