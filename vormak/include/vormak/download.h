/* vormak firmware download: puts the firmware of an XBV image into the DUT,
 * starts it, and reports build ids.  Status codes are those of vormak.h. */
#ifndef VORMAK_DOWNLOAD_H
#define VORMAK_DOWNLOAD_H

#include "vormak/vormak.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Downloads the image at `path` into the connected DUT and starts both
 * processors at the entry points the image's look-up table names.  When the
 * image names a command buffer, the started firmware must take it up within
 * 2 s; otherwise 1 with "Firmware did not start: ..." (the chip stays loaded
 * and running). */
VORMAK_API int vormak_load_firmware(const char* path);

/* Copies a build id into `out` (room for 256 characters, terminator
 * included): with `path` NULL or "", the id of the firmware last downloaded;
 * otherwise the id recorded in that image.  Needs no connection. */
VORMAK_API int vormak_get_firmware_build_id(const char* path, char* out);

#ifdef __cplusplus
}

#include <array>
#include <cstdint>

#include "quellink.h"

namespace vormak {

/* The chip family's three key words, written in this order to setupRegC
 * during register initialisation; the chip unlocks program memory on them. */
inline constexpr uint16_t kSetupKeyWord1 = 0x5A17;
inline constexpr uint16_t kSetupKeyWord2 = 0xC3E8;
inline constexpr uint16_t kSetupKeyWord3 = 0x0F96;
inline constexpr std::array<uint16_t, 3> kSetupKeyWords = {kSetupKeyWord1, kSetupKeyWord2, kSetupKeyWord3};

/* Look-up table keys the download uses. */
inline constexpr uint16_t kSlutKeyEntryPoint1 = 1;
inline constexpr uint16_t kSlutKeyEntryPoint2 = 2;

/* Program memory spaces of the two processors. */
inline constexpr uint32_t kProgramSpace1 = 17;
inline constexpr uint32_t kProgramSpace2 = 33;

/* Entry points used when the image has no look-up table pointer. */
inline constexpr GenericPointer kDefaultEntryPoint1 = {kProgramSpace1, 36};
inline constexpr GenericPointer kDefaultEntryPoint2 = {kProgramSpace2, 36};

/* The entry points of the last download (process-wide; {0, 0} before any). */
VORMAK_API GenericPointer firmwareEntryPoint1();
VORMAK_API GenericPointer firmwareEntryPoint2();

/* Program counter a processor starts at: codeBase + byte address / 2 when the
 * entry point lies in the processor's program space, else 0. */
constexpr uint32_t programCounterFor(GenericPointer entry, uint32_t programSpace, uint32_t codeBase) {
    return entry.space == programSpace ? codeBase + entry.address / 2 : 0;
}

}  // namespace vormak
#endif

#endif
