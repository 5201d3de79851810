// Calls a script module through orvana_call the way a script does, with
// arguments written as values (text, number, row of numbers, structure),
// and collects the results, the raised error with its identifier, the
// console text and the host memory the call left behind.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvana/host.h"

namespace kit::testing {

// A row of numbers; an empty one is the empty matrix [].
using Row = std::vector<double>;

// A field of a structure argument: one number or a row of numbers; or
// text, or a row of empty structures, made with the named constructors.
struct FieldValue {
    FieldValue() = default;
    FieldValue(double number) : numbers{number} {}
    FieldValue(Row row) : numbers(std::move(row)) {}
    static FieldValue ofText(std::string text) {
        FieldValue value;
        value.text = std::move(text);
        return value;
    }
    static FieldValue ofStructures(size_t count) {
        FieldValue value;
        value.structures = count;
        return value;
    }
    Row numbers;
    std::optional<std::string> text;
    size_t structures = 0;
};

// A 1-by-1 structure argument: element 0's fields by name.
using Fields = std::map<std::string, FieldValue>;
// A 1-by-1 structure whose fields keep the order written.
using OrderedFields = std::vector<std::pair<std::string, FieldValue>>;
// An argument.
using Value = std::variant<std::string, double, Row, Fields, OrderedFields>;

struct OwnedArray {
    void operator()(ovaArray* a) const { ovaDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<ovaArray, OwnedArray>;

ArrayPtr makeArray(const Value& value);

// The text of a character array; nullopt when `a` is absent or not text.
std::optional<std::string> textOf(const ovaArray* a);

struct CallOutcome {
    int rc = 0;                     // orvana_call's result: non-zero when an error was raised
    std::string error;              // the raised error's text
    std::string errorId;            // and its identifier ("" for none)
    std::string console;            // everything printed during the call
    std::vector<ArrayPtr> results;  // max(nlhs, 1) slots, null where left empty
    size_t liveBlocks = 0;          // host memory blocks still held after the call

    const ovaArray* result(size_t slot = 0) const { return slot < results.size() ? results[slot].get() : nullptr; }
    // Result `slot` as its first number, its numbers (column-major; empty
    // for an absent result), its shape (0 by 0 when absent) or its text.
    std::optional<double> number(size_t slot) const;
    std::vector<double> numbers(size_t slot = 0) const;
    std::pair<size_t, size_t> shape(size_t slot) const;
    std::optional<std::string> text(size_t slot) const;
    // Field of result structure `slot`: its scalar, or nullopt when empty.
    std::optional<double> field(size_t slot, const char* name) const;
    // Field names of result structure `slot`, in order.
    std::vector<std::string> fieldNames(size_t slot) const;
};

CallOutcome callModule(const char* module, int nlhs, const std::vector<Value>& arguments);

}  // namespace kit::testing
