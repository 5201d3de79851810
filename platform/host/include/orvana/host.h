/* Embedding API of the Orvana host stand-in: used by the orvana CLI, tools
 * and tests to load modules and call them as a script would.  The host is
 * process-wide and, like the modules it runs, used from one thread at a
 * time.  Nested calls (a module calling orvana_call) are supported: each
 * call owns the memory and arrays made while it runs, and the results of a
 * nested call belong to the calling module's call. */
#ifndef ORVANA_HOST_H
#define ORVANA_HOST_H

#include "orvana/ova.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Calls module `module` (NAME.so on the module path) through its
 * orxFunction.  Returns 0 when the call completed, non-zero when the module
 * raised an error or could not be loaded (see orvana_last_error_*).  The
 * caller owns the arrays placed in plhs[0..max(nlhs,1)-1]; slots the module
 * left empty are NULL.  prhs are not modified. */
ORVANA_API int orvana_call(const char* module, int nlhs, ovaArray** plhs, int nrhs, ovaArray** prhs);

/* Identifier ("" when the error had none) and text of the latest failed
 * orvana_call; both stay valid until the next call. */
ORVANA_API const char* orvana_last_error_id(void);
ORVANA_API const char* orvana_last_error_message(void);

/* Colon-separated folders searched for NAME.so.  Default: ORVANA_PATH, then
 * the folder that holds the host library. */
ORVANA_API void orvana_set_module_path(const char* dirs);

/* Runs every loaded module's orxAtExit function and unloads the modules. */
ORVANA_API void orvana_unload_all(void);

/* Arrays and ovaCalloc blocks alive right now, for leak checks in tests:
 * after a call they count only what the caller holds. */
ORVANA_API size_t orvana_live_arrays(void);
ORVANA_API size_t orvana_live_blocks(void);

/* Console text and warnings (prefixed "Warning: ") go to sink when set;
 * NULL restores stdout for text and stderr for warnings. */
typedef void (*orvana_print_sink)(const char* text, void* ctx);
ORVANA_API void orvana_set_print_sink(orvana_print_sink sink, void* ctx);

#ifdef __cplusplus
}
#endif

#endif
