/* Orvana host extension API: what an extension module may call.
 *
 * A module is a shared library NAME.so with one entry point, orxFunction.
 * Arrays passed in are read-only; arrays the module creates belong to it
 * until stored in a result slot or a structure field.  orxErrMsgTxt and
 * orxErrMsgIdAndTxt never return: they unwind to the host, which then frees
 * the call's ovaCalloc memory and every array the call created and did not
 * store.  Modules hold resources through RAII and never catch that unwind.
 */
#ifndef ORVANA_OVA_H
#define ORVANA_OVA_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVANA_API __attribute__((visibility("default")))
#define ORVANA_NORETURN __attribute__((noreturn))

typedef struct ovaArray ovaArray;

/* Class identifiers returned by ovaGetClassID. */
enum {
    ovaUNKNOWN_CLASS = 0,
    ovaSTRUCT_CLASS = 2,
    ovaCHAR_CLASS = 4,
    ovaDOUBLE_CLASS = 6
};

/* Complexity flag of ovaCreateDoubleMatrix; only real arrays exist. */
enum { ovaREAL = 0 };

/* --- module entry point (implemented by every module) --- */
typedef void (*orxFunctionType)(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]);

/* --- console, errors, unload hook, host functions ---
 * orxErrMsgTxt / orxErrMsgIdAndTxt outside any module call (from an
 * embedding program) have nobody to unwind to: they print the text to
 * stderr and abort the process.  orxAtExit returns 0 when the hook was
 * registered for the module being called or loaded, non-zero otherwise. */
ORVANA_API int orxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
ORVANA_API ORVANA_NORETURN void orxErrMsgTxt(const char* text);
ORVANA_API ORVANA_NORETURN void orxErrMsgIdAndTxt(const char* identifier, const char* text);
ORVANA_API void orxWarnMsgTxt(const char* text);
ORVANA_API int orxAtExit(void (*function)(void));
/* Runs host function "eps", "rcond", "eig" or "inv"; 0 on success.  The
 * caller destroys the results. */
ORVANA_API int orxCallOrvana(int nlhs, ovaArray* plhs[], int nrhs, ovaArray* prhs[], const char* name);

/* --- arrays --- */
ORVANA_API int ovaGetClassID(const ovaArray* a);
ORVANA_API bool ovaIsChar(const ovaArray* a);
ORVANA_API bool ovaIsNumeric(const ovaArray* a);
ORVANA_API bool ovaIsDouble(const ovaArray* a);
ORVANA_API bool ovaIsStruct(const ovaArray* a);
ORVANA_API bool ovaIsEmpty(const ovaArray* a);
ORVANA_API size_t ovaGetM(const ovaArray* a);
ORVANA_API size_t ovaGetN(const ovaArray* a);
ORVANA_API size_t ovaGetNumberOfElements(const ovaArray* a);

/* Copies a character array as NUL-terminated 8-bit text into buf.  Returns
 * 0 on success, non-zero when a is not text or the text and its NUL do not
 * fit in size bytes (buf then holds an empty text when size > 0). */
ORVANA_API int ovaGetString(const ovaArray* a, char* buf, size_t size);
ORVANA_API ovaArray* ovaCreateString(const char* text);

ORVANA_API ovaArray* ovaCreateDoubleMatrix(size_t m, size_t n, int complexity);
ORVANA_API ovaArray* ovaCreateDoubleScalar(double value);
ORVANA_API ovaArray* ovaCreateScalarDouble(double value); /* older name */
/* Real doubles in column-major order; NULL for an empty array. */
ORVANA_API double* ovaGetPr(const ovaArray* a);
/* First element (a character's code for text); 0 for an empty array. */
ORVANA_API double ovaGetScalar(const ovaArray* a);
ORVANA_API bool ovaIsNaN(double value);
ORVANA_API double ovaGetNaN(void);
ORVANA_API double ovaGetInf(void);
ORVANA_API double ovaGetEps(void);

/* dims[0]-by-dims[1] structure array, every field empty (NULL). */
ORVANA_API ovaArray* ovaCreateStructArray(size_t ndim, const size_t* dims, int nfields, const char** field_names);
ORVANA_API int ovaGetNumberOfFields(const ovaArray* a);
ORVANA_API const char* ovaGetFieldNameByNumber(const ovaArray* a, int k);
ORVANA_API int ovaGetFieldNumber(const ovaArray* a, const char* name); /* -1 when absent */
/* NULL when the field is absent or unset, or index is out of range. */
ORVANA_API ovaArray* ovaGetField(const ovaArray* a, size_t index, const char* name);
ORVANA_API ovaArray* ovaGetFieldByNumber(const ovaArray* a, size_t index, int k);
/* Stores value (which then belongs to the structure), replacing and freeing
 * any earlier value.  An absent field name is added to the structure.  A
 * value the caller cannot hand over (already stored elsewhere, an argument
 * of the call, or the structure itself) is stored as a copy. */
ORVANA_API void ovaSetField(ovaArray* a, size_t index, const char* name, ovaArray* value);
ORVANA_API void ovaSetFieldByNumber(ovaArray* a, size_t index, int k, ovaArray* value);

ORVANA_API ovaArray* ovaDuplicateArray(const ovaArray* a);
/* Frees a and everything stored in it; a stored value is first removed from
 * its field.  Inside a call, arrays of the caller (arguments) are left alone. */
ORVANA_API void ovaDestroyArray(ovaArray* a);

/* --- host memory ---
 * Zeroed memory; never NULL inside a call (running out raises an error).
 * What a call does not free is freed when the call returns. */
ORVANA_API void* ovaCalloc(size_t n, size_t size);
ORVANA_API void ovaFree(void* p);

#ifdef __cplusplus
}
#endif

#endif
