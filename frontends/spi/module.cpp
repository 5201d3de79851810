// orxbuslink's entry: a text first argument is a command word, anything else
// an access call (access.cpp).  Command words are upper-cased and recognised
// by their leading characters, in the order of the table.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "buslink.h"
#include "kit/messages.h"
#include "quellink.h"

namespace orxbuslink {

// Turns each call from the host into a command or an access. orxFunction packs its arguments into
// a Call and hands it to accessCall or to runCommand, which looks the word up in kCommandWords and
// calls the function of the row it finds; helpCommand takes its detailed texts from the same
// table. Handlers read texts with readText, starting at index 1 because index 0 is the command
// word, and report errors through raise, which does not return. Two things outlast a call: the
// transport connection and the verbose flag, a function-local static that starts off.
bool& verbose() {
    static bool flag = false;
    return flag;
}

std::string transportErrorText() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text != nullptr && text[0] != '\0' ? text : "transport failure";
}

void raiseTransportError() { kit::raise("%s", transportErrorText().c_str()); }

// The type numbers do not follow the row order: hostio is the last row but has type 3. Callers
// select by type, never by row index; the row order is only the order in which the help lists the
// names.
const Subsystem* subsystems(std::size_t& count) {
    static const Subsystem table[] = {{"bt", 1}, {"wlan", 2}, {"audio", 4}, {"nfc", 5}, {"curator", 6}, {"hostio", 3}};
    count = sizeof table / sizeof table[0];
    return table;
}

