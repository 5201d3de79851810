// Connection, the firmware build id and set_value.
#include <cstdint>
#include <optional>
#include <string>

#include "handlers.h"
#include "kit/library_commands.h"
#include "quellink.h"
#include "vormak/download.h"
#include "vormak/vormak.h"

namespace orxvormak {

void connect(kit::Call& call) {
    const kit::ConnectArguments arguments = kit::readConnectArguments(call);
    // A transport left open (by another module or an earlier session) is
    // closed so that the connection opens it with this call's settings; not
    // while the library's connection uses it: vormak_connect then refuses
    // and that connection stays usable.
    if (quell_isopen() && !vormak_is_connected()) quell_close();

    orxPrintf("Connecting to DUT...");
    int status = vormak_connect(arguments.transport ? arguments.transport->c_str() : nullptr);
    if (status != VORMAK_OK) {
        orxPrintf("failure\n");
    } else {
        orxPrintf("success\n");
        orxPrintf("Downloading firmware...");
        status = vormak_load_firmware(arguments.firmwarePath.c_str());
        orxPrintf(status == VORMAK_OK ? "success\n" : "failure\n");
    }
    // The reason follows the progress lines on its own line, so that a
    // script that takes the status still shows why.
    if (status != VORMAK_OK) orxPrintf("%s\n", vormak_get_last_error());
    call.reportStatus(status, 0);
}

// The build id a bench log should carry: of the firmware downloaded last
// ("(no firmware has been loaded)" before any), or of the XBV file named by
// argument 2.  Text in slot 0, status in slot 1.
void getFirmwareBuildId(kit::Call& call) {
    const ovaArray* file = call.argument(2);
    std::optional<std::string> path;
    if (file != nullptr) {
        if (!ovaIsChar(file)) kit::raise("Vormak 'get_firmware_build_id': image argument must be a string");
        path = kit::readText(file);
        if (!path) kit::raise("Vormak 'get_firmware_build_id': error parsing image argument");
    }
    char buildId[256] = {};
    const int status = vormak_get_firmware_build_id(path ? path->c_str() : nullptr, buildId);
    call.setResult(0, ovaCreateString(status == VORMAK_OK ? buildId : ""));
    call.reportStatus(status, 1);
}

// The radio test library has no configuration value operation: the command
// is accepted so that scripts shared with other front ends run, changes
// nothing, and says so.
void setValue(kit::Call&) {
    kit::warn("Vormak 'set_value': the radio test library has no configuration values; nothing was set");
}

}  // namespace orxvormak
