// orxbuslink called as a script calls it, on a fresh transport and virtual
// DUT for every test (the module is unloaded too, so its verbose flag is off).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvana/host.h"
#include "quellink.h"
#include "quellink_testing.h"
#include "vdut/dut.h"

namespace orxbuslink_test {

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A row of numbers ({} is the empty matrix []).
using Row = std::vector<double>;
// A 1-by-1 structure of text fields; nullopt is an empty field ([]).
using TextFields = std::vector<std::pair<std::string, std::optional<std::string>>>;
using Value = std::variant<std::string, double, Row, TextFields>;

struct OwnedArray {
    void operator()(ovaArray* a) const { ovaDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<ovaArray, OwnedArray>;

inline ArrayPtr makeArray(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return ArrayPtr(ovaCreateString(text->c_str()));
    if (const auto* number = std::get_if<double>(&value)) return ArrayPtr(ovaCreateDoubleScalar(*number));
    if (const auto* row = std::get_if<Row>(&value)) {
        ArrayPtr a(ovaCreateDoubleMatrix(row->empty() ? 0 : 1, row->size(), ovaREAL));
        for (size_t k = 0; k < row->size(); ++k) ovaGetPr(a.get())[k] = (*row)[k];
        return a;
    }
    const size_t dims[2] = {1, 1};
    ArrayPtr structure(ovaCreateStructArray(2, dims, 0, nullptr));
    for (const auto& [name, text] : std::get<TextFields>(value))
        ovaSetField(structure.get(), 0, name.c_str(),
                    text ? ovaCreateString(text->c_str()) : ovaCreateDoubleMatrix(0, 0, ovaREAL));
    return structure;
}

struct Outcome {
    int rc = 0;
    std::string error;
    std::string console;
    std::vector<ArrayPtr> results;

    const ovaArray* result(size_t slot = 0) const { return slot < results.size() ? results[slot].get() : nullptr; }
    // Result 0 as numbers (column-major).
    std::vector<double> numbers() const {
        const ovaArray* a = result();
        if (a == nullptr || ovaGetNumberOfElements(a) == 0) return {};
        const double* pr = ovaGetPr(a);
        return std::vector<double>(pr, pr + ovaGetNumberOfElements(a));
    }
};

inline void appendText(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

inline Outcome buslink(int nlhs, const std::vector<Value>& arguments) {
    std::vector<ArrayPtr> owned;
    std::vector<ovaArray*> prhs;
    for (const Value& argument : arguments) {
        owned.push_back(makeArray(argument));
        prhs.push_back(owned.back().get());
    }
    std::vector<ovaArray*> plhs(nlhs > 0 ? nlhs : 1, nullptr);
    Outcome outcome;
    orvana_set_print_sink(appendText, &outcome.console);
    outcome.rc = orvana_call("orxbuslink", nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    orvana_set_print_sink(nullptr, nullptr);
    if (outcome.rc != 0) outcome.error = orvana_last_error_message();
    for (ovaArray* a : plhs) outcome.results.emplace_back(a);
    return outcome;
}

inline std::string text(const ovaArray* a) {
    char buffer[4096];
    if (a == nullptr || ovaGetString(a, buffer, sizeof buffer) != 0) return "(not text)";
    return buffer;
}

// Every test starts from a freshly loaded module, a closed transport and a
// power-on virtual DUT.
class Buslink : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    static void resetAll() {
        orvana_unload_all();
        quellink::testing::resetForTest();
        vdut::dut().resetForTest();
    }
};

}  // namespace orxbuslink_test