namespace {

// Option and variable names are matched without case, so they are
// upper-cased; values go to the transport as written, since some name files.
std::string withUpperCasedName(const std::string& item, std::size_t equals) {
    return kit::upperCased(item.substr(0, equals)) + item.substr(equals);
}

// The transport refuses names of this prefix that are not among its
// simulator variables, so one it accepts is known even when its value is "".
constexpr std::string_view kCheckedPrefix = "SIM";

// Known: the transport has a text for the name, or checks the name itself.
bool isKnownVariable(const std::string& upperName) {
    const char* current = quell_getvar(upperName.c_str());
    return (current != nullptr && current[0] != '\0') || upperName.starts_with(kCheckedPrefix);
}

void closeCommand(kit::Call&) {
    quell_close();
    if (verbose()) orxPrintf("Quellink closed\n");
}

void verboseCommand(kit::Call& call) {
    std::optional<std::string> setting = kit::readText(call.argument(2));
    if (call.argumentCount() != 2 || !setting) kit::raise("Syntax is: VERBOSE on|off\n");
    *setting = kit::upperCased(*setting);
    if (*setting == "ON") verbose() = true;
    else if (*setting == "OFF") verbose() = false;
    else kit::raise("Syntax is: VERBOSE on|off\n");
    orxPrintf("Verbose mode is %s\n", verbose() ? "ON" : "OFF");
}

// HELP: the overview, or with a command word as argument 2 that command's
// details, the word matched as a command word is.
void helpCommand(kit::Call& call) {
    const ovaArray* topic = call.argument(2);
    if (topic == nullptr || !ovaIsChar(topic)) {
        printHelp();
        return;
    }
    const std::optional<std::string> word = kit::readText(topic);
    if (!word) kit::raise("HELP: the topic is not a text of at most %zu characters", kit::kTextBufferSize - 1);
    const kit::Command* command = kit::findCommand(call.module(), *word);
    if (command == nullptr)
        kit::raise("HELP: '%s' is not a command word or topic; orxbuslink('HELP') lists them", word->c_str());
    orxPrintf("%s", kit::detailedText(command->name, nullptr, command->details).c_str());
}

constexpr auto kDeviceListHelp = kit::namesOnly(kDeviceListFields);
constexpr auto kStateHelp = kit::namesOnly(kStateVariables);
constexpr auto kVersionHelp = kit::namesOnly(kVersionFields);

constexpr kit::CommandHelp kCloseHelp = {
    .usage = "orxbuslink('CLOSE'), orxbuslink('RESET')\n"
             "    closes the transport; verbose: prints Quellink closed",
    .example = "orxbuslink('CLOSE')"};

// The command words in the order they are tried; a row without a handler
// is a help topic only.
constexpr kit::Command kCommandWords[] = {
    {.name = "RESET", .handler = closeCommand, .details = kCloseHelp},
    {.name = "CLOSE", .handler = closeCommand, .details = kCloseHelp},
    {.name = "LISTDEVICES", .handler = listDevices, .details =
     {.usage = "orxbuslink('LISTDEVICES')\n"
               "    prints the adapters of every transport, or No devices attached!\n"
               "list = orxbuslink('LISTDEVICES')\n"
               "    a 1-by-6 structure array, one element per transport (LPT, USB, PCI,\n"
               "    SDIO, REMOTE, DSPEMU); devices has the fields port and name",
      .results = kDeviceListHelp,
      .example = "list = orxbuslink('LISTDEVICES'); disp(list(2).numDevices)"},
     .characters = 10},
    {.name = "STATE", .handler = showState, .details =
     {.usage = "orxbuslink('STATE')\n"
               "    prints the transport variables, or Not Connected\n"
               "state = orxbuslink('STATE')\n"
               "    their texts; a 1-by-0 structure while the transport is closed",
      .results = kStateHelp,
      .example = "state = orxbuslink('STATE'); disp(state.SPITRANS)"}},
    {.name = "HELP", .handler = helpCommand, .details =
     {.usage = "orxbuslink('HELP' [, topic])\n"
               "    the overview's packed-word diagram numbers the bytes from the least\n"
               "    significant (Byte 0 is SPIMUL), the order in which the word is read",
      .arguments = "topic  text: a command word, or ACCESS for the numeric call forms;\n"
                   "       without it, the overview",
      .example = "orxbuslink('HELP', 'OPEN')"}},
    {.name = "TOLVARTOPORT", .handler = tolvarToPort, .details =
     {.usage = "orxbuslink('TOLVARTOPORT', id)\n"
               "    prints the port of the first USB adapter whose name contains id\n"
               "port = orxbuslink('TOLVARTOPORT', id)\n"
               "    that port, or NaN when no adapter matches",
      .arguments = "id  text, at most 1023 characters, or a whole number from -2147483647 to\n"
                   "    2147483647; matched as a case-sensitive part of the adapter names.\n"
                   "    No id, an empty text, an empty array, a structure, several numbers\n"
                   "    or a number out of that range are refused: each would find the\n"
                   "    wrong adapter",
      .example = "port = orxbuslink('TOLVARTOPORT', '1234')"}},
    {.name = "VERSION", .handler = showVersion, .details =
     {.usage = "orxbuslink('VERSION')\n"
               "    prints the four version texts\n"
               "version = orxbuslink('VERSION')\n"
               "    the texts as a structure",
      .results = kVersionHelp,
      .example = "v = orxbuslink('VERSION'); disp(v.ProductVersion)"}},
    {.name = "VERBOSE", .handler = verboseCommand, .details =
     {.usage = "orxbuslink('VERBOSE', setting)",
      .arguments = "setting  'on' or 'off', any case: whether successful operations print a\n"
                   "         confirmation line (off when the module is loaded)",
      .example = "orxbuslink('VERBOSE', 'on')"}},
    {.name = "OPEN", .handler = openCommand, .details =
     {.usage = "orxbuslink('OPEN' [, OPTION, VALUE | 'OPTION=VALUE' ...])\n"
               "orxbuslink('OPEN', options)\n"
               "    closes the transport and opens it with the options; no options: the\n"
               "    transport's default",
      .arguments = "OPTION, VALUE  texts in pairs, or OPTION=VALUE items; names upper-cased,\n"
                   "               values as written (file names keep their case)\n"
                   "options        or a structure: each field an option name, its value the\n"
                   "               text (used as written; empty fields are skipped)\n"
                   "Options: SPITRANS (LPT, USB, PCI, SDIO, REMOTE, DSPEMU, SIM), SPIPORT,\n"
                   "SPIMUL, SPICMDBITS, SPI_DELAY, SPIREMOTEIP and the transport's own\n"
                   "variables; every text at most 1023 characters, all options together too.\n"
                   "The arguments are checked before the transport is closed: a second\n"
                   "argument that is neither text nor a structure with an element, or a\n"
                   "bad text, stops the call and leaves the transport as it was",
      .example = "orxbuslink('OPEN', 'SPITRANS', 'USB', 'SPIPORT', '2')"}},
    {.name = "SETVAR", .handler = setvarCommand, .details =
     {.usage = "orxbuslink('SETVAR', NAME, VALUE | 'NAME=VALUE' ...)\n"
               "    sets transport variables of the open transport; a name the transport\n"
               "    does not know is set and warned about; a refused value stops with\n"
               "    the transport's reason",
      .arguments = "NAME, VALUE  texts in pairs, or NAME=VALUE items: the name upper-cased,\n"
                   "             the value as written; at most 1023 characters each",
      .example = "orxbuslink('SETVAR', 'SPI_DELAY', '2')"}},
    {.name = "SUBSYS", .handler = subsysCommand, .details =
     {.usage = "orxbuslink('SUBSYS', name ...)\n"
               "    selects each named subsystem in turn; a numeric argument does nothing",
      .arguments = "name  text, any case: bt, wlan, audio, nfc, curator or hostio",
      .example = "orxbuslink('SUBSYS', 'wlan')"}},
    {.name = "ACCESS", .handler = nullptr, .details =
     {.usage = "orxbuslink()\n"
               "    resets and stops the chip's processor\n"
               "RES = orxbuslink(ADDR)\n"
               "    reads each address; RES is a column, NaN when the transport failed\n"
               "RES = orxbuslink(ADDR, VAL)\n"
               "    writes VAL(k) to ADDR(k), reads where VAL(k) is NaN\n"
               "orxbuslink(WORD, [])\n"
               "    reopens an LPT transport from the packed word's bytes",
      .arguments = "ADDR  numbers from -2147483648 to 4294967295; the low 16 bits are the\n"
                   "      address; consecutive addresses go as one block, which ends where\n"
                   "      the 16-bit address wraps past 0xFFFF and after 65535 accesses\n"
                   "VAL   numbers in the same range (low 16 bits written) or NaN; only as\n"
                   "      many accesses as the shorter of ADDR and VAL\n"
                   "WORD  a signed 32-bit number, bytes from the least significant: SPIMUL,\n"
                   "      SPICMDBITS, SPIPORT, SPI_DELAY; a byte 0xFF leaves the option out\n"
                   "Every element is checked before the transport is opened: one out of\n"
                   "range stops the call, naming it, and nothing is sent.  An access\n"
                   "call that finds the transport closed first checks the interface\n"
                   "version of libquellink.so (0x104); on a mismatch it stops with\n"
                   "\"Wrong version of libquellink.so found. Header ver 0x104, library ver\n"
                   "0x..., Library path '...'\" ('(not found)' when no library of that\n"
                   "name is loaded)",
      .example = "RES = orxbuslink([0 1 2], [7 NaN 9])"}},
};

constexpr kit::CommandGroup kGroups[] = {{nullptr, kCommandWords}};

}  // namespace

