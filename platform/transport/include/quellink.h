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

/* Batches: many accesses as one transport operation, run as close to the
 * chip as the transport can (SIM in the process, REMOTE as one request that
 * quellinkd runs beside its DUT; the hardware kinds run the chain of single
 * accesses), with the same checks, texts and device accesses as the single
 * calls.  This toolkit's extension of the transport contract: a bench's own
 * transport library may lack them. */

/* One write of quell_writegp_blocks_verify: count words at byte addresses
 * where.address + 2i of space where.space.  The words stay the caller's. */
typedef struct quell_space_write {
    GenericPointer where;
    uint32_t count;
    const uint16_t* words;
} quell_space_write;

/* Writes the blocks in order, each as quell_writegp_block_verify, and stops
 * at the first that fails; its text becomes the last error.  *written (when
 * not NULL) counts the blocks written, from the first.  0: all written (none
 * asked counts as done); 1: failed. */
QUELL_API int quell_writegp_blocks_verify(const quell_space_write* blocks, uint32_t count, uint32_t* written);

/* How much of the answer a command exchange waits for. */
#define QUELL_WANT_NONE 0       /* ends once the firmware took the request up */
#define QUELL_WANT_COMPLETION 1 /* waits for the response and ends the exchange */
#define QUELL_WANT_LENGTH 2     /* ... reading the response length, which must not be 0 */
#define QUELL_WANT_WORDS 3      /* ... and the response words */

/* One exchange through the firmware's command buffer (three words at the
 * batch's state_word: state, length, address):
 *   host 7 -> firmware 0 (idle)
 *   host writes the wanted length, 1 -> firmware 2 (buffer granted, address)
 *   host writes the request PDU, 4 -> firmware 5 (working) -> 6 (response)
 *   host 7 -> firmware 0 */
typedef struct quell_command_exchange {
    const uint16_t* request; /* the request PDU, at most 65535 words */
    uint32_t request_count;
    uint32_t wanted; /* QUELL_WANT_* */
    /* With QUELL_WANT_WORDS: the response must begin with these words, else
     * the batch stops there (QUELL_EXCHANGE_UNEXPECTED_RESPONSE).  None: any
     * response will do. */
    const uint16_t* expected_start;
    uint32_t expected_start_count;
} quell_command_exchange;

/* Each state the host sets is written once, then signalled on the doorbell
 * up to signal_attempts times, the state word polled at 1 ms intervals for
 * up to state_timeout_ms after each signal; the response is polled without
 * pause for up to response_timeout_ms.  Every access is verified, except the
 * doorbell write. */
typedef struct quell_exchange_batch {
    uint16_t state_word; /* word address of the command buffer */
    uint16_t doorbell;
    uint8_t signal_attempts; /* at least 1 */
    /* Non-zero: each wait for a state change lasts twice as long as the
     * firmware took, so that timing-dependent faults repeat (also when the
     * variable SPIDEBUG_REPRODUCIBLE is "on"). */
    uint8_t reproducible;
    uint32_t state_timeout_ms;
    uint32_t response_timeout_ms;
    /* An exchange after the first starts only while the batch has run for
     * less than this (QUELL_EXCHANGE_NOT_STARTED otherwise).  0: no limit. */
    uint32_t start_within_ms;
    const quell_command_exchange* exchanges;
    uint32_t count;
} quell_exchange_batch;

/* How an exchange ended. */
#define QUELL_EXCHANGE_DONE 0
#define QUELL_EXCHANGE_TIMED_OUT 1           /* a state was not left in time */
#define QUELL_EXCHANGE_WRONG_STATE 2         /* the firmware went to another state than the step expects */
#define QUELL_EXCHANGE_ACCESS_FAILED 3       /* a write or read of the exchange failed, or the batch was refused */
#define QUELL_EXCHANGE_BUFFER_REFUSED 4      /* the buffer request was answered with another state than "granted" */
#define QUELL_EXCHANGE_EMPTY_RESPONSE 5      /* the response length word is 0 */
#define QUELL_EXCHANGE_UNEXPECTED_RESPONSE 6 /* done, but the response does not begin as expected */
#define QUELL_EXCHANGE_NOT_STARTED 7         /* the batch's time to start exchanges ran out before it */

/* Where in an exchange it ended. */
#define QUELL_STEP_END_BEFORE 0     /* state 7 before the request (to idle) */
#define QUELL_STEP_BUFFER_LENGTH 1  /* writing the wanted length */
#define QUELL_STEP_REQUEST_BUFFER 2 /* state 1 (to granted), reading the buffer's address */
#define QUELL_STEP_REQUEST 3        /* writing the request PDU */
#define QUELL_STEP_REQUEST_DONE 4   /* state 4 (request taken up) */
#define QUELL_STEP_RESPONSE 5       /* waiting for state 6, reading the length and words */
#define QUELL_STEP_END_AFTER 6      /* state 7 after the response (to idle) */

/* What a batch did.  The exchange it describes is exchange `completed` when
 * the batch stopped there, else the last one (none for an empty batch). */
typedef struct quell_exchange_outcome {
    uint32_t completed; /* exchanges done as asked, from the first */
    uint32_t result;    /* QUELL_EXCHANGE_* */
    uint32_t step;      /* QUELL_STEP_* */
    uint16_t state;     /* the state word as last read (timed out, wrong state, buffer refused) */
    uint16_t response_length; /* QUELL_WANT_LENGTH and _WORDS: the length word */
    /* QUELL_WANT_WORDS: the response words, owned by the library until
     * quell_command_exchanges_free; NULL when there are none. */
    uint16_t* response;
    uint32_t response_count;
} quell_exchange_outcome;

/* Runs the exchanges in order under the transport lock (taken here, held
 * throughout), and stops at the first that does not end as asked; nothing
 * is retried.  Writes *outcome whole, whatever it held; release it with
 * quell_command_exchanges_free once read (also after a failure).
 * 0: every exchange ended as asked.  1: the batch stopped early.  A failed
 * exchange leaves a last-error text that names it and why; a batch that
 * cannot be run (a missing record, a request over 65535 words, wanted
 * above 3, expected words without QUELL_WANT_WORDS, no signal attempt) is
 * refused whole with a text, nothing run, the result ACCESS_FAILED at
 * END_BEFORE.  An unexpected response or an exchange not started leaves the
 * last error alone: the response's check is the caller's. */
QUELL_API int quell_command_exchanges(const quell_exchange_batch* batch, quell_exchange_outcome* outcome);
/* Frees the response of an outcome and empties it; safe on an empty one. */
QUELL_API void quell_command_exchanges_free(quell_exchange_outcome* outcome);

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
