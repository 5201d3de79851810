// orxequirip's eleven inputs as plain values and its seven results as
// arrays of numbers, for calls through the host exactly as a script makes
// them (the module kit's test library makes the call).
#ifndef REMEZ_TESTS_EQUIRIP_CALL_H
#define REMEZ_TESTS_EQUIRIP_CALL_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "design_grid.h"

namespace remez::testing {

// The eleven inputs; options by field name (a field left out of the map is
// absent from the structure).
struct ModuleInputs {
    std::vector<double> filterLength, bandEdges, gridFreq, gridDesired, gridWeight, bandWeights, edgeCodes,
        gridLower, gridUpper, gridGroup;
    std::map<std::string, double> options{{"dof", 1},   {"fast", 0},        {"ftype", 1}, {"check", 0},
                                          {"minOrder", 0}, {"newFeatures", 0}, {"minPhase", 0}};
    static ModuleInputs from(const DesignArrays& a, int taps, int type);
};

struct ModuleResult {
    int rc = 0;
    std::string errorId, errorText;
    std::vector<std::vector<double>> outputs;  // values of each result
    std::vector<std::pair<std::size_t, std::size_t>> shapes;
    std::string console;  // printed text and warnings
};

// The first `nrhs` inputs (numbers 0 after the eleventh), `nlhs` results.
ModuleResult callEquirip(const ModuleInputs& in, int nrhs = 11, int nlhs = 7);

}  // namespace remez::testing

#endif
