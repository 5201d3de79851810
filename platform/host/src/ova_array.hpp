// Storage of one host array and the ownership bookkeeping shared by the
// array, structure and call-frame code.
#ifndef ORVANA_HOST_OVA_ARRAY_HPP
#define ORVANA_HOST_OVA_ARRAY_HPP

#include "orvana/ova.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvana::host {
struct CallFrame;
}

struct ovaArray {
    int classId = ovaUNKNOWN_CLASS;
    size_t m = 0;
    size_t n = 0;
    std::vector<double> reals;              // double: m*n, column-major
    std::vector<char> chars;                // char: m*n, column-major
    std::vector<std::string> fieldNames;    // struct: in declaration order
    std::vector<ovaArray*> fieldValues;     // struct: element * nfields + field, owned
    // Ownership: a stored value has a parent; an unstored array created
    // during a call is a temporary of that call's frame; otherwise it
    // belongs to whoever created it outside any call.
    ovaArray* parent = nullptr;
    orvana::host::CallFrame* frame = nullptr;
};

namespace orvana::host {

// Registers a newly made array with the current call (if any).
ovaArray* adoptNew(ovaArray* a);

// Deep copy registered with the current call.
ovaArray* duplicate(const ovaArray* a);

// Frees an array and everything stored in it, detaching it from its parent
// slot and from its call frame first.
void destroy(ovaArray* a);

// Returns the array to store into `container`: `value` itself when it may
// change hands (unstored, created in the current context, not an ancestor
// of the container), otherwise a copy.  The result is no longer a temporary.
ovaArray* claimForStore(ovaArray* value, const ovaArray* container);

} // namespace orvana::host

#endif
