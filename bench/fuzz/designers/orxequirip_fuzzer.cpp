// Calls orxequirip through the host with designs made from the fuzz bytes:
// filter types and lengths, bands, grids, weights, edge codes, bounds and
// ripple groups, then a few inputs spoilt.  Besides the host checks of every
// call, a design that completes must give a status the module documents,
// and a status of 0 or above (converged, or still moving but checked alike)
// only with finite taps and ripples.
#include <cmath>

#include "designer_inputs.h"

using namespace designer_fuzz;

namespace {

const char* checkDesign(const CallOutcome& outcome) {
    const auto status = outcome.number(3);
    if (!status || *status != std::trunc(*status) || *status < -8) return "the status is not one the module gives";
    if (*status < 0) return nullptr;
    const auto [rows, taps] = outcome.shape(0);
    if (rows != 1 || taps == 0) return "the taps are not a row";
    if (!allFinite(outcome.numbers(0))) return "a status of 0 or above with taps that are not finite";
    if (!allFinite(outcome.numbers(1))) return "a status of 0 or above with ripples that are not finite";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    loadModule("orxequirip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider bytes(data, size);
    const int type = bytes.ConsumeIntegralInRange(1, 4);
    // Types 1 and 3 have odd lengths, 2 and 4 even ones.
    const int length = 2 * bytes.ConsumeIntegralInRange(1, 40) + (type % 2);
    const int density = bytes.ConsumeIntegralInRange(1, 16);
    const BandGrid grid = makeBandGrid(bytes, static_cast<std::size_t>(density * (length / 2 + 2)), false);
    const std::size_t bands = grid.edges.size() / 2;
    const int groups = bytes.ConsumeIntegralInRange(1, static_cast<int>(std::min<std::size_t>(bands, 3)));

    Row desired, weight, bandWeights, group, lower, upper, codes;
    const int bounds = bytes.ConsumeIntegralInRange(0, 3);  // 2: lower only, 3: both
    for (std::size_t b = 0; b < bands; ++b) {
        desired.push_back(bytes.ConsumeBool() ? static_cast<double>(bytes.ConsumeBool()) : numberIn(bytes, -1, 2));
        weight.push_back(bytes.ConsumeBool() ? 1.0 : numberIn(bytes, 0.1, 10));
        bandWeights.push_back(bytes.ConsumeBool() ? 1.0 : numberIn(bytes, 0.5, 2));
        group.push_back(static_cast<double>(b % static_cast<std::size_t>(groups) + 1));
        lower.push_back(bytes.ConsumeBool() ? -INFINITY : desired.back() - numberIn(bytes, 0, 0.5));
        upper.push_back(bytes.ConsumeBool() ? INFINITY : desired.back() + numberIn(bytes, 0, 0.5));
        for (int edge = 0; edge < 2; ++edge) {
            const int code = bytes.ConsumeIntegralInRange(0, 7);
            codes.push_back(code == 6 ? -1.0 : code == 7 ? 1.0 : 0.0);
        }
    }
    const Fields options = {
        {"dof", static_cast<double>(groups)},
        {"fast", static_cast<double>(bytes.ConsumeBool())},
        {"ftype", static_cast<double>(type)},
        {"check", static_cast<double>(bytes.ConsumeBool())},
        {"minOrder", static_cast<double>(bytes.ConsumeBool())},
        {"newFeatures", static_cast<double>(bytes.ConsumeBool())},
        {"minPhase", static_cast<double>(bytes.ConsumeBool())},
    };
    std::vector<Value> inputs = {
        static_cast<double>(length), grid.edges, grid.freq, perPoint(grid, desired), perPoint(grid, weight),
        bandWeights, codes, bounds >= 2 ? perPoint(grid, lower) : Row{}, bounds == 3 ? perPoint(grid, upper) : Row{},
        perPoint(grid, group), options,
    };
    spoil(bytes, inputs);
    callChecked("orxequirip", resultCount(bytes, 7), inputs, checkDesign);
    return 0;
}
