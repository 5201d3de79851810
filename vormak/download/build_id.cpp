// vormak_get_firmware_build_id: the build id of the last download or of an
// image file.
#include <cstdio>

#include "vormak/download.h"
#include "vormak/library.h"
#include "vormak/xbv.h"

// The caller's buffer must hold kLastErrorSize characters, the bound given to both ways of filling
// it.
extern "C" VORMAK_API int vormak_get_firmware_build_id(const char* path, char* out) {
    using namespace vormak;
    if (out == nullptr) {
        setLastError(kMsgObjectNull);
        return VORMAK_NO_CONNECTION;
    }
    // The stored text is not always an id: a download whose image lacks one leaves "Failed to get
    // build ID string" there, and this call still returns VORMAK_OK.
    if (path == nullptr || path[0] == '\0') {
        std::snprintf(out, kLastErrorSize, "%s", library().buildId);
        return VORMAK_OK;
    }
    XbvFile image(path);
    if (image.status() != kXbvOk) {
        setLastError(image.message());
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    if (!image.infoText("IBIS", out, kLastErrorSize)) {
        setLastError("Build ID string chunk not found in the XBV file.");
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    return VORMAK_OK;
}
