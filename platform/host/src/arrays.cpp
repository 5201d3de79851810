// Numeric and character arrays, class queries, copies and destruction.
#include "call_frames.hpp"
#include "ova_array.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvana::host {
namespace {

// Refuses a shape whose size at 8 bytes per double would overflow size_t. It divides the limit
// because m * n itself could wrap, and tests n first to avoid dividing by zero. With a 64-bit
// size_t and n = 2, m may reach 2^60 - 1.
size_t checkedCount(size_t m, size_t n)
{
    if (n != 0 && m > std::numeric_limits<size_t>::max() / 8 / n) {
        raise("orvana:badSize", "array of " + std::to_string(m) + "-by-" + std::to_string(n) + " elements is too large");
    }
    return m * n;
}

// Follows the parent links upward from a, so it is true when storing candidate in a would close a
// cycle.
bool isAncestorOrSelf(const ovaArray* candidate, const ovaArray* a)
{
    for (; a != nullptr; a = a->parent) {
        if (a == candidate) {
            return true;
        }
    }
    return false;
}

} // namespace

// Counts the array and lists it in the innermost frame, which frees it when the call ends unless
// it was stored, handed over or destroyed before. Outside a call the frame stays null and the
// embedding program must free it.
ovaArray* adoptNew(ovaArray* a)
{
    ++liveCounts().arrays;
    a->frame = currentFrame();
    if (a->frame != nullptr) {
        a->frame->temporaries.insert(a);
    }
    return a;
}

// Makes a deep copy: children are copied recursively and linked to the new structure. The copy
// itself has no parent, even when a has one.
ovaArray* duplicate(const ovaArray* a)
{
    auto* copy = new ovaArray;
    copy->classId = a->classId;
    copy->m = a->m;
    copy->n = a->n;
    copy->reals = a->reals;
    copy->chars = a->chars;
    copy->fieldNames = a->fieldNames;
    copy->fieldValues.reserve(a->fieldValues.size());
    for (const ovaArray* v : a->fieldValues) {
        ovaArray* child = nullptr;
        if (v != nullptr) {
            child = duplicate(v);
            // The copy is stored straight away; it never was a temporary.
            if (child->frame != nullptr) {
                // Left in the set, the child would be freed with its parent and once more from the
                // frame's own list.
                child->frame->temporaries.erase(child);
                child->frame = nullptr;
            }
            child->parent = copy;
        }
        copy->fieldValues.push_back(child);
    }
    return adoptNew(copy);
}

// Unlinks a before freeing it: its frame must not free it again, and a structure that held it must
// read the slot as unset. Children go recursively, each lowering the live count by one.
void destroy(ovaArray* a)
{
    if (a->frame != nullptr) {
        a->frame->temporaries.erase(a);
    }
    if (a->parent != nullptr) {
        for (ovaArray*& slot : a->parent->fieldValues) {
            if (slot == a) {
                slot = nullptr;
            }
        }
    }
    for (ovaArray* child : a->fieldValues) {
        if (child != nullptr) {
            child->parent = nullptr; // no need to detach from a dying parent
            destroy(child);
        }
    }
    delete a;
    --liveCounts().arrays;
}

// Returns an array that no frame owns, ready to be stored in container; the parent link is not set
// here. A copy is made when value already sits in a structure, belongs to another frame, as an
// argument does, or is container or one of its ancestors, which would form a cycle of owners.
ovaArray* claimForStore(ovaArray* value, const ovaArray* container)
{
    ovaArray* stored = value;
    if (value->parent != nullptr || value->frame != currentFrame() || isAncestorOrSelf(value, container)) {
        stored = duplicate(value);
    }
    if (stored->frame != nullptr) {
        stored->frame->temporaries.erase(stored);
        stored->frame = nullptr;
    }
    return stored;
}

} // namespace orvana::host

using orvana::host::adoptNew;

