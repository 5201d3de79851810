// A self-contained SVG plot of one or more panels stacked top to bottom;
// each panel has axes, ticks with labels, grid, lines in distinct colours,
// shaded regions under the lines, a legend, axis labels and a title.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvana::script {

struct PlotLine {
    std::vector<double> x, y;  // same length
    std::string name;          // legend entry, "" for none
    std::string colour;        // "#rrggbb" or "#rgb"; "" takes the next of the palette
};

// A shaded rectangle, e.g. the pass band limits of a filter.  Infinite
// edges reach the border of the panel.
struct PlotRegion {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::string colour;  // "" for the default
    std::string name;    // legend entry, "" for none
};

struct PlotPanel {
    std::vector<PlotLine> lines;
    std::vector<PlotRegion> regions;
    std::string title, xlabel, ylabel;
    bool grid = true;
    // Axis ranges [lo, hi] (lines are cut at them) and tick places; without
    // them the range covers the data and finite region edges, out to whole
    // tick steps.
    std::optional<std::vector<double>> xlim, ylim, xticks, yticks;
};

// The SVG text of the panels, the first on top.  In each panel, points
// where x or y is not finite break their line, and at least one point must
// be finite.
std::string svgPlot(const std::vector<PlotPanel>& panels);
std::string svgPlot(const PlotPanel& panel);

// The SVG text for y against x (same length, at least one finite point).
// Points where x or y is not finite break the line.
std::string svgLinePlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& title);

}  // namespace orvana::script
