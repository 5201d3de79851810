// orxbuslink's entry: a text first argument is a command word, anything else
// an access call (access.cpp).  Command words are upper-cased and recognised
// by their leading characters, in a fixed order.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "buslink.h"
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

// A longer message is cut to 1023 characters and the terminator. va_end has to come before
// orxErrMsgTxt, as control does not come back from there.
void raise(const char* format, ...) {
    char message[kTextBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    orxErrMsgTxt(message);
}

void raiseTransportError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    // The transport's text goes in as an argument, so a percent sign in it is not taken for a
    // format.
    raise("%s", text != nullptr ? text : "transport failure");
}

// On failure text keeps its old content. On success it ends at the first zero octet, since the
// buffer is taken over as a C string.
bool readText(const ovaArray* a, std::string& text) {
    char buffer[kTextBufferSize];
    if (a == nullptr || !ovaIsChar(a) || ovaGetString(a, buffer, sizeof buffer) != 0) return false;
    text = buffer;
    return true;
}

std::string upperCased(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The type numbers do not follow the row order: hostio is the last row but has type 3. Callers
// select by type, never by row index; the row order is only the order in which the help lists the
// names.
const Subsystem* subsystems(std::size_t& count) {
    static const Subsystem table[] = {{"bt", 1}, {"wlan", 2}, {"audio", 4}, {"nfc", 5}, {"curator", 6}, {"hostio", 3}};
    count = sizeof table / sizeof table[0];
    return table;
}

namespace {

// Serves both RESET and CLOSE. It does not look whether the transport is open before closing it.
void closeCommand() {
    quell_close();
    if (verbose()) orxPrintf("Quellink closed\n");
}

void verboseCommand(const Call& call) {
    std::string setting;
    // Exactly one argument must follow the word; a missing or an extra one gives the same syntax
    // error as an unknown setting.
    if (call.nrhs != 2 || !readText(call.prhs[1], setting)) raise("Syntax is: VERBOSE on|off\n");
    setting = upperCased(setting);
    if (setting == "ON") verbose() = true;
    else if (setting == "OFF") verbose() = false;
    else raise("Syntax is: VERBOSE on|off\n");
    // Printed whatever the new setting is, so switching to OFF is confirmed too.
    orxPrintf("Verbose mode is %s\n", verbose() ? "ON" : "OFF");
}

// A command word: recognised when the upper-cased first argument begins with
// the keyword's first `characters` characters; rows are tried in order.
struct CommandWord {
    const char* keyword;
    // Must not exceed the keyword's length, as the comparison reads this many characters of it. It
    // may be shorter: LISTDEVICES has 11 letters and needs 10, so LISTDEVICE is accepted as well.
    std::size_t characters;
    void (*run)(const Call& call);  // nullptr: a help topic only
    fronthelp::CommandHelp help;
};

constexpr fronthelp::CommandHelp kCloseHelp = {
    .usage = "orxbuslink('CLOSE'), orxbuslink('RESET')\n"
             "    closes the transport; verbose: prints Quellink closed",
    .example = "orxbuslink('CLOSE')"};

// No row's recognised characters begin another row's, so at present a word fits one row at most
// and the order does not decide. A shorter keyword such as SET, placed before SETVAR, would catch
// SETVAR's calls. VERSION and VERBOSE share their first three letters and are told apart by
// needing all seven.
constexpr CommandWord kCommandWords[] = {
    {"RESET", 5, [](const Call&) { closeCommand(); }, kCloseHelp},
    {"CLOSE", 5, [](const Call&) { closeCommand(); }, kCloseHelp},
    {"LISTDEVICES", 10, listDevices,
     {.usage = "orxbuslink('LISTDEVICES')\n"
               "    prints the adapters of every transport, or No devices attached!\n"
               "list = orxbuslink('LISTDEVICES')\n"
               "    a 1-by-6 structure array, one element per transport (LPT, USB, PCI,\n"
               "    SDIO, REMOTE, DSPEMU); devices has the fields port and name",
      .results = kDeviceListFields,
      .example = "list = orxbuslink('LISTDEVICES'); disp(list(2).numDevices)"}},
    {"STATE", 5, showState,
     {.usage = "orxbuslink('STATE')\n"
               "    prints the transport variables, or Not Connected\n"
               "state = orxbuslink('STATE')\n"
               "    their texts; a 1-by-0 structure while the transport is closed",
      .results = kStateVariables,
      .example = "state = orxbuslink('STATE'); disp(state.SPITRANS)"}},
    {"HELP", 4, helpCommand,
     {.usage = "orxbuslink('HELP' [, topic])",
      .arguments = "topic  text: a command word, or ACCESS for the numeric call forms;\n"
                   "       without it, the overview",
      .example = "orxbuslink('HELP', 'OPEN')"}},
    {"TOLVARTOPORT", 12, tolvarToPort,
     {.usage = "orxbuslink('TOLVARTOPORT', id)\n"
               "    prints the port of the first USB adapter whose name contains id\n"
               "port = orxbuslink('TOLVARTOPORT', id)\n"
               "    that port, or NaN when no adapter matches",
      .arguments = "id  text, at most 1023 characters, or a whole number from -2147483647 to\n"
                   "    2147483647; matched as a case-sensitive part of the adapter names",
      .example = "port = orxbuslink('TOLVARTOPORT', '1234')"}},
    {"VERSION", 7, showVersion,
     {.usage = "orxbuslink('VERSION')\n"
               "    prints the four version texts\n"
               "version = orxbuslink('VERSION')\n"
               "    the texts as a structure",
      .results = kVersionFields,
      .example = "v = orxbuslink('VERSION'); disp(v.ProductVersion)"}},
    {"VERBOSE", 7, verboseCommand,
     {.usage = "orxbuslink('VERBOSE', setting)",
      .arguments = "setting  'on' or 'off', any case: whether successful operations print a\n"
                   "         confirmation line (off when the module is loaded)",
      .example = "orxbuslink('VERBOSE', 'on')"}},
    {"OPEN", 4, openCommand,
     {.usage = "orxbuslink('OPEN' [, OPTION, VALUE | 'OPTION=VALUE' ...])\n"
               "orxbuslink('OPEN', options)\n"
               "    closes the transport and opens it with the options; no options: the\n"
               "    transport's default",
      .arguments = "OPTION, VALUE  texts in pairs, or OPTION=VALUE items; upper-cased\n"
                   "options        or a structure: each field an option name, its value the\n"
                   "               text (used as written; empty fields are skipped)\n"
                   "Options: SPITRANS (LPT, USB, PCI, SDIO, REMOTE, DSPEMU, SIM), SPIPORT,\n"
                   "SPIMUL, SPICMDBITS, SPI_DELAY, SPIREMOTEIP and the transport's own\n"
                   "variables; every text at most 1023 characters, all options together too",
      .example = "orxbuslink('OPEN', 'SPITRANS', 'USB', 'SPIPORT', '2')"}},
    {"SETVAR", 6, setvarCommand,
     {.usage = "orxbuslink('SETVAR', NAME, VALUE | 'NAME=VALUE' ...)\n"
               "    sets transport variables of the open transport; an unknown name\n"
               "    is warned about, and set",
      .arguments = "NAME, VALUE  texts in pairs (the name upper-cased, the value as written),\n"
                   "             or NAME=VALUE items (upper-cased); at most 1023 characters each",
      .example = "orxbuslink('SETVAR', 'SPI_DELAY', '2')"}},
    {"SUBSYS", 6, subsysCommand,
     {.usage = "orxbuslink('SUBSYS', name ...)\n"
               "    selects each named subsystem in turn; a numeric argument does nothing",
      .arguments = "name  text, any case: bt, wlan, audio, nfc, curator or hostio",
      .example = "orxbuslink('SUBSYS', 'wlan')"}},
    {"ACCESS", 6, nullptr,
     {.usage = "orxbuslink()\n"
               "    resets and stops the chip's processor\n"
               "RES = orxbuslink(ADDR)\n"
               "    reads each address; RES is a column, NaN when the transport failed\n"
               "RES = orxbuslink(ADDR, VAL)\n"
               "    writes VAL(k) to ADDR(k), reads where VAL(k) is NaN\n"
               "orxbuslink(WORD, [])\n"
               "    reopens an LPT transport from the packed word's bytes",
      .arguments = "ADDR  numbers from -2147483648 to 4294967295; the low 16 bits are the\n"
                   "      address; consecutive addresses go as one block\n"
                   "VAL   numbers in the same range (low 16 bits written) or NaN; only as\n"
                   "      many accesses as the shorter of ADDR and VAL\n"
                   "WORD  a signed 32-bit number, bytes from the least significant: SPIMUL,\n"
                   "      SPICMDBITS, SPIPORT, SPI_DELAY; a byte 0xFF leaves the option out",
      .example = "RES = orxbuslink([0 1 2], [7 NaN 9])"}},
};

// The caller upper-cases the word first, as the keywords are in capitals and the comparison is
// exact. The pointer returned refers to the constant table and stays valid.
const CommandWord* findCommandWord(const std::string& upperCasedWord) {
    for (const CommandWord& command : kCommandWords) {
        // Compares only the beginning of the word, so OPENED finds OPEN. A word shorter than the
        // wanted characters, such as OPE, compares unequal instead of reading past its end. An
        // empty word matches nothing.
        if (upperCasedWord.compare(0, command.characters, command.keyword, command.characters) == 0) return &command;
    }
    return nullptr;
}

// Expects at least one argument, which orxFunction has checked.
void runCommand(const Call& call) {
    std::string word;
    if (!readText(call.prhs[0], word)) raise("Error parsing input string");
    const CommandWord* command = findCommandWord(upperCased(word));
    // ACCESS is found in the table but has no function to call, so as a command it is refused like
    // an unknown word.
    if (command == nullptr || command->run == nullptr) raise("Unrecognised input\n");
    command->run(call);
}

}  // namespace

// Any second argument that is not text leads to the overview, the same as none; a text must name a
// row. Arguments after the second are ignored.
void helpCommand(const Call& call) {
    if (call.nrhs < 2 || !ovaIsChar(call.prhs[1])) {
        printHelp();
        return;
    }
    std::string topic;
    if (!readText(call.prhs[1], topic))
        raise("HELP: the topic is not a text of at most %zu characters", kTextBufferSize - 1);
    // There is no test of run here, so ACCESS works as a topic although it cannot be run.
    const CommandWord* command = findCommandWord(upperCased(topic));
    if (command == nullptr)
        raise("HELP: '%s' is not a command word or topic; orxbuslink('HELP') lists them", topic.c_str());
    // The heading uses the keyword from the table, not the text typed: the topic opened shows the
    // help of OPEN.
    orxPrintf("%s", fronthelp::detailedText(command->keyword, nullptr, command->help).c_str());
}

// Collects all options into one text of NAME=VALUE items and only then closes and reopens the
// transport, so a bad argument raises while the existing connection is still untouched.
// 'SPITRANS', 'usb', 'SPIPORT=2' becomes SPITRANS=USB SPIPORT=2, with a space after each item.
void openCommand(const Call& call) {
    std::string options;
    const auto append = [&options](const std::string& item) {
        // The 1 counts the space added after the item. With 1000 characters collected, an item of
        // 22 just fits (1023) and one of 23 is refused, rather than cut to a wrong value.
        if (options.size() + item.size() + 1 > kTextBufferSize - 1)
            raise("OPEN: the options do not fit in %zu characters; give fewer or shorter options", kTextBufferSize - 1);
        options += item;
        options += ' ';
    };
    if (call.nrhs >= 2 && ovaIsChar(call.prhs[1])) {
        for (int i = 1; i < call.nrhs; ++i) {
            std::string item;
            if (!readText(call.prhs[i], item))
                raise("OPEN: argument %d is not a text of at most %zu characters", i + 1, kTextBufferSize - 1);
            item = upperCased(item);
            if (item.find('=') == std::string::npos) {
                std::string value;
                if (i + 1 >= call.nrhs)
                    raise("OPEN: option %s has no value; give 'NAME', 'VALUE' or 'NAME=VALUE'", item.c_str());
                // Steps i on to the value, so the loop's own increment then reaches the next name.
                // The message's i + 1 already refers to the value, counted from 1 with the command
                // word as argument 1.
                if (!readText(call.prhs[++i], value))
                    raise("OPEN: the value of option %s (argument %d) is not a text of at most %zu characters",
                          item.c_str(), i + 1, kTextBufferSize - 1);
                item += "=" + upperCased(value);
            }
            append(item);
        }
    } else if (call.nrhs >= 2) {
        const ovaArray* fields = call.prhs[1];
        const int count = ovaIsStruct(fields) ? ovaGetNumberOfFields(fields) : 0;
        // An empty structure array is refused because the loop below reads element 0; further
        // elements are not looked at.
        if (!ovaIsStruct(fields) || ovaGetNumberOfElements(fields) == 0)
            raise("OPEN: the second argument must be an option text or a structure of option texts");
        for (int k = 0; k < count; ++k) {
            const ovaArray* value = ovaGetFieldByNumber(fields, 0, k);
            if (value == nullptr || ovaGetN(value) < 1) continue;
            std::string text;
            if (!readText(value, text)) raise("Unable to read input string h\n");
            // Neither the field name nor its value is upper-cased here, unlike the text form
            // above.
            append(std::string(ovaGetFieldNameByNumber(fields, k)) + "=" + text);
        }
    }
    // If no option was collected, the text is empty and reopen asks for the default transport.
    // When opening fails, the previous connection is already gone.
    if (!reopen(options)) raiseTransportError();
    if (verbose()) orxPrintf("Quellink opened successfully\n");
}

// Sets the variables one at a time as they are read, so those before a failing argument keep their
// new values.
void setvarCommand(const Call& call) {
    if (!quell_isopen()) raise("You need to open the library before setting variables.\n");
    for (int i = 1; i < call.nrhs; ++i) {
        std::string name;
        std::string value;
        if (!readText(call.prhs[i], name))
            raise("SETVAR: argument %d is not a text of at most %zu characters", i + 1, kTextBufferSize - 1);
        name = upperCased(name);
        // The item was upper-cased as a whole, so a value given this way is in capitals, while one
        // given as a separate argument keeps its case. The split is at the first equals sign:
        // A=B=C sets A to B=C. The value is copied before resize cuts it off the name.
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else {
            if (i + 1 >= call.nrhs)
                raise("SETVAR: variable %s has no value; give 'NAME', 'VALUE' or 'NAME=VALUE'", name.c_str());
            if (!readText(call.prhs[++i], value))
                raise("SETVAR: the value of variable %s (argument %d) is not a text of at most %zu characters",
                      name.c_str(), i + 1, kTextBufferSize - 1);
        }
        const char* current = quell_getvar(name.c_str());
        // A null or empty current text counts as unknown. That only prints a warning, whatever the
        // verbose setting; the variable is still set below.
        if (current == nullptr || current[0] == '\0') {
            char message[kTextBufferSize];
            std::snprintf(message, sizeof message, "Warning: Unknown Quellink variable \"%s\"\n", name.c_str());
            orxPrintf("%s", message);
        }
        if (quell_setvar(name.c_str(), value.c_str()) != 0) raise("Failed to set variable \"%s\"\n", name.c_str());
        if (verbose()) orxPrintf("Setting variable \"%s\" to \"%s\"\n", name.c_str(), value.c_str());
    }
}

// Selects the subsystems in the order given, so the ones before an unknown name have already been
// selected when the error is raised.
void subsysCommand(const Call& call) {
    if (call.nrhs < 2 || !ovaIsChar(call.prhs[1])) return;
    size_t count = 0;
    const Subsystem* table = subsystems(count);
    for (int i = 1; i < call.nrhs; ++i) {
        std::string name;
        if (!readText(call.prhs[i], name)) raise("Unrecognised subsystem\n");
        const Subsystem* match = nullptr;
        // Both sides are upper-cased and the whole name must agree, so WLAN finds wlan but wla
        // does not. The loop stops at the first match.
        for (size_t k = 0; k < count && match == nullptr; ++k)
            if (upperCased(name) == upperCased(table[k].name)) match = &table[k];
        if (match == nullptr) raise("Unrecognised subsystem\n");
        if (quell_subsystem_select_type(match->type) != 0) raiseTransportError();
        if (verbose()) orxPrintf("Switched to subsystem \"%s\"\n", name.c_str());
    }
}

}  // namespace orxbuslink

// Entry point called by the host, with C linkage and outside the namespace, hence the using
// directive.
extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    using namespace orxbuslink;
    const Call call{nlhs, plhs, nrhs, prhs};
    // The element count is tested before ovaGetScalar so that an empty array is not read. Only the
    // first element is looked at, so [NaN 5] is refused here too; a NaN further on is refused by
    // the element check in accessCall.
    if (nlhs == 1 && nrhs == 1 && ovaIsNumeric(prhs[0]) && ovaGetNumberOfElements(prhs[0]) > 0 &&
        std::isnan(ovaGetScalar(prhs[0])))
        raise("First and only input is NaN.\n");
    if (nrhs >= 1 && ovaIsChar(prhs[0])) {
        runCommand(call);
        return;
    }
    // Also reached without any argument, which accessCall takes as a processor reset.
    accessCall(call);
}
