/* quellink: the debug transport library.  One transport is open per
 * process; addresses are 16-bit chip word addresses and data 16-bit words.
 *
 * Settings are blank-separated NAME=VALUE items beginning with SPITRANS=
 * (SIM, REMOTE, LPT, USB, PCI, SDIO, DSPEMU); every item becomes a transport
 * variable readable with quell_getvar.  No settings open the default
 * transport, the in-process virtual DUT (SPITRANS=SIM).
 *
 * Life cycle: quell_open (or quell_isopen), optional variables, accesses,
 * quell_close.  Accesses on a closed transport fail. */
#ifndef QUELLINK_H
#define QUELLINK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUELL_API __attribute__((visibility("default")))

/* A chip memory pointer: memory space code and byte address within it.  The
 * packed 32-bit form holds the space in bits 31-24, the address in 23-0. */
typedef struct GenericPointer {
    uint32_t space;
    uint32_t address;
} GenericPointer;

/* One device found by quell_enumerate: two pointer-sized members, the port
 * and the device's name. */
typedef struct quell_device_entry {
    uintptr_t port;       /* port number (fits 32 bits) */
    const char* name;     /* device name, owned by the list */
    uintptr_t reserved0;
    uintptr_t reserved1;
} quell_device_entry;

/* One access of a quell_sequence: opaque to callers, made by quell_makeread
 * or quell_makewrite (24 octets). */
typedef struct quell_item {
    uint16_t* words;
    uint32_t kind;
    uint16_t address;
    uint16_t count;
    uint64_t reserved;
} quell_item;

QUELL_API int quell_open(const char* settings, int mode1, int mode2); /* non-zero: opened */
QUELL_API void quell_close(void);
QUELL_API int quell_isopen(void);
QUELL_API int quell_get_version(void); /* 0x104 */
/* Returns the last failure's code (0: none) and points *text at its text. */
QUELL_API int quell_get_last_error(int reserved, const char** text);

QUELL_API int quell_enumerate(const char* kind, quell_device_entry** list, int* count); /* 0: done */
QUELL_API void quell_enumerate_free(quell_device_entry* list, int count);

/* Value text of a transport variable, "" for a name it does not know. */
QUELL_API const char* quell_getvar(const char* name);
QUELL_API int quell_setvar(const char* name, const char* value); /* 0: set */
QUELL_API int quell_subsystem_select_type(int type);             /* 0: selected */

QUELL_API void quell_makeread(quell_item* item, uint16_t address, uint16_t count, uint16_t* words);
QUELL_API void quell_makewrite(quell_item* item, uint16_t address, uint16_t count, const uint16_t* words);
/* Runs the items in order and stops at the first failure; 0: all done. */
QUELL_API int quell_sequence(quell_item* items, int count);

QUELL_API int quell_lock(int timeout_ms); /* -1 waits; non-zero: taken */
QUELL_API void quell_unlock(void);

QUELL_API int quell_read(uint16_t address, uint16_t* word);            /* 1: failed */
QUELL_API int quell_write(uint16_t address, uint16_t word);            /* 1: failed */
QUELL_API int quell_read_verify(uint16_t address, uint16_t* word);     /* 0: done */
QUELL_API int quell_write_verify(uint16_t address, uint16_t word);     /* 0: done */
QUELL_API int quell_read_block(uint16_t address, uint16_t count, uint16_t* words);          /* 1: failed */
QUELL_API int quell_write_block(uint16_t address, uint16_t count, const uint16_t* words);   /* 1: failed */
QUELL_API int quell_read_block_verify(uint16_t address, uint16_t count, uint16_t* words);   /* 0: done */
QUELL_API int quell_write_block_verify(uint16_t address, uint16_t count, const uint16_t* words); /* 1: failed */
/* Pointer-based verified writes; the only way into spaces 17, 32 and 33. */
QUELL_API int quell_writegp_verify(GenericPointer where, uint16_t word);                         /* 1: failed */
QUELL_API int quell_writegp_block_verify(GenericPointer where, uint32_t count, const uint16_t* words); /* 1: failed */

/* Enables command exchanges: the firmware's doorbell and command buffer. */
QUELL_API int quell_zqcmd_init(uint16_t doorbell, uint16_t command_buffer);

QUELL_API int quell_set_core_type(int type); /* 4 radio chip, 1 Wi-Fi chip */
QUELL_API int quell_get_core_type(void);     /* 3 for the Wi-Fi chip */
QUELL_API int quell_set_proc_type(int type); /* 9 radio chip, 0 Wi-Fi chip */
QUELL_API int quell_xap_reset_and_stop(void); /* 1: failed */
QUELL_API int quell_xap_go(void);             /* 1: failed */
QUELL_API int quell_xap_stop(void);           /* 1: failed */
QUELL_API int quell_xap_stopped(void);        /* 1 stopped, -1 error, else running */

#ifdef __cplusplus
}
#endif

#endif