// No summaries and no result limit: HELP prints the module's own overview.
constexpr kit::Module kModule = {
    .moduleName = "orxbuslink",
    .groups = kGroups,
    .matching = kit::Matching::LeadingCharacters,
    .otherCalls = accessCall,
};

void openCommand(kit::Call& call) {
    std::string options;
    const auto append = [&options](const std::string& item) {
        if (options.size() + item.size() + 1 > kit::kTextBufferSize - 1)
            kit::raise("OPEN: the options do not fit in %zu characters; give fewer or shorter options",
                       kit::kTextBufferSize - 1);
        options += item;
        options += ' ';
    };
    const int count = call.argumentCount();
    if (count >= 2 && ovaIsChar(call.argument(2))) {
        for (int position = 2; position <= count; ++position) {
            std::optional<std::string> item = kit::readText(call.argument(position));
            if (!item)
                kit::raise("OPEN: argument %d is not a text of at most %zu characters", position,
                           kit::kTextBufferSize - 1);
            if (const std::size_t equals = item->find('='); equals != std::string::npos) {
                append(withUpperCasedName(*item, equals));
                continue;
            }
            const std::string name = kit::upperCased(*item);
            if (position >= count)
                kit::raise("OPEN: option %s has no value; give 'NAME', 'VALUE' or 'NAME=VALUE'", name.c_str());
            const std::optional<std::string> value = kit::readText(call.argument(++position));
            if (!value)
                kit::raise("OPEN: the value of option %s (argument %d) is not a text of at most %zu characters",
                           name.c_str(), position, kit::kTextBufferSize - 1);
            append(name + "=" + *value);
        }
    } else if (count >= 2) {
        const ovaArray* fields = call.argument(2);
        if (!ovaIsStruct(fields) || ovaGetNumberOfElements(fields) == 0)
            kit::raise("OPEN: the second argument must be an option text or a structure of option texts");
        for (int k = 0; k < ovaGetNumberOfFields(fields); ++k) {
            const ovaArray* value = ovaGetFieldByNumber(fields, 0, k);
            if (value == nullptr || ovaGetN(value) < 1) continue;
            const std::optional<std::string> text = kit::readText(value);
            if (!text) kit::raise("Unable to read input string h\n");
            append(std::string(ovaGetFieldNameByNumber(fields, k)) + "=" + *text);
        }
    }
    if (!reopen(options)) raiseTransportError();
    if (verbose()) orxPrintf("Quellink opened successfully\n");
}

