// Structure arrays: m-by-n elements sharing an ordered list of fields.
#include "call_frames.hpp"
#include "ova_array.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using orvana::host::raise;

bool validFieldName(const char* name)
{
    return name != nullptr && name[0] != '\0';
}

// Gives -1 for a missing name, a null argument or an array that is not a structure, so callers can
// pass unchecked input and test the index alone.
int fieldIndex(const ovaArray* a, const char* name)
{
    if (a == nullptr || a->classId != ovaSTRUCT_CLASS || name == nullptr) {
        return -1;
    }
    auto it = std::find(a->fieldNames.begin(), a->fieldNames.end(), name);
    return it == a->fieldNames.end() ? -1 : static_cast<int>(it - a->fieldNames.begin());
}

size_t elementCount(const ovaArray* a)
{
    return a->m * a->n;
}

// Appends a field, empty in every element.
int addField(ovaArray* a, const char* name)
{
    // Values are laid out element by element, so a new field shifts those of later elements and
    // the list is rebuilt. With two elements and fields a and b, a0 b0 a1 b1 becomes a0 b0 null a1
    // b1 null.
    size_t oldCount = a->fieldNames.size();
    std::vector<ovaArray*> values;
    values.reserve(elementCount(a) * (oldCount + 1));
    for (size_t e = 0; e < elementCount(a); ++e) {
        auto first = a->fieldValues.begin() + static_cast<std::ptrdiff_t>(e * oldCount);
        values.insert(values.end(), first, first + static_cast<std::ptrdiff_t>(oldCount));
        values.push_back(nullptr);
    }
    a->fieldValues = std::move(values);
    a->fieldNames.emplace_back(name);
    return static_cast<int>(oldCount);
}

// Common path of both setters. A null value clears the field, and a replaced value is destroyed,
// so pointers to it obtained earlier become invalid.
void storeField(ovaArray* a, size_t index, int k, ovaArray* value)
{
    if (a == nullptr || a->classId != ovaSTRUCT_CLASS) {
        raise("orvana:notStruct", "ovaSetField: the target is not a structure array");
    }
    if (index >= elementCount(a) || k < 0 || static_cast<size_t>(k) >= a->fieldNames.size()) {
        raise("orvana:badIndex", "ovaSetField: element " + std::to_string(index) + " or field " + std::to_string(k) +
                                     " is out of range");
    }
    ovaArray*& slot = a->fieldValues[index * a->fieldNames.size() + static_cast<size_t>(k)];
    // Storing the value a field already holds must do nothing; going on would copy it and then
    // destroy the array the caller just passed.
    if (slot == value && value != nullptr) {
        return;
    }
    // Claimed before the old value is destroyed, because value may lie inside the old one; having
    // a parent, it is then copied while it still exists.
    ovaArray* stored = value != nullptr ? orvana::host::claimForStore(value, a) : nullptr;
    ovaArray* old = slot;
    slot = stored;
    if (stored != nullptr) {
        stored->parent = a;
    }
    if (old != nullptr) {
        // The slot already holds the new value, so the old one is unlinked first and destroy has
        // no parent slot to detach it from.
        old->parent = nullptr;
        orvana::host::destroy(old);
    }
}

} // namespace

extern "C" {

// Dimensions past the first are folded into the columns: 2-by-3-by-4 becomes m = 2 and n = 12, and
// a single dimension of 5 gives 5-by-1. Fields start out as nullptr.
ovaArray* ovaCreateStructArray(size_t ndim, const size_t* dims, int nfields, const char** field_names)
{
    if (ndim == 0 || dims == nullptr || nfields < 0 || (nfields > 0 && field_names == nullptr)) {
        raise("orvana:badArgument", "ovaCreateStructArray: invalid dimensions or field list");
    }
    size_t m = dims[0];
    size_t n = 1;
    for (size_t d = 1; d < ndim; ++d) {
        n *= dims[d];
    }
    auto* a = new ovaArray;
    a->classId = ovaSTRUCT_CLASS;
    a->m = m;
    a->n = n;
    for (int k = 0; k < nfields; ++k) {
        const char* name = field_names[k];
        if (!validFieldName(name) || fieldIndex(a, name) >= 0) {
            // The array has not been passed to adoptNew yet, so no call frame would free it when
            // the error is raised.
            delete a;
            raise("orvana:badFieldName", std::string("ovaCreateStructArray: field name \"") + (name ? name : "(null)") +
                                             "\" is empty or repeated");
        }
        a->fieldNames.emplace_back(name);
    }
    a->fieldValues.assign(m * n * a->fieldNames.size(), nullptr);
    return orvana::host::adoptNew(a);
}

int ovaGetNumberOfFields(const ovaArray* a)
{
    return ovaIsStruct(a) ? static_cast<int>(a->fieldNames.size()) : 0;
}

// The pointer refers to the array's own storage, and adding a field or destroying the array can
// invalidate it.
const char* ovaGetFieldNameByNumber(const ovaArray* a, int k)
{
    if (!ovaIsStruct(a) || k < 0 || static_cast<size_t>(k) >= a->fieldNames.size()) {
        return nullptr;
    }
    return a->fieldNames[static_cast<size_t>(k)].c_str();
}

int ovaGetFieldNumber(const ovaArray* a, const char* name)
{
    return fieldIndex(a, name);
}

// nullptr means either a bad index or a field that was never set. A returned value still belongs
// to the structure and must not be freed separately.
ovaArray* ovaGetFieldByNumber(const ovaArray* a, size_t index, int k)
{
    if (!ovaIsStruct(a) || index >= elementCount(a) || k < 0 || static_cast<size_t>(k) >= a->fieldNames.size()) {
        return nullptr;
    }
    return a->fieldValues[index * a->fieldNames.size() + static_cast<size_t>(k)];
}

// An unknown name becomes -1, which the lookup by number rejects with nullptr.
ovaArray* ovaGetField(const ovaArray* a, size_t index, const char* name)
{
    return ovaGetFieldByNumber(a, index, fieldIndex(a, name));
}

void ovaSetField(ovaArray* a, size_t index, const char* name, ovaArray* value)
{
    int k = fieldIndex(a, name);
    // A field is added only when the element index is valid, so a failing call does not leave a
    // new field behind. Otherwise k stays -1 and storeField raises the error.
    if (k < 0 && ovaIsStruct(a) && index < elementCount(a)) {
        if (!validFieldName(name)) {
            raise("orvana:badFieldName", "ovaSetField: empty field name");
        }
        k = addField(a, name);
    }
    storeField(a, index, k, value);
}

// Unlike ovaSetField, this cannot add a field: a number outside the existing ones raises
// orvana:badIndex.
void ovaSetFieldByNumber(ovaArray* a, size_t index, int k, ovaArray* value)
{
    storeField(a, index, k, value);
}

} // extern "C"
