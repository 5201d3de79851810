// The informational commands: LISTDEVICES, TOLVARTOPORT, STATE, VERSION and
// HELP.  Each prints when the script asks for no result and returns a value
// otherwise (HELP only prints).
#include <cmath>
#include <optional>
#include <string>

#include "buslink.h"
#include "kit/messages.h"
#include "quellink.h"

namespace orxbuslink {

namespace {

// Answers questions about adapters, the transport and the module without opening a connection: the
// handlers enumerate adapters, ask whether the transport is open or read its variables. A handler
// that can return a value branches on nlhs, storing an array in plhs[0] when one is wanted and
// printing otherwise. Adapter lists go through DeviceList, which turns a failed enumeration into a
// warning and an empty list, so listDevices and tolvarToPort need no error path of their own for
// it. The field names of the result structures come from the arrays in buslink.h, which the
// command table also uses for its help, so the two stay in step.
constexpr const char* kTransportNames[] = {"LPT", "USB", "PCI", "SDIO", "REMOTE", "DSPEMU"};

// A device list from quell_enumerate, freed on every path (errors unwind).
class DeviceList {
public:
    // A kind that cannot be listed counts as none; a warning says why (a
    // malformed QUELLINK_SIM_ADAPTERS entry, say) instead of hiding it.
    explicit DeviceList(const char* kind) {
        if (quell_enumerate(kind, &list_, &count_) != 0) {
            const char* text = nullptr;
            quell_get_last_error(0, &text);
            kit::warn("orxbuslink: adapters of kind %s could not be listed: %s", kind,
                      text != nullptr ? text : "no reason given");
            count_ = 0;
        } else if (list_ == nullptr) {
            count_ = 0;
        }
    }
    ~DeviceList() { quell_enumerate_free(list_, count_); }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    int count() const { return count_; }
    // Does no bounds check: i must lie from 0 to count() - 1.
    const quell_device_entry& operator[](int i) const { return list_[i]; }

private:
    quell_device_entry* list_ = nullptr;
    int count_ = 0;
};

// Gives a text even for an entry without a name, because both std::string and the %s of a print
// need a non-null pointer.
const char* entryName(const quell_device_entry& entry) { return entry.name != nullptr ? entry.name : ""; }

}  // namespace

void listDevices(kit::Call& call) {
    if (call.resultsRequested() >= 1) {
        const size_t dims[2] = {1, 6};
        ovaArray* result = ovaCreateStructArray(2, dims, 3, const_cast<const char**>(kDeviceListFields));
        call.setResult(0, result);
        for (size_t i = 0; i < 6; ++i) {
            const DeviceList list(kTransportNames[i]);
            ovaSetField(result, i, "trans", ovaCreateString(kTransportNames[i]));
            ovaSetField(result, i, "numDevices", ovaCreateDoubleScalar(list.count()));
            if (list.count() <= 0) continue;
            const char* deviceFields[] = {"port", "name"};
            const size_t deviceDims[2] = {1, static_cast<size_t>(list.count())};
            ovaArray* devices = ovaCreateStructArray(2, deviceDims, 2, deviceFields);
            for (int d = 0; d < list.count(); ++d) {
                ovaSetField(devices, d, "port", ovaCreateDoubleScalar(list[d].port));
                ovaSetField(devices, d, "name", ovaCreateString(entryName(list[d])));
            }
            ovaSetField(result, i, "devices", devices);
        }
        return;
    }
    bool any = false;
    for (const char* name : kTransportNames) {
        const DeviceList list(name);
        if (list.count() <= 0) continue;
        any = true;
        orxPrintf("Transport %s:\n", name);
        for (int d = 0; d < list.count(); ++d) orxPrintf("  Port: %3d, %s\n", static_cast<int>(list[d].port), entryName(list[d]));
    }
    if (!any) orxPrintf("No devices attached!\n");
}

void tolvarToPort(kit::Call& call) {
    if (call.argumentCount() < 2)
        kit::raise("TOLVARTOPORT needs the Tolvar ID as its second argument, e.g. orxbuslink('TOLVARTOPORT', '1234')");
    std::string id;
    const ovaArray* argument = call.argument(2);
    if (ovaIsChar(argument)) {
        const std::optional<std::string> text = kit::readText(argument);
        if (!text) kit::raise("Error parsing input string, have you supplied the TOLVAR ID as a string?");
        id = *text;
        // Every name contains the empty text: it would pick the first adapter.
        if (id.empty()) kit::raise("TOLVARTOPORT: the Tolvar ID is empty; give it as text or a number, e.g. '1234'");
    } else {
        // One number only: an empty array, a structure or a row would be read
        // as 0 or as its first element and find the wrong adapter.
        if (!ovaIsNumeric(argument) || ovaGetNumberOfElements(argument) != 1)
            kit::raise("TOLVARTOPORT: the Tolvar ID must be text or one number, e.g. '1234' or 1234");
        const double number = ovaGetScalar(argument);
        if (!std::isfinite(number) || std::fabs(number) > 2147483647.0)
            kit::raise("TOLVARTOPORT: the Tolvar ID %g is not a number from -2147483647 to 2147483647; give it as text",
                  number);
        id = std::to_string(static_cast<int>(std::trunc(number)));
    }
    const DeviceList list("USB");
    if (list.count() == 0) {
        if (call.resultsRequested() >= 1) {
            call.setResult(0, ovaCreateDoubleScalar(ovaGetNaN()));
            return;
        }
        kit::raise("There are no tolvars attached.\n");
    }
    for (int d = 0; d < list.count(); ++d) {
        if (std::string(entryName(list[d])).find(id) == std::string::npos) continue;
        if (call.resultsRequested() >= 1) call.setResult(0, ovaCreateDoubleScalar(list[d].port));
        else orxPrintf("Tolvar, ID: %s, is on port: %d\n", id.c_str(), static_cast<int>(list[d].port));
        return;
    }
    if (call.resultsRequested() >= 1) call.setResult(0, ovaCreateDoubleScalar(ovaGetNaN()));
    else orxPrintf("Unable to find matching Tolvar ID.\n");
}

void showState(kit::Call& call) {
    const bool open = quell_isopen() != 0;
    if (call.resultsRequested() >= 1) {
        const size_t dims[2] = {1, open ? 1u : 0u};
        ovaArray* result = ovaCreateStructArray(2, dims, 5, const_cast<const char**>(kStateVariables));
        call.setResult(0, result);
        if (open)
            for (const char* name : kStateVariables) ovaSetField(result, 0, name, ovaCreateString(quell_getvar(name)));
        return;
    }
    if (!open) {
        orxPrintf("\n   Not Connected\n\n");
        return;
    }
    orxPrintf("ORXBUSLINK state:\n");
    for (const char* name : kStateVariables) orxPrintf("  %-20s %20s\n", name, quell_getvar(name));
}

void showVersion(kit::Call& call) {
    static const char* const kProductName = "orxbuslink, SPI debug access for Orvana (bench toolkit)";
    static const char* const kLegalCopyright = "Copyright (c) the bench toolkit developers";
#ifdef ORXBUSLINK_DEVELOPMENT_BUILD
    static const char* const kProductVersion = "0.0.0.6814";
    static const std::string specialBuild =
        std::string("Internal development version, not for release (built ") + __DATE__ + ")";
#else
    static const char* const kProductVersion = "7.4.1.15";
    static const std::string specialBuild;
#endif
    if (call.resultsRequested() >= 1) {
        const size_t dims[2] = {1, 1};
        ovaArray* result = ovaCreateStructArray(2, dims, 4, const_cast<const char**>(kVersionFields));
        call.setResult(0, result);
        ovaSetField(result, 0, "ProductName", ovaCreateString(kProductName));
        ovaSetField(result, 0, "LegalCopyright", ovaCreateString(kLegalCopyright));
        ovaSetField(result, 0, "ProductVersion", ovaCreateString(kProductVersion));
        ovaSetField(result, 0, "SpecialBuild", ovaCreateString(specialBuild.c_str()));
        return;
    }
    orxPrintf("Product Name: %s\n", kProductName);
    orxPrintf("Legal Copyright: %s\n", kLegalCopyright);
    orxPrintf("Product Version: %s\n", kProductVersion);
    orxPrintf("Special Build: %s\n", specialBuild.c_str());
}

// Prints the overview in three steps: the lines up to the opening bracket, the subsystem names
// from the table, and the lines from the closing bracket on. A subsystem added to the table
// therefore appears here without a change to the text.
void printHelp() {
    static const char* const kBeforeSubsystems[] = {
        " ORXBUSLINK exposes the SPI debug interface to Orvana.\n",
        "    RES = ORXBUSLINK( ADDR )      - reads addresses in array ADDR, storing the\n",
        "                                   results in RES.\n",
        "    RES = ORXBUSLINK( ADDR, VAL ) - writes the value in each element of VAL to\n",
        "                                   the corresponding address in ADDR. If an element\n",
        "                                   in VAL is NaN, a read is performed instead of a,\n",
        "                                   write, returning values read in RES.\n\n",
        "    Blocks of accesses can be completed, with combinations of reads & writes\n",
        "    by using the write method and supplying NaN as the value. This is\n",
        "    beneficial when using a block based transport such as USB.\n\n",
        "    ORXBUSLINK can be configured in two ways, either passing an empty second\n",
        "    argument and bit packed array as the first, or using the more traditional\n",
        "    Orvana list of strings approach.\n\n",
        "    The fields for the first approach are:\n",
        "                    Byte 0      Byte 1     Byte 2          Byte 3\n",
        "        word 1:   [ SPIMUL | SPICMDBITS | SPIPORT  |   SPI_DELAY   ]\n\n",
        "    The second approach uses:\n",
        "        orxbuslink('COMMAND','OPTION1','VALUE1','OPTION2','VALUE2')\n",
        "    or:\n",
        "        orxbuslink('COMMAND','OPTION1=VALUE1','OPTION2=VALUE2')\n\n",
        "    Commands:\n",
        "        RESET, CLOSE       - reset/close the SPI connection.\n",
        "        LISTDEVICES        - list all attached devices.\n",
        "        STATE              - display the state of QL transport.\n",
        "        TOLVARTOPORT        - convert a supplied 16 bit tolvar ID to port number.\n",
        "                             NOTE, this performs a sub string match, so enter the full\n",
        "                                   Tolvar ID to guarantee a correct match.\n",
        "        VERSION            - display the version of this DLL.\n",
        "        OPEN               - closes the library if it is open, and re-opens it\n",
        "                             using any supplied options (see below).\n",
        "        SETVAR             - passes any arguments to the quell library for\n",
        "                             processing, it does not process any arguments itself.\n",
        "        SUBSYS <subsystem> - select a subsystem\n",
        "                             where <subsystem> is one of [",
    };
    static const char* const kAfterSubsystems[] = {
        "]\n",
        "        VERBOSE <on|off>   - When On, outputs messages for successful operations (default is Off)\n",
        "        HELP               - display this message.\n\n",
        "    Options:\n",
        "        SPIMUL             - select the SPI multiplexer to use, for real\n",
        "                             chips use 0.\n",
        "        SPITRANS           - select the transport to use, from: LPT, USB,\n",
        "                             PCI, SDIO or REMOTE.\n",
        "        SPICMDBITS         - set the command bits.\n",
        "        SPIPORT            - select the parallel port or Tolvar to use.\n",
        "        SPI_DELAY          - set the SPI delays.\n",
        "        SPIREMOTEIP        - set the IP address of the host to connect to.\n\n",
        "    The commands LISTDEVICES, STATE, TOLVARTOPORT and VERSION will print\n",
        "    results to the screen if no output argument is requested. If an output is\n",
        "    required they will return a Orvana array of values.\n",
    };
    // Each line is passed as an argument and not as the format, so a percent sign added to the
    // help text would print as itself.
    for (const char* line : kBeforeSubsystems) orxPrintf("%s", line);
    size_t count = 0;
    const Subsystem* table = subsystems(count);
    // The comma goes before each name but the first, which gives
    // [bt,wlan,audio,nfc,curator,hostio] without one at the end.
    for (size_t k = 0; k < count; ++k) orxPrintf(k == 0 ? "%s" : ",%s", table[k].name);
    for (const char* line : kAfterSubsystems) orxPrintf("%s", line);
}

}  // namespace orxbuslink
