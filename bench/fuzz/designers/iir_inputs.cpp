#include "iir_inputs.h"

#include <algorithm>
#include <cmath>

namespace designer_fuzz {

namespace {

// Starting sections: pairs (c1, c2) and a lone c1 for an odd order.
Row sections(FuzzedDataProvider& bytes, int order) {
    Row row;
    for (int k = 0; k < order; ++k) row.push_back(numberIn(bytes, k % 2 == 0 ? -2 : 0, k % 2 == 0 ? 2 : 1));
    return row;
}

// Whether every root of the sections [c1 c2 c1 c2 ... (c1)], each the
// polynomial z^2 + c1 z + c2 (or z + c1), lies within `radius`: for a pair
// |c2| <= R^2 and |c1| <= R + c2 / R (the pair's stability triangle scaled
// to R), which unlike the roots themselves stays well conditioned at a
// double root.  The slack covers the rounding of the sections.
bool rootsWithin(const std::vector<double>& c, double radius) {
    if (std::isinf(radius)) return true;
    constexpr double kSlack = 1e-9;
    for (std::size_t i = 0; i < c.size(); i += 2) {
        if (i + 1 == c.size()) {
            if (std::fabs(c[i]) > radius * (1 + kSlack)) return false;
            continue;
        }
        const double c1 = c[i], c2 = c[i + 1];
        if (std::fabs(c2) > radius * radius * (1 + kSlack)) return false;
        if (std::fabs(c1) > radius + c2 / radius + kSlack * (radius + std::fabs(c2) / radius)) return false;
    }
    return true;
}

}  // namespace

std::vector<Value> iirInputs(FuzzedDataProvider& bytes, bool withMaxRadius) {
    const int numOrder = bytes.ConsumeIntegralInRange(0, 8);
    const int denOrder = bytes.ConsumeIntegralInRange(0, 8);
    const std::size_t points = static_cast<std::size_t>(numOrder + denOrder + 1) * bytes.ConsumeIntegralInRange(1u, 12u);
    const BandGrid grid = makeBandGrid(bytes, std::max<std::size_t>(points, 2), true);
    const std::size_t bands = grid.edges.size() / 2;

    Row desired, weight;
    for (std::size_t b = 0; b < bands; ++b) {
        desired.push_back(bytes.ConsumeBool() ? static_cast<double>(bytes.ConsumeBool()) : numberIn(bytes, 0, 2));
        weight.push_back(bytes.ConsumeBool() ? 1.0 : numberIn(bytes, 0.1, 10));
    }
    const int p0 = bytes.ConsumeIntegralInRange(1, 8);
    const int p1 = bytes.ConsumeIntegralInRange(0, 256);
    std::vector<Value> inputs = {
        static_cast<double>(numOrder), static_cast<double>(denOrder), grid.edges, grid.freq,
        perPoint(grid, desired), perPoint(grid, weight),
        Row{static_cast<double>(p0), static_cast<double>(p1)},
        static_cast<double>(bytes.ConsumeIntegralInRange(0, 24)),
        bytes.ConsumeBool() ? 1.0 : numberIn(bytes, -2, 2),
    };
    if (bytes.ConsumeBool()) {
        inputs.push_back(Row{});
        inputs.push_back(Row{});
    } else {
        inputs.push_back(sections(bytes, numOrder));
        inputs.push_back(sections(bytes, denOrder));
    }
    if (withMaxRadius) inputs.insert(inputs.begin() + 6, bytes.ConsumeBool() ? 1.0 : numberIn(bytes, 0.1, 1.2));
    spoil(bytes, inputs);
    return inputs;
}

const char* checkIirDesign(const CallOutcome& outcome, double zeroRadius, double poleRadius) {
    const auto lpError = outcome.number(3);
    if (!lpError || !(*lpError == -1 || *lpError >= 0) || !std::isfinite(*lpError))
        return "lpError is not one the modules give";
    for (std::size_t slot = 0; slot < 3; ++slot)
        if (outcome.result(slot) == nullptr || !allFinite(outcome.numbers(slot)))
            return "a completed design with sections or a gain that are not finite";
    if (!rootsWithin(outcome.numbers(0), zeroRadius)) return "a zero lies beyond its bound";
    if (!rootsWithin(outcome.numbers(1), poleRadius)) return "a pole lies beyond its bound";
    return nullptr;
}

}  // namespace designer_fuzz
