// Parameter structures read into library record members, and result
// structures made for a script.  Warnings and errors name the module's
// product and the command.
#ifndef KIT_ARGUMENTS_H
#define KIT_ARGUMENTS_H

#include <cstdint>
#include <span>
#include <string>

#include "kit/module.h"

namespace kit {

// A number as the record member it fills: truncated toward zero and reduced
// to its low `bits` bits (two's complement).  NaN and infinities give 0.
std::uint32_t lowBits(double value, unsigned bits);

// Member `name` of element 0 of a parameter structure: 0 when the field is
// absent or unset, otherwise its first element, converted by lowBits.
std::uint16_t fieldWord(const ovaArray* structure, const char* name);
std::uint32_t fieldLong(const ovaArray* structure, const char* name);

// Member `name` read as fieldWord / fieldLong, with a warning for the
// script (the call goes on) when the number is NaN, infinite or outside the
// member's range (-32768..65535 for 16 bits, -2^31..2^32-1 for 32) before
// it is cut to the member.
std::uint16_t checkedFieldWord(const Call& call, const char* command, const ovaArray* structure, const char* name);
std::uint32_t checkedFieldLong(const Call& call, const char* command, const ovaArray* structure, const char* name);
// A signed 16-bit member: the range is -32768..32767.
std::int16_t checkedFieldShort(const Call& call, const char* command, const ovaArray* structure, const char* name);

// `value` converted by lowBits with the warnings above; `label` names the
// field in them, quotes included ("'trim'", "'usage' element 3").  The
// range is -2^(bits-1)..2^bits-1, or up to 2^(bits-1)-1 when `isSigned`.
std::uint32_t checkedNumber(const Call& call, const char* command, const std::string& label, double value,
                            unsigned bits, bool isSigned = false);

// Warns about every field of `structure` that is not among `read` (a typo
// such as "intervall"), naming the fields the command reads.
void warnUnreadFields(const Call& call, const char* command, const ovaArray* structure,
                      std::span<const char* const> read);

// Argument 2 as a parameter structure, or raises
// "<Product> '<command>': structure parameter required".
const ovaArray* structureArgument(const Call& call, const char* command);

// A value command's results: `value` in slot 0 and status 0 in slot 1.
void reportValue(Call& call, ovaArray* value);

// Creates a 1-by-1 structure with the given fields (all empty) and stores
// it in result slot 0; the returned pointer stays owned by the slot.
ovaArray* createResultStructure(Call& call, std::span<const char* const> fields);

// Stores a number in field `name` of element 0.
void setNumberField(ovaArray* structure, const char* name, double value);

}  // namespace kit

#endif
