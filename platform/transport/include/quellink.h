/* quellink: the debug transport library.  One transport is open per
 * process; addresses are 16-bit chip word addresses and data 16-bit words.
 *
 * Settings are blank-separated NAME=VALUE items beginning with SPITRANS=
 * (SIM, REMOTE, LPT, USB, PCI, SDIO, DSPEMU); every item becomes a transport
 * variable readable with quell_getvar.  NULL settings open the default
 * transport, the in-process virtual DUT (SPITRANS=SIM); an empty text is
 * refused.  Every open starts from the defaults of the link conditions
 * (simulated error rate, injected faults): nothing of an earlier connection
 * stays in force except the device's own state (memory, chip id).  A SIM*
 * name the simulator does not know, or a value it cannot parse, fails the
 * open with a last-error text naming the item and what is accepted.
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
 * and the device's name (32 octets). */
typedef struct quell_device_entry {
    uintptr_t reserved0;
    uintptr_t reserved1;
    uint32_t port;        /* port number */
    const char* name;     /* device name, owned by the list */
} quell_device_entry;

/* One access of a quell_sequence: opaque to callers, made by quell_makeread
 * or quell_makewrite (24 octets). */
typedef struct quell_item {
    uint16_t* words;
    uint32_t kind;
    uint16_t address;
    uint16_t count;
    uintptr_t reserved;
} quell_item;

/* Results: unless a line says otherwise, operations return 0 when done and
 * non-zero (1) when they failed; quell_get_last_error then tells why. */

QUELL_API int quell_open(const char* settings, int mode1, int mode2); /* non-zero: opened */
QUELL_API void quell_close(void);
QUELL_API int quell_isopen(void);
QUELL_API int quell_get_version(void); /* 0x104 */
/* Returns the last failure's code (0: none) and points *text (when not NULL)
 * at its text, a library buffer that the next failure overwrites. */
QUELL_API int quell_get_last_error(int reserved, const char** text);

/* Lists the adapters of a kind ("LPT", "USB", "PCI", "SDIO", "REMOTE",
 * "DSPEMU"); *list is NULL when *count is 0.  0: done.  Free the list with
 * quell_enumerate_free. */
QUELL_API int quell_enumerate(const char* kind, quell_device_entry** list, int* count);
QUELL_API void quell_enumerate_free(quell_device_entry* list, int count);

/* Value text of a transport variable, "" for a name it does not know.  The
 * text stays valid until that variable is set again or the next open.  Names
 * are compared without regard to case.  quell_setvar refuses a SIM* name the
 * simulator does not know; set while closed, a variable applies to the next
 * open that succeeds. */
QUELL_API const char* quell_getvar(const char* name);
QUELL_API int quell_setvar(const char* name, const char* value); /* 0: set */
QUELL_API int quell_subsystem_select_type(int type);             /* 0: selected */

QUELL_API void quell_makeread(quell_item* item, uint16_t address, uint16_t count, uint16_t* words);
QUELL_API void quell_makewrite(quell_item* item, uint16_t address, uint16_t count, const uint16_t* words);
/* Runs the items in order (unverified block accesses) and stops at the
 * first failure; 0: all done, reads filled. */
QUELL_API int quell_sequence(quell_item* items, int count);

/* The process-wide transport lock.  timeout_ms -1 waits for ever, 0 only
 * tries.  Non-zero: taken.  The lock is recursive: a thread that holds it may
 * take it again and must unlock as often.  Unlocking a lock the calling thread
 * does not hold does nothing (and records a last error). */
QUELL_API int quell_lock(int timeout_ms);
QUELL_API void quell_unlock(void);

QUELL_API int quell_read(uint16_t address, uint16_t* word);            /* 1: failed */
QUELL_API int quell_write(uint16_t address, uint16_t word);            /* 1: failed */
/* Verified reads read twice and compare; verified writes read back and
 * compare.  Blocks must not run past word 0xFFFF. */
QUELL_API int quell_read_verify(uint16_t address, uint16_t* word);     /* 0: done */
QUELL_API int quell_write_verify(uint16_t address, uint16_t word);     /* 0: done */
QUELL_API int quell_read_block(uint16_t address, uint16_t count, uint16_t* words);          /* 1: failed */
QUELL_API int quell_write_block(uint16_t address, uint16_t count, const uint16_t* words);   /* 1: failed */
QUELL_API int quell_read_block_verify(uint16_t address, uint16_t count, uint16_t* words);   /* 0: done */
QUELL_API int quell_write_block_verify(uint16_t address, uint16_t count, const uint16_t* words); /* 1: failed */
/* Pointer-based verified writes; the only way into spaces 17, 32 and 33.
 * Spaces 1, 4 and 16 reach the word map (0x4000 + address / 2, address / 2,
 * 0x8000 + address / 2). */
QUELL_API int quell_writegp_verify(GenericPointer where, uint16_t word);                         /* 1: failed */
QUELL_API int quell_writegp_block_verify(GenericPointer where, uint32_t count, const uint16_t* words); /* 1: failed */

/* Enables command exchanges: the firmware's doorbell and command buffer. */
QUELL_API int quell_zqcmd_init(uint16_t doorbell, uint16_t command_buffer); /* 0: done */

QUELL_API int quell_set_core_type(int type); /* 4 radio chip, 1 Wi-Fi chip; 0: set */
QUELL_API int quell_get_core_type(void);     /* 3 for the Wi-Fi chip, 4 radio chip, -1 error */
QUELL_API int quell_set_proc_type(int type); /* 9 radio chip, 0 Wi-Fi chip; 0: selected */
QUELL_API int quell_xap_reset_and_stop(void); /* 1: failed */
QUELL_API int quell_xap_go(void);             /* 1: failed */
QUELL_API int quell_xap_stop(void);           /* 1: failed */
QUELL_API int quell_xap_stopped(void);        /* 1 stopped, -1 error, else running */

#ifdef __cplusplus
}
#endif

#endif
