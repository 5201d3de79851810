/*
 * Builds host arrays from plain test values, calls a module through orvana_call and gathers what
 * came back in a CallOutcome. makeArray picks the builder for each kind of value, and callModule
 * owns the argument arrays during the call and hands the result arrays to the outcome. The
 * CallOutcome readers then look at those results without changing them, and answer with nullopt or
 * something empty when a slot is absent or holds another kind of array. The print sink is shared
 * by the process, so calls must not overlap.
 */
#include "kit_testing/module_call.h"

#include <algorithm>

namespace kit::testing {

namespace {

ovaArray* makeRow(const Row& numbers) {
    // An empty row becomes 0 by 0, the shape of [], rather than 1 by 0.
    ovaArray* row = ovaCreateDoubleMatrix(numbers.empty() ? 0 : 1, numbers.size(), ovaREAL);
    if (double* values = ovaGetPr(row)) std::copy(numbers.begin(), numbers.end(), values);
    return row;
}

// Text goes before structures and structures before numbers; a default FieldValue has none of them
// and becomes the empty matrix.
ovaArray* makeField(const FieldValue& field) {
    if (field.text) return ovaCreateString(field.text->c_str());
    if (field.structures > 0) {
        const size_t dims[2] = {1, field.structures};
        return ovaCreateStructArray(2, dims, 0, nullptr);
    }
    return makeRow(field.numbers);
}

// Serves both field lists: Fields is a map and yields its names sorted, OrderedFields keeps the
// order written, which matters when a test checks field order. The array starts without fields and
// ovaSetField adds them; the field arrays then belong to the structure and are not freed here.
template <typename FieldList>
ArrayPtr makeStructure(const FieldList& fields) {
    const size_t dims[2] = {1, 1};
    ArrayPtr structure(ovaCreateStructArray(2, dims, 0, nullptr));
    for (const auto& [name, field] : fields) ovaSetField(structure.get(), 0, name.c_str(), makeField(field));
    return structure;
}

// The context is the outcome's console string, as passed to orvana_set_print_sink in callModule.
void appendToConsole(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

}  // namespace

ArrayPtr makeArray(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return ArrayPtr(ovaCreateString(text->c_str()));
    if (const auto* number = std::get_if<double>(&value)) return ArrayPtr(ovaCreateDoubleScalar(*number));
    if (const auto* row = std::get_if<Row>(&value)) return ArrayPtr(makeRow(*row));
    if (const auto* fields = std::get_if<Fields>(&value)) return makeStructure(*fields);
    return makeStructure(std::get<OrderedFields>(value));
}

std::optional<std::string> textOf(const ovaArray* a) {
    if (a == nullptr || !ovaIsChar(a)) return std::nullopt;
    std::vector<char> buffer(ovaGetNumberOfElements(a) + 1);
    if (ovaGetString(a, buffer.data(), buffer.size()) != 0) return std::nullopt;
    return std::string(buffer.data());
}

CallOutcome callModule(const char* module, int nlhs, const std::vector<Value>& arguments) {
    // Keeps the arguments alive until the call is over, while prhs holds the bare pointers that
    // orvana_call expects.
    std::vector<ArrayPtr> owned;
    std::vector<ovaArray*> prhs;
    for (const Value& argument : arguments) {
        owned.push_back(makeArray(argument));
        prhs.push_back(owned.back().get());
    }
    // There is one slot even when no result is requested, as Call::setResult relies on.
    std::vector<ovaArray*> plhs(nlhs > 0 ? nlhs : 1, nullptr);

    CallOutcome outcome;
    orvana_set_print_sink(appendToConsole, &outcome.console);
    outcome.rc = orvana_call(module, nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    // The sink points into the local outcome, so it is taken away before this function returns.
    orvana_set_print_sink(nullptr, nullptr);
    // The host's last error is read only after a failed call, so a successful one leaves both
    // texts empty and no older message shows up in it.
    if (outcome.rc != 0) {
        outcome.error = orvana_last_error_message();
        outcome.errorId = orvana_last_error_id();
    }
    outcome.liveBlocks = orvana_live_blocks();
    // From here the outcome owns the results and destroys them with itself; pointers obtained from
    // result() end with it.
    for (ovaArray* a : plhs) outcome.results.emplace_back(a);
    return outcome;
}

// Gives the first element only; text, structures and empty arrays give nullopt.
std::optional<double> CallOutcome::number(size_t slot) const {
    const ovaArray* a = result(slot);
    if (a == nullptr || !ovaIsNumeric(a) || ovaGetNumberOfElements(a) == 0) return std::nullopt;
    return ovaGetScalar(a);
}

std::vector<double> CallOutcome::numbers(size_t slot) const {
    const ovaArray* a = result(slot);
    // An absent result and one without real data both end as an empty list.
    const double* values = a != nullptr ? ovaGetPr(a) : nullptr;
    if (values == nullptr) return {};
    return std::vector<double>(values, values + ovaGetNumberOfElements(a));
}

std::pair<size_t, size_t> CallOutcome::shape(size_t slot) const {
    const ovaArray* a = result(slot);
    if (a == nullptr) return {0, 0};
    return {ovaGetM(a), ovaGetN(a)};
}

std::optional<std::string> CallOutcome::text(size_t slot) const { return textOf(result(slot)); }

// Reads the field from element 0 of the structure. A missing field and an empty one look the same
// to the caller.
std::optional<double> CallOutcome::field(size_t slot, const char* name) const {
    const ovaArray* a = result(slot);
    if (a == nullptr || !ovaIsStruct(a)) return std::nullopt;
    const ovaArray* value = ovaGetField(a, 0, name);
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

}  // namespace kit::testing