extern "C" {

int ovaGetClassID(const ovaArray* a)
{
    return a != nullptr ? a->classId : ovaUNKNOWN_CLASS;
}

bool ovaIsChar(const ovaArray* a)
{
    return ovaGetClassID(a) == ovaCHAR_CLASS;
}

bool ovaIsNumeric(const ovaArray* a)
{
    return ovaGetClassID(a) == ovaDOUBLE_CLASS;
}

bool ovaIsDouble(const ovaArray* a)
{
    return ovaGetClassID(a) == ovaDOUBLE_CLASS;
}

bool ovaIsStruct(const ovaArray* a)
{
    return ovaGetClassID(a) == ovaSTRUCT_CLASS;
}

bool ovaIsEmpty(const ovaArray* a)
{
    return ovaGetNumberOfElements(a) == 0;
}

size_t ovaGetM(const ovaArray* a)
{
    return a != nullptr ? a->m : 0;
}

size_t ovaGetN(const ovaArray* a)
{
    return a != nullptr ? a->n : 0;
}

size_t ovaGetNumberOfElements(const ovaArray* a)
{
    return a != nullptr ? a->m * a->n : 0;
}

int ovaGetString(const ovaArray* a, char* buf, size_t size)
{
    if (buf != nullptr && size > 0) {
        buf[0] = '\0';
    }
    // The NUL needs room too: "abc" fits in size 4, not 3. A null array fails in ovaIsChar before
    // chars is read.
    if (!ovaIsChar(a) || buf == nullptr || a->chars.size() >= size) {
        return 1;
    }
    // Column-major order, which is the text itself for a single row.
    std::copy(a->chars.begin(), a->chars.end(), buf);
    buf[a->chars.size()] = '\0';
    return 0;
}

ovaArray* ovaCreateString(const char* text)
{
    auto* a = new ovaArray;
    a->classId = ovaCHAR_CLASS;
    size_t length = text != nullptr ? std::strlen(text) : 0;
    // Null or empty text gives a 1-by-0 array.
    a->m = 1;
    a->n = length;
    a->chars.assign(text, text + length);
    return adoptNew(a);
}

ovaArray* ovaCreateDoubleMatrix(size_t m, size_t n, int complexity)
{
    if (complexity != ovaREAL) {
        orvana::host::raise("orvana:complexUnsupported", "ovaCreateDoubleMatrix: only real arrays are supported");
    }
    // The check can raise, so it comes before new and a refused shape leaves no array behind.
    size_t count = orvana::host::checkedCount(m, n);
    auto* a = new ovaArray;
    a->classId = ovaDOUBLE_CLASS;
    a->m = m;
    a->n = n;
    a->reals.assign(count, 0.0);
    return adoptNew(a);
}

ovaArray* ovaCreateDoubleScalar(double value)
{
    ovaArray* a = ovaCreateDoubleMatrix(1, 1, ovaREAL);
    a->reals[0] = value;
    return a;
}

ovaArray* ovaCreateScalarDouble(double value)
{
    return ovaCreateDoubleScalar(value);
}

double* ovaGetPr(const ovaArray* a)
{
    if (!ovaIsDouble(a) || a->reals.empty()) {
        return nullptr;
    }
    // Arrays handed to a module are read-only by contract; the pointer is
    // writable for the module's own arrays.
    return const_cast<double*>(a->reals.data());
}

double ovaGetScalar(const ovaArray* a)
{
    if (ovaIsDouble(a) && !a->reals.empty()) {
        return a->reals[0];
    }
    if (ovaIsChar(a) && !a->chars.empty()) {
        return static_cast<unsigned char>(a->chars[0]);
    }
    return 0.0;
}

bool ovaIsNaN(double value)
{
    return std::isnan(value);
}

double ovaGetNaN(void)
{
    return std::numeric_limits<double>::quiet_NaN();
}

double ovaGetInf(void)
{
    return std::numeric_limits<double>::infinity();
}

double ovaGetEps(void)
{
    return std::numeric_limits<double>::epsilon();
}

ovaArray* ovaDuplicateArray(const ovaArray* a)
{
    return a != nullptr ? orvana::host::duplicate(a) : nullptr;
}

void ovaDestroyArray(ovaArray* a)
{
    if (a == nullptr) {
        return;
    }
    // Inside a call, an array that belongs to an enclosing context (an
    // argument or a value stored in one) is not the module's to free.
    const ovaArray* root = a;
    // A stored array has a null frame, so ownership is decided at the root. Freeing a field of an
    // argument thus does nothing, while outside a call the null frame of a root matches the null
    // currentFrame().
    while (root->parent != nullptr) {
        root = root->parent;
    }
    if (root->frame != orvana::host::currentFrame()) {
        return;
    }
    orvana::host::destroy(a);
}

} // extern "C"
