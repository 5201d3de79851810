// The exports that need neither chip access nor firmware: connection,
// versions and the last-error text.
#include <cstring>
#include <memory>

#include "timing/clock.h"
#include "vormak/library.h"
#include "vormak/test_seams.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

using vormak::library;
using vormak::setLastError;

namespace {

constexpr uint16_t kVersion = 0x0303;
constexpr uint32_t kVersion2 = 0x03000300;  // 3.0.3.0, one number per byte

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

namespace vormak {

VORMAK_API benchkit::ClockSource* installLibraryClock(benchkit::ClockSource* source) {
    return benchkit::installClockSource(source);
}

}  // namespace vormak
