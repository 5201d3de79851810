// The radio test library's one process-wide state and its last-error writer,
// shared by every part of the library.  Callers make one call at a time; no
// lock guards this state.
#pragma once

#include <cstdint>
#include <memory>

#include "quellink.h"

namespace vormak {

class zqcmd_spi;

inline constexpr int kLastErrorSize = 256;

// Texts shared by the exports.
inline constexpr const char* kMsgSuccess = "Operation completed successfully";
inline constexpr const char* kMsgObjectNull = "Object NULL pointer";
inline constexpr const char* kMsgCommandFailed =
    "Failed to communicate to chip or bad command, check correct firmware loaded";

struct LibraryState {
    LibraryState();
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    std::unique_ptr<zqcmd_spi> connection;  // the open connection with the DUT
    char lastError[kLastErrorSize];
    char buildId[kLastErrorSize];           // firmware last downloaded
    uint16_t firmwareVersion = 0xFFFF;      // never changed: not known
    uint32_t firmwareVersion2 = 0xFFFFFFFF;
    GenericPointer entryPoint1{0, 0};       // written by each download
    GenericPointer entryPoint2{0, 0};
};

LibraryState& library();

// Copies `text` into lastError, cut to 255 characters.  Never a format.
void setLastError(const char* text);
// Formats into lastError, cut to 255 characters.
void formatLastError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The transport's own text for its last failure (quell_get_last_error), or
// a stand-in when it gives none.
const char* transportErrorText();

// Closes and destroys the connection, if any.
void dropConnection();

}  // namespace vormak
