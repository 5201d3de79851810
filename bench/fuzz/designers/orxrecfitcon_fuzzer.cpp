// Calls orxrecfitcon through the host with designs made from the fuzz
// bytes, a few inputs spoilt.  Besides the host checks of every call, a
// design that completes must give an lpError the module documents and
// finite sections and gain; once an optimisation ran (lpError not 0), every
// zero lies inside the unit circle and every pole within maxRadius.
#include <limits>
#include <variant>

#include "iir_inputs.h"

using namespace designer_fuzz;

namespace {

// maxRadius as the module reads it: the first number of input 7.
double maxRadiusOf(const std::vector<Value>& inputs) {
    if (const auto* number = std::get_if<double>(&inputs[6])) return *number;
    if (const auto* row = std::get_if<Row>(&inputs[6]); row != nullptr && !row->empty()) return row->front();
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    loadModule("orxrecfitcon");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider bytes(data, size);
    const std::vector<Value> inputs = iirInputs(bytes, true);
    callChecked("orxrecfitcon", resultCount(bytes, 4), inputs, [&inputs](const CallOutcome& outcome) {
        // Without an optimisation the starting sections come back as given.
        const bool optimised = outcome.number(3).value_or(-1) != 0;
        const double unbounded = std::numeric_limits<double>::infinity();
        return checkIirDesign(outcome, optimised ? 0.9999999 : unbounded, optimised ? maxRadiusOf(inputs) : unbounded);
    });
    return 0;
}
