/*
 * Builds host arrays from plain C++ values, runs one module command with them and gathers the
 * outcome for a test to inspect. callModule converts each argument through makeArray, captures
 * printed text in the outcome's console string and wraps the returned slots in owning pointers.
 * The CallOutcome accessors read those slots and answer nullopt or an empty list when a slot is
 * missing or of the wrong kind.
 */
#include "script_call.h"

#include <algorithm>

namespace testfront::testing {

namespace {

// An empty vector gives a 1x0 array, so a test can pass an empty field.
ovaArray* makeRow(const std::vector<double>& numbers) {
    ovaArray* row = ovaCreateDoubleMatrix(1, numbers.size(), 0);
    if (double* values = ovaGetPr(row)) std::copy(numbers.begin(), numbers.end(), values);
    return row;
}

// Text wins over structures and structures over numbers; a default FieldValue therefore becomes a
// 1x0 row.
ovaArray* makeField(const FieldValue& field) {
    if (field.text) return ovaCreateString(field.text->c_str());
    if (field.structures > 0) {
        const size_t dims[2] = {1, field.structures};
        return ovaCreateStructArray(2, dims, 0, nullptr);
    }
    return makeRow(field.numbers);
}

}  // namespace

ArrayPtr makeArray(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return ArrayPtr(ovaCreateString(text->c_str()));
    if (const auto* number = std::get_if<double>(&value)) return ArrayPtr(ovaCreateDoubleScalar(*number));
    if (const auto* row = std::get_if<std::vector<double>>(&value)) return ArrayPtr(makeRow(*row));
    const size_t dims[2] = {1, 1};
    ArrayPtr structure(ovaCreateStructArray(2, dims, 0, nullptr));
    for (const auto& [name, field] : std::get<Fields>(value)) {
        ovaSetField(structure.get(), 0, name.c_str(), makeField(field));
    }
    return structure;
}

namespace {

void appendToConsole(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

}  // namespace

CallOutcome callModule(const char* module, int nlhs, const std::vector<Value>& arguments) {
    // Keeps the argument arrays alive through the call, since prhs only borrows their pointers.
    std::vector<ArrayPtr> owned;
    std::vector<ovaArray*> prhs;
    for (const Value& argument : arguments) {
        owned.push_back(makeArray(argument));
        prhs.push_back(owned.back().get());
    }
    // One slot exists even for nlhs 0, so a result returned without being asked for is still
    // collected.
    std::vector<ovaArray*> plhs(nlhs > 0 ? nlhs : 1, nullptr);

    CallOutcome outcome;
    orvana_set_print_sink(appendToConsole, &outcome.console);
    outcome.rc = orvana_call(module, nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    // The sink holds a pointer into the local outcome, so it is removed before the function
    // returns.
    orvana_set_print_sink(nullptr, nullptr);
    if (outcome.rc != 0) outcome.error = orvana_last_error_message();
    for (ovaArray* a : plhs) outcome.results.emplace_back(a);
    return outcome;
}

std::optional<double> CallOutcome::number(size_t slot) const {
    const ovaArray* a = result(slot);
    if (a == nullptr || !ovaIsNumeric(a) || ovaGetNumberOfElements(a) == 0) return std::nullopt;
    return ovaGetScalar(a);
}

std::optional<std::string> CallOutcome::text(size_t slot) const {
    const ovaArray* a = result(slot);
    char buffer[4096];
    if (a == nullptr || ovaGetString(a, buffer, sizeof buffer) != 0) return std::nullopt;
    return std::string(buffer);
}

std::optional<double> CallOutcome::field(size_t slot, const char* name) const {
    const ovaArray* a = result(slot);
    if (a == nullptr || !ovaIsStruct(a)) return std::nullopt;
    const ovaArray* value = ovaGetField(a, 0, name);
    // An absent field and an empty one look the same to the caller.
    if (value == nullptr || ovaGetNumberOfElements(value) == 0) return std::nullopt;
    return ovaGetScalar(value);
}

std::vector<std::string> CallOutcome::fieldNames(size_t slot) const {
    std::vector<std::string> names;
    const ovaArray* a = result(slot);
    if (a == nullptr || !ovaIsStruct(a)) return names;
    for (int k = 0; k < ovaGetNumberOfFields(a); ++k) names.emplace_back(ovaGetFieldNameByNumber(a, k));
    return names;
}

}  // namespace testfront::testing
