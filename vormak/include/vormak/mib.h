/* MIB configuration database of the radio test library: definitions and
 * values files, values by name, number or raw bytes.  None of these calls
 * needs a connected chip or touches the library's last-error text; a call
 * that fails says why in mib_get_last_error.  The stores are
 * process-wide and not locked: make one call at a time.
 *
 * Buffers are the caller's and their sizes are not passed; provide room for
 * the text form plus terminator (2n + 3 characters for a string of n bytes;
 * 21, or the longest named-value name plus 1, for an integer), for the raw
 * data (8 bytes, or the length a first call with a null buffer reports), for
 * 4 + 2 x (number of definitions) bytes of ids, and 4 + name length + 1 bytes
 * of info. */
#ifndef VORMAK_MIB_H
#define VORMAK_MIB_H

#include <stdint.h>

#define VORMAK_MIB_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the file calls, mib_get_value_data and mib_get_info; every
 * other call returns MIB_OK whatever happened, unless it could not finish
 * (MIB_CALL_FAILED). */
enum {
    MIB_OK = 0,
    MIB_FILE_ERROR = 1,    /* a file could not be read or written whole */
    MIB_NO_VALUE = 2,      /* no value, no definition, or kinds disagree */
    MIB_NO_DEFINITION = 3,
    MIB_CALL_FAILED = 4    /* out of memory; mib_get_last_error says where */
};

/* Adds a definitions file's entries, replacing those with the same id.
 * MIB_FILE_ERROR (nothing changes) when the file cannot be read, is not a
 * regular file (a folder, device or pipe) or is larger than 16 MiB.  A line
 * longer than 1023 characters ends the reading: the entries before it are
 * kept and the call returns MIB_FILE_ERROR naming the file and the line. */
VORMAK_MIB_API int mib_load_defs(const char* path);
/* Reads a values file, adding to or replacing existing values; every file
 * mib_save_values writes reads back whole.  MIB_FILE_ERROR (nothing
 * changes) when the file cannot be read, is not a regular file or is larger
 * than 64 MiB.  A line longer than any the writer
 * writes ends the reading: the values before it are kept and the call
 * returns MIB_FILE_ERROR naming the file and the line. */
VORMAK_MIB_API int mib_load_values(const char* path);
/* Writes every value with a definition as "name ::= text", ascending by id;
 * an entry whose name would read back as another entry (or as none) is
 * written by its decimal id, and an integer whose named value would read back
 * as another number by its decimal number.  MIB_FILE_ERROR when the file
 * cannot be created or written whole, or (nothing written) when it would be
 * larger than the 64 MiB that mib_load_values reads. */
VORMAK_MIB_API int mib_save_values(const char* path);
/* Why the last failing call failed ("No error" before any failure);
 * a library buffer that the next failure replaces. */
VORMAK_MIB_API const char* mib_get_last_error(void);

/* text := the value's text form, or "" when there is none. */
VORMAK_MIB_API int mib_get_value_string(uint16_t id, char* text);
/* Sets the value from text; nothing happens when id has no definition. */
VORMAK_MIB_API int mib_set_value_string(uint16_t id, const char* text);

/* *length := 8 for an integer, the byte count for a string; the raw data is
 * copied to buffer unless it is null. */
VORMAK_MIB_API int mib_get_value_data(uint16_t id, uint8_t* buffer, uint16_t* length);
/* Sets the value from raw data: up to 8 little-endian bytes for an integer
 * (more are refused), the bytes themselves for a string. */
VORMAK_MIB_API int mib_set_value_data(uint16_t id, const uint8_t* data, uint16_t length);

VORMAK_MIB_API int mib_clear_value(uint16_t id);
/* Removes every value; definitions stay. */
VORMAK_MIB_API int mib_clear_all(void);

/* Bytes 0-1: number of ids listed (uint16); bytes 2-3 untouched; from byte 4
 * the ids (uint16), ascending. */
VORMAK_MIB_API int mib_get_ids(void* buffer);
/* Bytes 0-1: type (0 integer, 1 string); bytes 2-3: number of named values;
 * from byte 4 the name, zero-terminated. */
VORMAK_MIB_API int mib_get_info(uint16_t id, void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* VORMAK_MIB_H */
