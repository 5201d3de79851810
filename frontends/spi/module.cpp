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

bool& verbose() {
    static bool flag = false;
    return flag;
}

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
    raise("%s", text != nullptr ? text : "transport failure");
}

bool readText(const ovaArray* a, std::string& text) {
    char buffer[kTextBufferSize];
    if (a == nullptr || !ovaIsChar(a) || ovaGetString(a, buffer, sizeof buffer) != 0) return false;
    text = buffer;
    return true;
}

std::string upperCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

const Subsystem* subsystems(std::size_t& count) {
    static const Subsystem table[] = {{"bt", 1}, {"wlan", 2}, {"audio", 4}, {"nfc", 5}, {"curator", 6}, {"hostio", 3}};
    count = sizeof table / sizeof table[0];
    return table;
}

namespace {

void closeCommand() {
    quell_close();
    if (verbose()) orxPrintf("Quellink closed\n");
}

void verboseCommand(const Call& call) {
    std::string setting;
    if (call.nrhs != 2 || !readText(call.prhs[1], setting)) raise("Syntax is: VERBOSE on|off\n");
    setting = upperCased(setting);
    if (setting == "ON") verbose() = true;
    else if (setting == "OFF") verbose() = false;
    else raise("Syntax is: VERBOSE on|off\n");
    orxPrintf("Verbose mode is %s\n", verbose() ? "ON" : "OFF");
}

void runCommand(const Call& call) {
    std::string word;
    if (!readText(call.prhs[0], word)) raise("Error parsing input string");
    word = upperCased(word);
    const auto is = [&word](const char* keyword, size_t characters) {
        return word.compare(0, characters, keyword, characters) == 0;
    };
    if (is("RESET", 5) || is("CLOSE", 5)) closeCommand();
    else if (is("LISTDEVICES", 10)) listDevices(call);
    else if (is("STATE", 5)) showState(call);
    else if (is("HELP", 4)) printHelp();
    else if (is("TOLVARTOPORT", 12)) tolvarToPort(call);
    else if (is("VERSION", 7)) showVersion(call);
    else if (is("VERBOSE", 7)) verboseCommand(call);
    else if (is("OPEN", 4)) openCommand(call);
    else if (is("SETVAR", 6)) setvarCommand(call);
    else if (is("SUBSYS", 6)) subsysCommand(call);
    else raise("Unrecognised input\n");
}

}  // namespace

void openCommand(const Call& call) {
    std::string options;
    const auto append = [&options](const std::string& item) {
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
        if (!ovaIsStruct(fields) || ovaGetNumberOfElements(fields) == 0)
            raise("OPEN: the second argument must be an option text or a structure of option texts");
        for (int k = 0; k < count; ++k) {
            const ovaArray* value = ovaGetFieldByNumber(fields, 0, k);
            if (value == nullptr || ovaGetN(value) < 1) continue;
            std::string text;
            if (!readText(value, text)) raise("Unable to read input string h\n");
            append(std::string(ovaGetFieldNameByNumber(fields, k)) + "=" + text);
        }
    }
    if (!reopen(options)) raiseTransportError();
    if (verbose()) orxPrintf("Quellink opened successfully\n");
}

void setvarCommand(const Call& call) {
    if (!quell_isopen()) raise("You need to open the library before setting variables.\n");
    for (int i = 1; i < call.nrhs; ++i) {
        std::string name;
        std::string value;
        if (!readText(call.prhs[i], name))
            raise("SETVAR: argument %d is not a text of at most %zu characters", i + 1, kTextBufferSize - 1);
        name = upperCased(name);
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
        if (current == nullptr || current[0] == '\0') {
            char message[kTextBufferSize];
            std::snprintf(message, sizeof message, "Warning: Unknown Quellink variable \"%s\"\n", name.c_str());
            orxPrintf("%s", message);
        }
        if (quell_setvar(name.c_str(), value.c_str()) != 0) raise("Failed to set variable \"%s\"\n", name.c_str());
        if (verbose()) orxPrintf("Setting variable \"%s\" to \"%s\"\n", name.c_str(), value.c_str());
    }
}

void subsysCommand(const Call& call) {
    if (call.nrhs < 2 || !ovaIsChar(call.prhs[1])) return;
    size_t count = 0;
    const Subsystem* table = subsystems(count);
    for (int i = 1; i < call.nrhs; ++i) {
        std::string name;
        if (!readText(call.prhs[i], name)) raise("Unrecognised subsystem\n");
        const Subsystem* match = nullptr;
        for (size_t k = 0; k < count && match == nullptr; ++k)
            if (upperCased(name) == upperCased(table[k].name)) match = &table[k];
        if (match == nullptr) raise("Unrecognised subsystem\n");
        if (quell_subsystem_select_type(match->type) != 0) raiseTransportError();
        if (verbose()) orxPrintf("Switched to subsystem \"%s\"\n", name.c_str());
    }
}

}  // namespace orxbuslink

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    using namespace orxbuslink;
    const Call call{nlhs, plhs, nrhs, prhs};
    if (nlhs == 1 && nrhs == 1 && ovaIsNumeric(prhs[0]) && ovaGetNumberOfElements(prhs[0]) > 0 &&
        std::isnan(ovaGetScalar(prhs[0])))
        raise("First and only input is NaN.\n");
    if (nrhs >= 1 && ovaIsChar(prhs[0])) {
        runCommand(call);
        return;
    }
    accessCall(call);
}
