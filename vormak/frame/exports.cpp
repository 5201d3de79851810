// The exports that need neither chip access nor firmware: connection,
// versions and the last-error text.
#include <cstring>
#include <memory>

#include "benchkit/version.h"
#include "vormak/library.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

using vormak::library;
using vormak::setLastError;

namespace {

// From the project version 3.0.3.0: major in the high byte, minor and patch
// in the low byte's two halves (0x0303); the long form one number per byte.
constexpr uint16_t kVersion = (BENCHKIT_VERSION_MAJOR << 8) | (BENCHKIT_VERSION_MINOR << 4) | BENCHKIT_VERSION_PATCH;
constexpr uint32_t kVersion2 = (uint32_t{BENCHKIT_VERSION_MAJOR} << 24) | (uint32_t{BENCHKIT_VERSION_MINOR} << 16) |
                               (uint32_t{BENCHKIT_VERSION_PATCH} << 8) | uint32_t{BENCHKIT_VERSION_TWEAK};

}  // namespace

extern "C" {

VORMAK_API int vormak_connect(const char* settings) {
    vormak::LibraryState& state = library();
    if (state.connection) {
        setLastError("Unable to connect, object NULL pointer");
        return VORMAK_NO_CONNECTION;
    }
    std::unique_ptr<vormak::zqcmd_spi> connection;
    if (settings == nullptr) {
        // No settings: the transport's default, opened in the general mode
        // that every non-USB settings text uses.  An empty text is not a
        // request for the default: it does not begin with SPITRANS.
        connection = std::make_unique<vormak::zqcmd_spi>(nullptr, 1, -1);
    } else if (std::strstr(settings, "SPITRANS=USB") != nullptr) {
        connection = std::make_unique<vormak::zqcmd_spi>(settings, 0, 0);
    } else if (std::strncmp(settings, "SPITRANS", 8) != 0) {
        setLastError("Unable to connect, bad transport settings");
        return VORMAK_NO_CONNECTION;
    } else {
        connection = std::make_unique<vormak::zqcmd_spi>(settings, 1, -1);
    }
    // A transport that did not open would only show later, as chip accesses
    // that fail for no visible reason: refuse here with the transport's own.
    if (!connection->transportOpened()) {
        vormak::formatLastError("Unable to connect, transport did not open: %s", vormak::transportErrorText());
        return VORMAK_NO_CONNECTION;
    }
    state.connection = std::move(connection);
    setLastError(vormak::kMsgSuccess);
    return VORMAK_OK;
}

VORMAK_API int vormak_is_connected(void) { return library().connection ? 1 : 0; }

VORMAK_API int vormak_disconnect(void) {
    vormak::dropConnection();
    setLastError(vormak::kMsgSuccess);
    return VORMAK_OK;
}

VORMAK_API uint16_t vormak_get_version(void) { return kVersion; }
VORMAK_API uint32_t vormak_get_version2(void) { return kVersion2; }
VORMAK_API uint16_t vormak_get_firmware_version(void) { return library().firmwareVersion; }
VORMAK_API uint32_t vormak_get_firmware_version2(void) { return library().firmwareVersion2; }
VORMAK_API const char* vormak_get_last_error(void) { return library().lastError; }

}  // extern "C"
