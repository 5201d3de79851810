// A self-contained SVG line plot: axes, ticks with labels, grid, lines with
// a legend, axis labels, a title, and shaded regions under the lines.
#pragma once

#include <string>
#include <vector>

namespace orvana::script {

struct PlotLine {
    std::vector<double> x, y;  // same length
    std::string name;          // legend entry, "" for none
};

// A shaded rectangle, e.g. the pass band limits of a filter.  Infinite
// edges reach the border of the plot.
struct PlotRegion {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct Plot {
    std::vector<PlotLine> lines;
    std::vector<PlotRegion> regions;
    std::string title, xlabel, ylabel;
    bool grid = true;
};

// The SVG text of a plot.  Points where x or y is not finite break their
// line; at least one point must be finite.
std::string svgPlot(const Plot& plot);

// The SVG text for y against x (same length, at least one finite point).
// Points where x or y is not finite break the line.
std::string svgLinePlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& title);

}  // namespace orvana::script
