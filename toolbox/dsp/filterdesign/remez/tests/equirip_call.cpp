/*
 * Turns a design grid into the module's positional arguments, makes the call through the test kit
 * and gathers status, numbers and shapes into one plain result.
 */
#include "equirip_call.h"

#include "kit_testing/module_call.h"

namespace remez::testing {

ModuleInputs ModuleInputs::from(const DesignArrays& a, int taps, int type) {
    ModuleInputs in;
    in.filterLength = {double(taps)};
    in.bandEdges = a.edges;
    in.gridFreq = a.freq;
    in.gridDesired = a.desired;
    in.gridWeight = a.weight;
    in.bandWeights = a.bandWeights;
    in.edgeCodes = a.edgeCodes;
    in.gridLower = a.lower;
    in.gridUpper = a.upper;
    in.gridGroup = a.group;
    // Only the type is overridden; the other options keep their defaults until a test changes
    // them.
    in.options["ftype"] = type;
    return in;
}

ModuleResult callEquirip(const ModuleInputs& in, int nrhs, int nlhs) {
    kit::testing::Fields options;
    for (const auto& [name, value] : in.options) options[name] = value;
    std::vector<kit::testing::Value> arguments = {in.filterLength, in.bandEdges,   in.gridFreq,  in.gridDesired,
                                                  in.gridWeight,   in.bandWeights, in.edgeCodes, in.gridLower,
                                                  in.gridUpper,    in.gridGroup,   options};
    // With nrhs 9 the last two arguments are dropped; with 13 two zeros follow the options.
    arguments.resize(static_cast<std::size_t>(nrhs), 0.0);

    const kit::testing::CallOutcome call = kit::testing::callModule("orxequirip", nlhs, arguments);
    ModuleResult result{call.rc, call.errorId, call.error, {}, {}, call.console};
    // Both lists grow together, so one zero-based index serves both: outputs[3] is the fourth
    // result.
    for (std::size_t slot = 0; slot < call.results.size(); ++slot) {
        result.outputs.push_back(call.numbers(slot));
        result.shapes.push_back(call.shape(slot));
    }
    return result;
}

}  // namespace remez::testing
