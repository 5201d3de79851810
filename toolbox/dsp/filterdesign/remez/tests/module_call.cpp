/*
 * Turns plain test values into host arrays, calls orxequirip through the host and copies whatever
 * comes back into ordinary vectors. A test builds a ModuleInputs from a design grid, alters a
 * field or two, and passes it to callEquirip, which owns every host array involved and releases
 * them all before returning.
 */
#include "module_call.h"

namespace remez::testing {

ModuleInputs ModuleInputs::from(const DesignArrays& a, int taps, int type) {
    // Only ftype is set among the options; the others keep the defaults of the struct.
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
    in.options["ftype"] = type;
    return in;
}

namespace {

ovaArray* column(const std::vector<double>& values) {
    // An empty vector becomes a 0-by-0 matrix, not 0-by-1.
    ovaArray* a = ovaCreateDoubleMatrix(values.size(), values.empty() ? 0 : 1, ovaREAL);
    double* p = ovaGetPr(a);
    for (std::size_t k = 0; k < values.size(); ++k) p[k] = values[k];
    return a;
}

}  // namespace

ModuleResult callEquirip(const ModuleInputs& in, int nrhs, int nlhs) {
    // The order is positional and must match the module's argument list, with the options
    // structure last. All eleven are built even when nrhs is 10; the call then just counts fewer.
    std::vector<ovaArray*> prhs = {column(in.filterLength), column(in.bandEdges), column(in.gridFreq),
                                   column(in.gridDesired),  column(in.gridWeight), column(in.bandWeights),
                                   column(in.edgeCodes),    column(in.gridLower), column(in.gridUpper),
                                   column(in.gridGroup)};
    const size_t dims[2] = {1, 1};
    ovaArray* options = ovaCreateStructArray(2, dims, 0, nullptr);
    for (const auto& [name, value] : in.options) ovaSetField(options, 0, name.c_str(), ovaCreateDoubleScalar(value));
    prhs.push_back(options);
    while (static_cast<int>(prhs.size()) < nrhs) prhs.push_back(ovaCreateDoubleScalar(0));

    // At least one slot, so data() is usable when nlhs is 0. Slots start null so that results left
    // unset by a failed call can be told apart below.
    std::vector<ovaArray*> plhs(std::max(nlhs, 1), nullptr);
    ModuleResult result;
    result.rc = orvana_call("orxequirip", nlhs, plhs.data(), nrhs, prhs.data());
    if (result.rc != 0) {
        result.errorId = orvana_last_error_id();
        result.errorText = orvana_last_error_message();
    }
    for (ovaArray* a : plhs) {
        if (a == nullptr) {
            result.outputs.emplace_back();
            result.shapes.emplace_back(0, 0);
            continue;
        }
        const double* p = ovaGetPr(a);
        result.outputs.emplace_back(p, p + ovaGetNumberOfElements(a));
        result.shapes.emplace_back(ovaGetM(a), ovaGetN(a));
        ovaDestroyArray(a);
    }
    for (ovaArray* a : prhs) ovaDestroyArray(a);
    return result;
}

}  // namespace remez::testing
