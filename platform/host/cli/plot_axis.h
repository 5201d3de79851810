// One axis of a plot: its range, where its ticks go and how they read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvana::script {

struct PlotAxis {
    double lo = 0, hi = 1;  // lo < hi, both finite
    std::vector<double> ticks;
    std::vector<std::string> labels;  // one per tick
};

// The axis over `values` (non-finite ones ignored; at least one finite).
// Without `limits` the range widens to whole tick steps, so that ticks sit
// on both ends; with them it is exactly [limits[0], limits[1]].  `ticks`,
// when given, are used as they are (those within the range).
PlotAxis plotAxis(const std::vector<double>& values, const std::optional<std::vector<double>>& limits,
                  const std::optional<std::vector<double>>& ticks);

// Tick labels as plain numbers ("10000", "0.25", "-0.823") with as few
// decimals as keep each close to its tick and neighbours apart; exponent
// form only for magnitudes from 1e15 or spacings below 1e-6.
std::vector<std::string> tickLabels(const std::vector<double>& ticks);

}  // namespace orvana::script
