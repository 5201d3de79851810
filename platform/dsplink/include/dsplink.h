/* libdsplink.so: a small stand-in DSP access library.  A DSP is opened by
 * name and gives 16-bit words of memory to read and write.  Every function
 * has a signature that a dsplink_thunk64 thunk covers, so scripts call them
 * through the script host's foreign calls. */
#ifndef DSPLINK_H
#define DSPLINK_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DSPLINK_API __attribute__((visibility("default")))

/* Returned by dsplink_read_word when it cannot read. */
#define DSPLINK_NO_WORD 0xFFFFFFFFu

typedef struct dsplink_dsp dsplink_dsp;

/* Words of memory of the DSP called `name` ("dsp0", "dsp1"), 0 when there is
 * no such DSP. */
DSPLINK_API uint32_t dsplink_probe(const char* name);

/* Opens the DSP called `name` with its memory cleared, but for its id word
 * at address 0.  With read_only, writes are refused.  `reserved` must be
 * NULL.  Returns NULL when the name is unknown or `reserved` is not NULL. */
DSPLINK_API dsplink_dsp* dsplink_open(const char* name, bool read_only, void* reserved);

/* "dsplink NAME VERSION, N words": valid until dsplink_close. */
DSPLINK_API const char* dsplink_version(dsplink_dsp* dsp);

/* The word at `address` (0 to words - 1), or DSPLINK_NO_WORD. */
DSPLINK_API uint32_t dsplink_read_word(dsplink_dsp* dsp, int32_t address);

/* Writes `value` at `address`; returns dsp, or NULL when the write was
 * refused (address outside memory, the read-only id word, a read-only DSP). */
DSPLINK_API dsplink_dsp* dsplink_write_word(dsplink_dsp* dsp, uint32_t address, uint16_t value);

/* Why the last read or write on dsp failed; "" after a success.  Valid until
 * the next call on dsp. */
DSPLINK_API const char* dsplink_last_error(dsplink_dsp* dsp);

/* Closes dsp; NULL is ignored. */
DSPLINK_API void dsplink_close(dsplink_dsp* dsp);

#ifdef __cplusplus
}
#endif

#endif
