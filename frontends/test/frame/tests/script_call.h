// Calls a front-end module through orvana_call the way a script does, with
// arguments written as values (text, number, structure of numbers), and
// collects the results, the raised error and the console text.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvana/host.h"

namespace testfront::testing {

// A field of a structure argument: one number or a row of numbers; or
// text, or a row of empty structures, made with the named constructors.
struct FieldValue {
    FieldValue() = default;
    FieldValue(double number) : numbers{number} {}
    FieldValue(std::vector<double> row) : numbers(std::move(row)) {}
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
    std::vector<double> numbers;
    std::optional<std::string> text;
    size_t structures = 0;
};

// A structure argument: element 0's fields and their values.
using Fields = std::map<std::string, FieldValue>;
// An argument: text, a number, a row of numbers or a structure.
using Value = std::variant<std::string, double, std::vector<double>, Fields>;

struct OwnedArray {
    void operator()(ovaArray* a) const { ovaDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<ovaArray, OwnedArray>;

ArrayPtr makeArray(const Value& value);

struct CallOutcome {
    int rc = 0;                       // orvana_call's result: non-zero when an error was raised
    std::string error;                // the raised error's text
    std::string console;              // everything printed during the call
    std::vector<ArrayPtr> results;    // max(nlhs, 1) slots, null where left empty

    const ovaArray* result(size_t slot) const { return slot < results.size() ? results[slot].get() : nullptr; }
    std::optional<double> number(size_t slot) const;
    std::optional<std::string> text(size_t slot) const;
    // Field of result structure `slot`: its scalar, or nullopt when empty.
    std::optional<double> field(size_t slot, const char* name) const;
    // Field names of result structure `slot`, in order.
    std::vector<std::string> fieldNames(size_t slot) const;
};

CallOutcome callModule(const char* module, int nlhs, const std::vector<Value>& arguments);

}  // namespace testfront::testing
