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
#endif

#endif
