/* vormak: the radio test library.  Plain C exports for connecting to one
 * device under test, versions, the last-error text, the chip id and the
 * register commands.  Every export that can fail returns a status, 0 for
 * success, and writes a text into the library's last-error buffer first. */
#ifndef VORMAK_VORMAK_H
#define VORMAK_VORMAK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORMAK_API __attribute__((visibility("default")))

/* Status codes of the exports. */
enum {
    VORMAK_OK = 0,
    VORMAK_NO_CONNECTION = 1,      /* also: connection exists, bad settings, DUT silent */
    VORMAK_READ_FAILED = 2,        /* a read command failed or its answer had the wrong length */
    VORMAK_WRITE_FAILED = 3,       /* a write command or a verified write failed */
    VORMAK_REGISTER_INIT_FAILED = 6,
    VORMAK_IMAGE_OR_CHANNEL = 7    /* image unreadable or incomplete; command channel not set up */
};

/* One chip register command record, three 16-bit words in this order. */
typedef struct vormak_register {
    uint16_t regId;
    uint16_t regWord1;
    uint16_t regWord2;
} vormak_register;

/* Connects to the DUT.  settings: transport settings beginning with
 * "SPITRANS" (or containing "SPITRANS=USB"); NULL for the transport's
 * default.  When the transport does not open, returns 1 with no connection
 * made and a last-error text "Unable to connect, transport did not open: "
 * followed by the transport's own reason. */
VORMAK_API int vormak_connect(const char* settings);
/* 1 while the library holds a connection, else 0; touches no chip and no
 * last-error text. */
VORMAK_API int vormak_is_connected(void);
/* Drops the connection (the transport stays open); always 0. */
VORMAK_API int vormak_disconnect(void);

VORMAK_API uint16_t vormak_get_version(void);            /* 0x0303 */
VORMAK_API uint32_t vormak_get_version2(void);           /* 0x03000300: 3.0.3.0 */
VORMAK_API uint16_t vormak_get_firmware_version(void);   /* 0xFFFF: not known */
VORMAK_API uint32_t vormak_get_firmware_version2(void);  /* 0xFFFFFFFF: not known */

/* The library's own last-error buffer (256 characters); later calls change it. */
VORMAK_API const char* vormak_get_last_error(void);

/* The 16-bit chip identifier, 0 without a connection or when it cannot be
 * read; writes no last-error text. */
VORMAK_API uint16_t vormak_get_chip_id(void);

/* Register commands to the running firmware.  Without a connection they
 * connect on the default transport and find the firmware's command buffer
 * themselves. */
VORMAK_API int vormak_register_set(const vormak_register* record);
VORMAK_API int vormak_register_get(vormak_register* record);

#ifdef __cplusplus
}
#endif

#endif
