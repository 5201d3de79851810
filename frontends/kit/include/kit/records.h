// Library records filled from a script's parameter structure, and result
// structures filled from the records a library returns.  A module lists a
// record's members once, in member order, with the script field of each:
//
//   constexpr Member<lib_cw_params> kCwParams[] = {
//       member<&lib_cw_params::channel>("channel"),      // 16- or 32-bit number
//       member<&lib_cw_params::dest_addr>("dest_addr"),  // array: exactly its size
//       memberUpTo<&lib_cw_params::data>("data"),        // array: at most its size
//   };
#ifndef KIT_RECORDS_H
#define KIT_RECORDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "kit/arguments.h"
#include "kit/help.h"
#include "kit/module.h"

namespace kit {

enum class ArrayCount { Exact, AtMost };

// The array rule.  An absent field leaves `words` untouched and gives
// nullopt.  A field that is neither numbers nor text ends the call with
// "<Product> '<command>': field '<name>' should hold numbers or text".
// Otherwise the field's element count must be words.size() (Exact) or at
// most that (AtMost), else the call ends with
// "<Product>: '<name>' should have [at most ]<n> values"; the elements are
// converted like single 16-bit members, each number with the warnings of
// checkedFieldWord naming its element ("'buf' element 2"), and stored from
// the start.  Returns the count.
std::optional<std::size_t> readFieldArray(const Call& call, const char* command, const ovaArray* structure,
                                          const char* name, std::span<std::uint16_t> words, ArrayCount count);

// Field `name` of element 0 of argument `position` when that argument is a
// structure that has the field, as a 16-bit member; otherwise nullopt.
std::optional<std::uint16_t> optionalFieldWord(const Call& call, int position, const char* name);

// One record member and the script field it is filled from.  `command`
// names the command in the warnings about values that do not fit.
template <typename Record>
struct Member {
    const char* field;
    FieldShape shape;  // what the help says the field takes
    void (*fill)(const Call& call, const char* command, const ovaArray* parameters, const char* field,
                 Record& record);
    const char* meaning = nullptr;  // what the help says the field holds; nullptr: nothing
};

namespace detail {

template <typename>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
    using Record = R;
};
template <auto Pointer>
using RecordOf = typename MemberOf<decltype(Pointer)>::Record;

// Numbers warn (the call goes on) when NaN, infinite or out of the member's
// range before they are cut to it.
inline void fillValue(const Call& call, const char* c, const ovaArray* s, const char* f, std::uint16_t& m) {
    m = checkedFieldWord(call, c, s, f);
}
inline void fillValue(const Call& call, const char* c, const ovaArray* s, const char* f, std::int16_t& m) {
    m = checkedFieldShort(call, c, s, f);
}
inline void fillValue(const Call& call, const char* c, const ovaArray* s, const char* f, std::uint32_t& m) {
    m = checkedFieldLong(call, c, s, f);
}
template <std::size_t N>
void fillValue(const Call& call, const char* c, const ovaArray* s, const char* f, std::uint16_t (&m)[N]) {
    readFieldArray(call, c, s, f, m, ArrayCount::Exact);
}

// The shape of a member as fillValue converts it.
template <typename T>
constexpr FieldShape shapeOf() {
    if constexpr (std::is_array_v<T>) {
        return {.bits = 16, .count = std::extent_v<T>, .atMost = false};
    } else {
        return {.bits = sizeof(T) == 4 ? 32u : 16u, .isSigned = std::is_signed_v<T>};
    }
}
template <auto Pointer>
using MemberType = std::remove_cvref_t<decltype(std::declval<RecordOf<Pointer>&>().*Pointer)>;

}  // namespace detail

// A number member (16 or 32 bits, low bits kept) or an array member that
// takes exactly its size; `meaning` is what the help says it holds.
template <auto Pointer>
constexpr Member<detail::RecordOf<Pointer>> member(const char* field, const char* meaning = nullptr) {
    return {field, detail::shapeOf<detail::MemberType<Pointer>>(),
            [](const Call& call, const char* c, const ovaArray* s, const char* f, detail::RecordOf<Pointer>& r) {
                detail::fillValue(call, c, s, f, r.*Pointer);
            },
            meaning};
}

// An array member that takes at most its size.
template <auto Pointer>
constexpr Member<detail::RecordOf<Pointer>> memberUpTo(const char* field, const char* meaning = nullptr) {
    constexpr std::size_t kCount = std::extent_v<detail::MemberType<Pointer>>;
    return {field, {.bits = 16, .count = kCount, .atMost = true},
            [](const Call& call, const char* c, const ovaArray* s, const char* f, detail::RecordOf<Pointer>& r) {
                readFieldArray(call, c, s, f, r.*Pointer, ArrayCount::AtMost);
            },
            meaning};
}

