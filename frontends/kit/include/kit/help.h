// Detailed help of one module command, as plain data kept beside the
// command in its module's table, and the text `MODULE('help', 'command')`
// prints from it.  A module of one numeric call form keeps the same record
// for itself (module.h, answerHelpCall).
//
// The structure fields a command reads are not written by hand: the module
// derives them from the record description that parses the structure, so
// the help cannot name a field or a range the command does not use.
#ifndef KIT_HELP_H
#define KIT_HELP_H

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace kit {

// What one structure field holds and how the command converts it.
struct FieldShape {
    unsigned bits = 16;      // width of each number passed on: 16 or 32
    std::size_t count = 1;   // 1: one number; more: an array of numbers
    bool atMost = false;     // the array takes at most `count` numbers, else exactly
    bool checked = true;     // a number outside the range is warned about before it is cut
    bool isSigned = false;   // the range ends at 2^(bits-1)-1 instead of 2^bits-1
};

struct Field {
    const char* name;
    FieldShape shape;
    const char* meaning = nullptr;  // what the field holds (unit, codes); nullptr: not said
};

// One positional input or result of a module of one call form: its name
// and what it holds (size, unit, range) as one text, which help wraps.
struct Entry {
    const char* name;
    const char* text;
};

struct CommandHelp {
    // The call form with its results, e.g.
    // "status = orxvormak('connect', firmware [, settings])".  nullptr: the
    // command has no detailed help.
    const char* usage = nullptr;
    // One line per argument, "name   meaning"; continuation lines start
    // with blanks.  nullptr: the command takes no arguments, or `inputs`.
    const char* arguments = nullptr;
    // The positional inputs, in order, printed under Arguments.
    std::span<const Entry> inputs = {};
    // The structure fields the command reads, in the order it reads them.
    std::span<const Field> fields = {};
    // The fields of the structure the command returns, in creation order,
    // each with what it holds (text nullptr: the name alone).
    std::span<const Entry> results = {};
    // The positional results, in order, printed under Results.
    std::span<const Entry> outputs = {};
    // One line a script can run.
    const char* example = nullptr;
};

// Two lists as one, for help made of shared and own parts:
//   constexpr auto kInputs = joined(std::to_array(kShared), std::to_array(kOwn));
template <typename T, std::size_t N, std::size_t M>
constexpr std::array<T, N + M> joined(const std::array<T, N>& first, const std::array<T, M>& second) {
    std::array<T, N + M> items{};
    for (std::size_t k = 0; k < N; ++k) items[k] = first[k];
    for (std::size_t k = 0; k < M; ++k) items[N + k] = second[k];
    return items;
}

// The names of a list of entries, in order: a module's input names for its
// argument reader come from its help, so the two cannot disagree.
template <std::size_t N>
constexpr std::array<const char*, N> entryNames(const std::array<Entry, N>& entries) {
    std::array<const char*, N> names{};
    for (std::size_t k = 0; k < N; ++k) names[k] = entries[k].name;
    return names;
}

// Names alone as entries without texts: the returned fields of a command
// whose help does not describe them one by one.
template <std::size_t N>
constexpr std::array<Entry, N> namesOnly(const char* const (&names)[N]) {
    std::array<Entry, N> entries{};
    for (std::size_t k = 0; k < N; ++k) entries[k] = {names[k], nullptr};
    return entries;
}

// "number, -32768 to 65535, low 16 bits passed" and the like.
std::string rangeText(const FieldShape& shape);

// The whole detailed help of `command` (summary may be nullptr), each line
// indented as the module listings are, beginning and ending with a blank line.
std::string detailedText(const char* command, const char* summary, const CommandHelp& help);

}  // namespace kit

#endif
