// A self-contained SVG line plot: axes, ticks with labels, the line, a title.
#pragma once

#include <string>
#include <vector>

namespace orvana::script {

// The SVG text for y against x (same length, at least one finite point).
// Points where x or y is not finite break the line.
std::string svgLinePlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& title);

}  // namespace orvana::script
