// Conversions between script values and library records.
#include "kit/arguments.h"

#include <cmath>
#include <cstring>
#include <string>

namespace kit {

std::uint32_t lowBits(double value, unsigned bits) {
    if (!std::isfinite(value)) return 0;
    // fmod of an integral double is exact, so this keeps the low bits of any
    // finite number without an out-of-range integer conversion.
    const double modulus = std::ldexp(1.0, static_cast<int>(bits));
    double reduced = std::fmod(std::trunc(value), modulus);
    if (reduced < 0) reduced += modulus;
    return static_cast<std::uint32_t>(reduced);
}

namespace {

double fieldNumber(const ovaArray* structure, const char* name) {
    const ovaArray* field = ovaGetField(structure, 0, name);
    return field != nullptr ? ovaGetScalar(field) : 0.0;
}

}  // namespace

std::uint16_t fieldWord(const ovaArray* structure, const char* name) {
    return static_cast<std::uint16_t>(lowBits(fieldNumber(structure, name), 16));
}

std::uint32_t fieldLong(const ovaArray* structure, const char* name) {
    return lowBits(fieldNumber(structure, name), 32);
}

std::uint32_t checkedNumber(const Call& call, const char* command, const std::string& label, double value,
                            unsigned bits, bool isSigned) {
    const std::uint32_t member = lowBits(value, bits);
    const char* product = call.module().product;
    if (std::isnan(value)) {
        warn("%s '%s': field %s is NaN; 0 is passed", product, command, label.c_str());
    } else if (std::isinf(value)) {
        warn("%s '%s': field %s is infinite; 0 is passed", product, command, label.c_str());
    } else {
        const double low = -std::ldexp(1.0, static_cast<int>(bits) - 1);
        const double high = std::ldexp(1.0, static_cast<int>(bits) - (isSigned ? 1 : 0)) - 1;
        const double truncated = std::trunc(value);
        if (truncated < low || truncated > high) {
            // The member as the record reads it: a signed member shows its sign.
            const long long passed =
                isSigned && member >= std::ldexp(1.0, static_cast<int>(bits) - 1)
                    ? static_cast<long long>(member) - (1LL << bits)
                    : static_cast<long long>(member);
            warn("%s '%s': field %s = %.17g is outside %.0f..%.0f; its low %u bits, %lld, are passed", product,
                      command, label.c_str(), value, low, high, bits, passed);
        }
    }
    return member;
}

namespace {

std::uint32_t checkedField(const Call& call, const char* command, const ovaArray* structure, const char* name,
                           unsigned bits, bool isSigned = false) {
    return checkedNumber(call, command, "'" + std::string(name) + "'", fieldNumber(structure, name), bits, isSigned);
}

}  // namespace

std::uint16_t checkedFieldWord(const Call& call, const char* command, const ovaArray* structure, const char* name) {
    return static_cast<std::uint16_t>(checkedField(call, command, structure, name, 16));
}

std::int16_t checkedFieldShort(const Call& call, const char* command, const ovaArray* structure, const char* name) {
    return static_cast<std::int16_t>(checkedField(call, command, structure, name, 16, true));
}

std::uint32_t checkedFieldLong(const Call& call, const char* command, const ovaArray* structure, const char* name) {
    return checkedField(call, command, structure, name, 32);
}

void warnUnreadFields(const Call& call, const char* command, const ovaArray* structure,
                      std::span<const char* const> read) {
    std::string readList;
    for (const char* name : read) readList += (readList.empty() ? "" : ", ") + std::string(name);
    const int count = ovaGetNumberOfFields(structure);
    for (int k = 0; k < count; ++k) {
        const char* field = ovaGetFieldNameByNumber(structure, k);
        if (field == nullptr) continue;
        bool known = false;
        for (const char* name : read) known = known || std::strcmp(field, name) == 0;
        if (!known) {
            warn("%s '%s': field '%s' is not read by this command (it reads %s); check its spelling",
                      call.module().product, command, field, readList.c_str());
        }
    }
}

const ovaArray* structureArgument(const Call& call, const char* command) {
    const ovaArray* structure = call.argument(2);
    if (structure == nullptr || ovaGetClassID(structure) != ovaSTRUCT_CLASS) {
        raise("%s '%s': structure parameter required", call.module().product, command);
    }
    return structure;
}

void reportValue(Call& call, ovaArray* value) {
    call.setResult(0, value);
    call.reportStatus(0, 1);
}

ovaArray* createResultStructure(Call& call, std::span<const char* const> fields) {
    const std::size_t dims[2] = {1, 1};
    ovaArray* structure = ovaCreateStructArray(2, dims, static_cast<int>(fields.size()), const_cast<const char**>(fields.data()));
    call.setResult(0, structure);
    return structure;
}

void setNumberField(ovaArray* structure, const char* name, double value) {
    ovaSetField(structure, 0, name, ovaCreateDoubleScalar(value));
}

}  // namespace kit