void setvarCommand(kit::Call& call) {
    if (!quell_isopen()) kit::raise("You need to open the library before setting variables.\n");
    const int count = call.argumentCount();
    for (int position = 2; position <= count; ++position) {
        std::optional<std::string> name = kit::readText(call.argument(position));
        if (!name)
            kit::raise("SETVAR: argument %d is not a text of at most %zu characters", position,
                       kit::kTextBufferSize - 1);
        std::optional<std::string> value;
        if (const size_t equals = name->find('='); equals != std::string::npos) {
            value = name->substr(equals + 1);
            name->resize(equals);
        }
        *name = kit::upperCased(*name);
        if (!value) {
            if (position >= count)
                kit::raise("SETVAR: variable %s has no value; give 'NAME', 'VALUE' or 'NAME=VALUE'", name->c_str());
            value = kit::readText(call.argument(++position));
            if (!value)
                kit::raise("SETVAR: the value of variable %s (argument %d) is not a text of at most %zu characters",
                           name->c_str(), position, kit::kTextBufferSize - 1);
        }
        const bool known = isKnownVariable(*name);
        if (quell_setvar(name->c_str(), value->c_str()) != 0)
            kit::raise("Failed to set variable \"%s\": %s\n", name->c_str(), transportErrorText().c_str());
        if (!known)
            orxPrintf("%s", kit::message("Warning: Unknown Quellink variable \"%s\"\n", name->c_str()).c_str());
        if (verbose()) orxPrintf("Setting variable \"%s\" to \"%s\"\n", name->c_str(), value->c_str());
    }
}

void subsysCommand(kit::Call& call) {
    if (call.argumentCount() < 2 || !ovaIsChar(call.argument(2))) return;
    size_t count = 0;
    const Subsystem* table = subsystems(count);
    for (int position = 2; position <= call.argumentCount(); ++position) {
        const std::optional<std::string> name = kit::readText(call.argument(position));
        if (!name) kit::raise("Unrecognised subsystem\n");
        const Subsystem* match = nullptr;
        for (size_t k = 0; k < count && match == nullptr; ++k)
            if (kit::upperCased(*name) == kit::upperCased(table[k].name)) match = &table[k];
        if (match == nullptr) kit::raise("Unrecognised subsystem\n");
        if (quell_subsystem_select_type(match->type) != 0) raiseTransportError();
        if (verbose()) orxPrintf("Switched to subsystem \"%s\"\n", name->c_str());
    }
}

}  // namespace orxbuslink

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    kit::dispatch(orxbuslink::kModule, nlhs, plhs, nrhs, prhs);
}
