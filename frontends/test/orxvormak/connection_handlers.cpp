// Connection, versions, last error and set_value.
#include <cstdint>

#include "handlers.h"
#include "quellink.h"
#include "testfront/arguments.h"
#include "vormak/download.h"
#include "vormak/vormak.h"

namespace orxvormak {

void getLastError(testfront::Call& call) { testfront::reportValue(call, ovaCreateString(vormak_get_last_error())); }

void connect(testfront::Call& call) {
    const testfront::ConnectArguments arguments = testfront::readConnectArguments(call);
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

void disconnect(testfront::Call& call) { call.reportStatus(vormak_disconnect(), 0); }

void getVersion(testfront::Call& call) { testfront::reportPackedVersion(call, vormak_get_version2()); }
void getFirmwareVersion(testfront::Call& call) { testfront::reportPackedVersion(call, vormak_get_firmware_version2()); }
void getVersionText(testfront::Call& call) { testfront::reportPackedVersionText(call, vormak_get_version2()); }
void getFirmwareVersionText(testfront::Call& call) {
    testfront::reportPackedVersionText(call, vormak_get_firmware_version2());
}

// The build id a bench log should carry: of the firmware downloaded last
// ("(no firmware has been loaded)" before any), or of the XBV file named by
// argument 2.  Text in slot 0, status in slot 1.
void getFirmwareBuildId(testfront::Call& call) {
    char path[testfront::kTextBufferSize] = {};
    const ovaArray* file = call.argument(2);
    if (file != nullptr) {
        if (!ovaIsChar(file)) call.raise("Vormak 'get_firmware_build_id': image argument must be a string");
        if (ovaGetString(file, path, sizeof path) != 0)
            call.raise("Vormak 'get_firmware_build_id': error parsing image argument");
    }
    char buildId[256] = {};
    const int status = vormak_get_firmware_build_id(file != nullptr ? path : nullptr, buildId);
    call.setResult(0, ovaCreateString(status == VORMAK_OK ? buildId : ""));
    call.reportStatus(status, 1);
}

// The radio test library has no configuration value operation: the command
// is accepted so that scripts shared with other front ends run, changes
// nothing, and says so.
void setValue(testfront::Call& call) {
    call.warn("Vormak 'set_value': the radio test library has no configuration values; nothing was set");
}

}  // namespace orxvormak
