/* vormak flash programming: stores the firmware of an XBV image in the DUT's
 * serial flash through the running firmware.  Status codes are those of
 * vormak.h. */
#ifndef VORMAK_FLASH_H
#define VORMAK_FLASH_H

#include <stdint.h>

#include "vormak/vormak.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the flash image of the XBV image at `path` to "flashImage.bin" in
 * the current folder, erases the flash sectors it needs and programs it from
 * flash address 0.  Needs a connection to firmware started by a download.
 * A flash image larger than the flash (32 sectors of 64 KiB, 2 MiB) is
 * refused before anything is erased: status 7, "Flash image of N octets is
 * larger than the flash (2097152 octets); nothing erased", since its end
 * would be programmed over flash that was never erased. */
VORMAK_API int vormak_flash_firmware(const char* path);

/* Phases reported to a flash progress callback. */
enum { VORMAK_FLASH_ERASE = 1, VORMAK_FLASH_PROGRAM = 2 };

/* Called by vormak_flash_firmware with the phase, the sectors erased or
 * pieces programmed so far and their total: at the start of each phase and
 * then at most once per 1 % of the phase's work, always at its end. */
typedef void (*vormak_flash_progress)(int phase, uint32_t done, uint32_t total, void* context);

/* Registers `callback` (NULL removes it) with a context handed back to it.
 * Returns VORMAK_OK. */
VORMAK_API int vormak_set_flash_progress(vormak_flash_progress callback, void* context);

/* Asked by vormak_flash_firmware before each sector erase and each 64-octet
 * piece; a non-zero answer stops the run there, between two commands, with
 * status 3 and the last error saying how far it came ("Flash programming
 * stopped on request: 500 of 1024 pieces programmed"; the flash then holds
 * those pieces, the rest of the erased sectors stays erased). */
typedef int (*vormak_flash_stop)(void* context);

/* Registers `stop` (NULL removes it) with a context handed back to it.
 * Returns VORMAK_OK. */
VORMAK_API int vormak_set_flash_stop(vormak_flash_stop stop, void* context);

#ifdef __cplusplus
}
#endif

#endif
