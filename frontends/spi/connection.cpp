// The transport connection: opened by the first access call that finds it
// closed (after checking the library's interface version), closed by the host
// when it unloads the module.
#include <cstdio>
#include <string>

#include "buslink.h"
#include "loaded_modules.h"
#include "quellink.h"

namespace orxbuslink {

namespace {

// The transport interface version this module is built for.
constexpr int kInterfaceVersion = 0x104;
constexpr const char* kLibraryFile = "libquellink.so";

void closeAtUnload() { quell_close(); }

[[noreturn]] void raiseWrongVersion(int found) {
    const std::string path = loadedModulePath(kLibraryFile).value_or("(not found)");
    char message[256];
    std::snprintf(message, sizeof message,
                  "Wrong version of %s found. Header ver 0x%x, library ver 0x%x. Library path '%s'", kLibraryFile,
                  kInterfaceVersion, found, path.c_str());
    orxErrMsgTxt(message);
}

}  // namespace

void ensureOpenForAccess() {
    if (!quell_isopen()) {
        const int version = quell_get_version();
        if (version != kInterfaceVersion) raiseWrongVersion(version);
        if (!quell_open(nullptr, -1, -1)) raiseTransportError();
    }
    orxAtExit(closeAtUnload);
}

bool reopen(const std::string& options) {
    quell_close();
    // The transport refuses an empty settings text; no options means its
    // default transport.
    return quell_open(options.empty() ? nullptr : options.c_str(), -1, -1) != 0;
}

}  // namespace orxbuslink