// The help's field list of a record description, in member order:
//   constexpr auto kCwFields = helpFields(kCwParams);
template <typename Record, std::size_t N>
constexpr std::array<Field, N> helpFields(const Member<Record> (&members)[N]) {
    std::array<Field, N> fields{};
    for (std::size_t k = 0; k < N; ++k) fields[k] = {members[k].field, members[k].shape, members[k].meaning};
    return fields;
}

// Detailed help of the two common command shapes: no arguments, and one
// structure that runStructureCommand reads.
inline constexpr const char* kStructureArgument =
    "params   structure whose element 1 holds the fields below; an absent field\n"
    "         passes 0, a field not listed is passed over with a warning";

constexpr CommandHelp noArguments(const char* usage, const char* example) {
    return {.usage = usage, .arguments = nullptr, .fields = {}, .results = {}, .example = example};
}

// A command that takes no arguments and reports only its status.
inline constexpr CommandHelp kStatusOnly = noArguments("status = {module}('{command}')", "{module}('{command}')");

constexpr CommandHelp structureCommand(const char* usage, std::span<const Field> fields,
                                                  const char* example) {
    return {.usage = usage, .arguments = kStructureArgument, .fields = fields, .results = {}, .example = example};
}

// The script fields of a record description, in member order.
template <typename Record, std::size_t N>
constexpr std::array<const char*, N> fieldNames(const Member<Record> (&members)[N]) {
    std::array<const char*, N> names{};
    for (std::size_t k = 0; k < N; ++k) names[k] = members[k].field;
    return names;
}

// Fills `record` in member order; an array error ends the call part way.
template <typename Record, std::size_t N>
void fillRecord(const Call& call, const char* command, const ovaArray* parameters, const Member<Record> (&members)[N],
                Record& record) {
    for (const Member<Record>& m : members) m.fill(call, command, parameters, m.field, record);
}

// Structure commands: argument 2 must be a structure ("<Product>
// '<command>': structure parameter required"); its element 0 fills a
// zeroed record in member order (fields the record does not name are
// passed over with a warning), the operation runs and its status goes to
// slot 0.
template <typename Record, std::size_t N>
void runStructureCommand(Call& call, const char* command, const Member<Record> (&members)[N],
                         int (*operation)(const Record*)) {
    const ovaArray* parameters = structureArgument(call, command);
    warnUnreadFields(call, command, parameters, fieldNames(members));
    Record record{};
    fillRecord(call, command, parameters, members, record);
    call.reportStatus(operation(&record), 0);
}

// A result field, how it is read from the library's record and what the
// help says it holds.
template <typename Record>
struct ResultField {
    const char* name;
    double (*read)(const Record&);
    const char* meaning = nullptr;
};

template <auto Pointer>
constexpr ResultField<detail::RecordOf<Pointer>> resultField(const char* name, const char* meaning = nullptr) {
    return {name, [](const detail::RecordOf<Pointer>& r) { return static_cast<double>(r.*Pointer); }, meaning};
}

// The returned fields' names, in creation order.
template <typename Record, std::size_t N>
constexpr std::array<const char*, N> resultNames(const ResultField<Record> (&fields)[N]) {
    std::array<const char*, N> names{};
    for (std::size_t k = 0; k < N; ++k) names[k] = fields[k].name;
    return names;
}

// The help's list of returned fields with their meanings, in creation order.
template <typename Record, std::size_t N>
constexpr std::array<Entry, N> resultEntries(const ResultField<Record> (&fields)[N]) {
    std::array<Entry, N> entries{};
    for (std::size_t k = 0; k < N; ++k) entries[k] = {fields[k].name, fields[k].meaning};
    return entries;
}

// Reading commands: the result structure with every field, in order, goes
// to slot 0 before the call; the status goes to slot 1; the fields are set
// only on status 0.  `record` enters with what the operation reads from it.
template <typename Record, std::size_t N>
void runReadingCommand(Call& call, const ResultField<Record> (&fields)[N], Record& record, int (*operation)(Record*)) {
    const std::array<const char*, N> names = resultNames(fields);
    ovaArray* result = createResultStructure(call, names);
    const int status = operation(&record);
    call.reportStatus(status, 1);
    if (status != 0) return;
    for (const ResultField<Record>& field : fields) setNumberField(result, field.name, field.read(record));
}

}  // namespace kit

#endif
