/* vormak flash programming: stores the firmware of an XBV image in the DUT's
 * serial flash through the running firmware.  Status codes are those of
 * vormak.h. */
#ifndef VORMAK_FLASH_H
#define VORMAK_FLASH_H

#include "vormak/vormak.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the flash image of the XBV image at `path` to "flashImage.bin" in
 * the current folder, erases the flash sectors it needs and programs it from
 * flash address 0.  Needs a connection to firmware started by a download. */
VORMAK_API int vormak_flash_firmware(const char* path);

#ifdef __cplusplus
}
#endif

#endif
