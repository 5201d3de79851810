/*
 * Builds an SVG document as one growing string. svgPlot writes the header and a white background,
 * then gives each panel to a PanelWriter that appends its elements to that string. The writer
 * first checks the data and fixes the axes and the plot rectangle, on which all later coordinates
 * depend, and then draws from back to front, since SVG paints later elements over earlier ones.
 * Names, titles and colours pass through escapeXml, and pixel numbers through num. The legend is
 * placed last, in the corner that covers the fewest data points.
 */
#include "svgplot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot_axis.h"
#include "value.h"

namespace orvana::script {

namespace {

constexpr double kWidth = 640, kPanelHeight = 400;
// Margins in pixels around the plot rectangle, which leaves 550 by 310 of a 640 by 400 panel for
// the data.
constexpr double kLeft = 70, kRight = 20, kTop = 40, kBottom = 50;
// Lines beyond the sixth start the palette again from the first colour.
constexpr const char* kLineColours[] = {"#1f5fbf", "#d1495b", "#2a9d5c", "#8e44ad", "#e67e22", "#34495e"};
constexpr const char* kRegionColour = "#f2c94c";
// Legend text is 11 px sans-serif: about this wide per character.
constexpr double kLegendCharWidth = 6.2;

// Quotes are replaced too, so the result fits both element text and attribute values.
std::string escapeXml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: {
                // Control characters are not allowed in XML 1.0 text; codes from
                // 128 (a script's text is one code per character, 0 to 255) are
                // written as references, since raw bytes are no UTF-8.
                const unsigned char code = static_cast<unsigned char>(c);
                // Code 0xE9 becomes "&#233;". Below 0x20 the tab alone is kept, so a line break in
                // a title disappears.
                if (code >= 0x80)
                    out += "&#" + std::to_string(code) + ";";
                else if (code >= 0x20 || c == '\t')
                    out.push_back(c);
            }
        }
    }
    return out;
}

// Pixel coordinates; far outside points are pulled in so that the numbers
// stay short (the clip path hides them anyway).
std::string num(double x) {
    char buf[64];
    // The clamp also bounds the length: "-100000.00" is the longest finite result.
    std::snprintf(buf, sizeof buf, "%.2f", std::clamp(x, -1e5, 1e5));
    return buf;
}

// A legend row; region chooses a filled box as the sample instead of a short line.
struct LegendEntry {
    std::string name, colour;
    bool region;
};

// Draws one panel whose top edge is at `top`.
class PanelWriter {
public:
    // Keeps references to the panel and the output string, so both must outlive the writer. The
    // index makes the clip path id unique, as ids are shared by the whole document.
    PanelWriter(const PlotPanel& panel, double top, size_t index, std::string& svg)
        : p_(panel), top_(top), id_("panel" + std::to_string(index)), s_(svg) {}

    // axes() must come first because it sets the ranges and the rectangle used by the rest. The
    // remaining order is the stacking: regions lie under the grid, lines above both, and the
    // legend on top.
    void write() {
        axes();
        s_ += "<text x=\"" + num(kWidth / 2) + "\" y=\"" + num(top_ + 24) +
              "\" text-anchor=\"middle\" font-size=\"16\">" + escapeXml(p_.title) + "</text>\n";
        s_ += "<clipPath id=\"" + id_ + "\"><rect x=\"" + num(left_) + "\" y=\"" + num(plotTop_) + "\" width=\"" +
              num(width_) + "\" height=\"" + num(height_) + "\"/></clipPath>\n";
        regions();
        grid();
        frameAndTicks();
        lines();
        legend();
    }

private:
    // Linear map from the axis range to pixels: with a range of 0 to 10, the value 5 lands at 70 +
    // 0.5 * 550 = 345. Halving each term keeps the differences finite for a range near the limits
    // of double.
    double px(double v) const { return left_ + (v * 0.5 - x_.lo * 0.5) / (x_.hi * 0.5 - x_.lo * 0.5) * width_; }
    // Pixel y grows downwards, so the upper end of the range maps to the top edge.
    double py(double v) const { return plotTop_ + (y_.hi * 0.5 - v * 0.5) / (y_.hi * 0.5 - y_.lo * 0.5) * height_; }
    // A region edge on the panel; infinite ones reach its border.
    double edgeX(double v) const { return std::clamp(px(std::clamp(v, x_.lo, x_.hi)), left_, left_ + width_); }
    // The inner clamp turns infinity into an end of the range before the arithmetic; the outer one
    // removes rounding beyond the border.
    double edgeY(double v) const { return std::clamp(py(std::clamp(v, y_.lo, y_.hi)), plotTop_, plotTop_ + height_); }
    // The palette position is the line's own index, so giving one line a colour does not shift the
    // colours of the others.
    std::string lineColour(size_t k) const {
        return p_.lines[k].colour.empty() ? kLineColours[k % std::size(kLineColours)] : p_.lines[k].colour;
    }
    static std::string regionColour(const PlotRegion& r) { return r.colour.empty() ? kRegionColour : r.colour; }

    void axes() {
        // The checks run before plotAxis, which needs at least one finite value in each direction.
        if (p_.lines.empty()) fail("svgplot needs at least one line");
        std::vector<double> xs, ys;
        for (const PlotLine& l : p_.lines) {
            if (l.x.size() != l.y.size())
                fail("svgplot needs x and y of the same length (" + std::to_string(l.x.size()) + " and " +
                     std::to_string(l.y.size()) + ")");
            // A point counts only if both coordinates are finite, as it is not drawn otherwise and
            // must not stretch an axis.
            for (size_t i = 0; i < l.x.size(); ++i)
                if (std::isfinite(l.x[i]) && std::isfinite(l.y[i])) {
                    xs.push_back(l.x[i]);
                    ys.push_back(l.y[i]);
                }
        }
        if (xs.empty()) fail("svgplot needs at least one point where x and y are finite");
        // Finite region edges widen the axes so that a drawn limit (a pass or stop band) shows.
        for (const PlotRegion& r : p_.regions) {
            // Edges are tested one by one, so a band without a bound in y still widens the x axis.
            for (double v : {r.x0, r.x1})
                if (std::isfinite(v)) xs.push_back(v);
            for (double v : {r.y0, r.y1})
                if (std::isfinite(v)) ys.push_back(v);
        }
        x_ = plotAxis(xs, p_.xlim, p_.xticks);
        y_ = plotAxis(ys, p_.ylim, p_.yticks);
        left_ = kLeft;
        width_ = kWidth - kLeft - kRight;
        // For the second panel, top_ is 400 and the plot rectangle runs from 440 to 750.
        plotTop_ = top_ + kTop;
        height_ = kPanelHeight - kTop - kBottom;
    }

    void regions() {
        if (p_.regions.empty()) return;
        s_ += "<g clip-path=\"url(#" + id_ + ")\" fill-opacity=\"0.35\" stroke-opacity=\"0.9\">\n";
        for (const PlotRegion& r : p_.regions) {
            // Corners may be given in either order; sorting them keeps width and height from going
            // negative. The larger y value becomes the top edge.
            const double left = edgeX(std::min(r.x0, r.x1)), right = edgeX(std::max(r.x0, r.x1));
            const double top = edgeY(std::max(r.y0, r.y1)), bottom = edgeY(std::min(r.y0, r.y1));
            const std::string colour = escapeXml(regionColour(r));
            s_ += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(right - left) + "\" height=\"" +
                  num(bottom - top) + "\" fill=\"" + colour + "\" stroke=\"" + colour + "\"/>\n";
        }
        s_ += "</g>\n";
    }

    void grid() {
        if (!p_.grid) return;
        s_ += "<g stroke=\"#ddd\">\n";
        // Ticks lie within the axis range, so grid lines need no clipping.
        for (double t : x_.ticks)
            s_ += "<line x1=\"" + num(px(t)) + "\" y1=\"" + num(plotTop_) + "\" x2=\"" + num(px(t)) + "\" y2=\"" +
                  num(plotTop_ + height_) + "\"/>\n";
        for (double t : y_.ticks)
            s_ += "<line x1=\"" + num(left_) + "\" y1=\"" + num(py(t)) + "\" x2=\"" + num(left_ + width_) + "\" y2=\"" +
                  num(py(t)) + "\"/>\n";
        s_ += "</g>\n";
    }

    void frameAndTicks() {
        const double bottom = plotTop_ + height_;
        s_ += "<g stroke=\"black\">\n";
        s_ += "<line x1=\"" + num(left_) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(left_ + width_) + "\" y2=\"" +
              num(bottom) + "\"/>\n";
        s_ += "<line x1=\"" + num(left_) + "\" y1=\"" + num(plotTop_) + "\" x2=\"" + num(left_) + "\" y2=\"" +
              num(bottom) + "\"/>\n";
        // Tick marks point 4 pixels outwards, away from the data.
        for (double t : x_.ticks)
            s_ += "<line x1=\"" + num(px(t)) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(px(t)) + "\" y2=\"" +
                  num(bottom + 4) + "\"/>\n";
        for (double t : y_.ticks)
            s_ += "<line x1=\"" + num(left_ - 4) + "\" y1=\"" + num(py(t)) + "\" x2=\"" + num(left_) + "\" y2=\"" +
                  num(py(t)) + "\"/>\n";
        s_ += "</g>\n<g text-anchor=\"middle\">\n";
        // Labels pair with ticks by index. They are numbers written by tickLabels and so need no
        // escaping.
        for (size_t i = 0; i < x_.ticks.size(); ++i)
            s_ +=
                "<text x=\"" + num(px(x_.ticks[i])) + "\" y=\"" + num(bottom + 18) + "\">" + x_.labels[i] + "</text>\n";
        s_ += "</g>\n<g text-anchor=\"end\">\n";
        // The text ends 6 pixels left of the axis, clear of the tick mark, and its baseline sits 4
        // pixels lower so that the digits centre on the tick.
        for (size_t i = 0; i < y_.ticks.size(); ++i)
            s_ += "<text x=\"" + num(left_ - 6) + "\" y=\"" + num(py(y_.ticks[i]) + 4) + "\">" + y_.labels[i] +
                  "</text>\n";
        s_ += "</g>\n";
        if (!p_.xlabel.empty())
            s_ += "<text x=\"" + num(left_ + width_ / 2) + "\" y=\"" + num(top_ + kPanelHeight - 8) +
                  "\" text-anchor=\"middle\">" + escapeXml(p_.xlabel) + "</text>\n";
        // The text is moved to its place first and then turned, so it rotates about its own
        // middle.
        if (!p_.ylabel.empty())
            s_ += "<text transform=\"translate(16," + num(plotTop_ + height_ / 2) +
                  ") rotate(-90)\" text-anchor=\"middle\">" + escapeXml(p_.ylabel) + "</text>\n";
    }

    void lines() {
        s_ += "<g clip-path=\"url(#" + id_ + ")\" fill=\"none\" stroke-width=\"1.5\">\n";
        for (size_t k = 0; k < p_.lines.size(); ++k) {
            const PlotLine& l = p_.lines[k];
            s_ += "<path stroke=\"" + escapeXml(lineColour(k)) + "\" d=\"";
            // While pen is false the next drawn point begins a new stroke with M. Points 1, NaN,
            // 3, 4 give M, M, L, which leaves a gap at the NaN.
            bool pen = false;
            for (size_t i = 0; i < l.x.size(); ++i) {
                const double X = px(l.x[i]), Y = py(l.y[i]);
                // The pixel values are tested as well because a huge finite value divided by a
                // very narrow fixed range can overflow.
                if (!std::isfinite(l.x[i]) || !std::isfinite(l.y[i]) || !std::isfinite(X) || !std::isfinite(Y)) {
                    pen = false;  // a point that is not finite breaks the line
                    continue;
                }
                s_ += (pen ? " L" : " M") + num(X) + "," + num(Y);
                pen = true;
            }
            s_ += "\"/>\n";
        }
        s_ += "</g>\n";
    }

    // Points of the lines inside a box: the legend goes where it hides fewest.
    size_t pointsWithin(double x0, double y0, double x1, double y1) const {
        // Counts data points, not the segments between them. Comparisons with NaN are false, so
        // broken points add nothing.
        size_t count = 0;
        for (const PlotLine& l : p_.lines)
            for (size_t i = 0; i < l.x.size(); ++i) {
                const double X = px(l.x[i]), Y = py(l.y[i]);
                count += X >= x0 && X <= x1 && Y >= y0 && Y <= y1;
            }
        return count;
    }

    void legend() {
        std::vector<LegendEntry> entries;
        // Lines come before regions in the legend, and those without a name are left out; with no
        // names there is no legend.
        for (size_t k = 0; k < p_.lines.size(); ++k)
            if (!p_.lines[k].name.empty()) entries.push_back({p_.lines[k].name, lineColour(k), false});
        for (const PlotRegion& r : p_.regions)
            if (!r.name.empty()) entries.push_back({r.name, regionColour(r), true});
        if (entries.empty()) return;
        size_t longest = 0;
        for (const LegendEntry& e : entries)
            longest = std::max(longest, e.name.size());
        // 40 pixels cover the sample and margins: "response" has 8 characters and needs 40 + 49.6.
        // The cap keeps the box inside the plot rectangle with 8 pixels on both sides.
        const double w = std::min(width_ - 16, 40 + kLegendCharWidth * static_cast<double>(longest));
        const double h = 16.0 * static_cast<double>(entries.size()) + 6;
        double lx = left_ + width_ - w - 8, ly = plotTop_ + 8;
        // Starting at the largest count lets the first corner win at once. A later corner must
        // hide strictly fewer points, so ties go in the order top right, top left, bottom right,
        // bottom left.
        size_t fewest = SIZE_MAX;
        for (const auto& [cx, cy] :
             {std::pair{left_ + width_ - w - 8, plotTop_ + 8}, std::pair{left_ + 8, plotTop_ + 8},
              std::pair{left_ + width_ - w - 8, plotTop_ + height_ - h - 8},
              std::pair{left_ + 8, plotTop_ + height_ - h - 8}}) {
            const size_t hidden = pointsWithin(cx, cy, cx + w, cy + h);
            if (hidden < fewest) {
                fewest = hidden;
                lx = cx;
                ly = cy;
            }
        }
        s_ += "<g font-size=\"11\">\n<rect x=\"" + num(lx) + "\" y=\"" + num(ly) + "\" width=\"" + num(w) +
              "\" height=\"" + num(h) + "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#999\"/>\n";
        for (size_t k = 0; k < entries.size(); ++k) {
            // Rows are 16 pixels apart, with the first baseline 14 below the box top; this goes
            // with the box height of 16 per row plus 6.
            const double y = ly + 14 + 16.0 * static_cast<double>(k);
            const std::string colour = escapeXml(entries[k].colour);
            if (entries[k].region)
                s_ += "<rect x=\"" + num(lx + 6) + "\" y=\"" + num(y - 9) + "\" width=\"20\" height=\"10\" fill=\"" +
                      colour + "\" fill-opacity=\"0.35\" stroke=\"" + colour + "\"/>\n";
            else
                s_ += "<line x1=\"" + num(lx + 6) + "\" y1=\"" + num(y - 4) + "\" x2=\"" + num(lx + 26) + "\" y2=\"" +
                      num(y - 4) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"/>\n";
            s_ += "<text x=\"" + num(lx + 32) + "\" y=\"" + num(y) + "\">" + escapeXml(entries[k].name) + "</text>\n";
        }
        s_ += "</g>\n";
    }

    const PlotPanel& p_;
    double top_;
    std::string id_;
    std::string& s_;
    PlotAxis x_, y_;
    // Plot rectangle in pixels, zero until axes() has run.
    double left_ = 0, width_ = 0, plotTop_ = 0, height_ = 0;
};

}  // namespace

std::string svgPlot(const std::vector<PlotPanel>& panels) {
    if (panels.empty()) fail("svgplot needs at least one panel");
    const double height = kPanelHeight * static_cast<double>(panels.size());
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" + num(height) +
         "\" viewBox=\"0 0 " + num(kWidth) + " " + num(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The panel number gives both the vertical offset and the clip path id.
    for (size_t k = 0; k < panels.size(); ++k)
        PanelWriter(panels[k], kPanelHeight * static_cast<double>(k), k, s).write();
    s += "</svg>\n";
    return s;
}

std::string svgPlot(const PlotPanel& panel) {
    return svgPlot(std::vector<PlotPanel>{panel});
}

std::string svgLinePlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& title) {
    PlotPanel p;
    // The empty name keeps the line out of the legend, and the empty colour gives it the first of
    // the palette.
    p.lines.push_back({x, y, "", ""});
    p.title = title;
    return svgPlot(p);
}

}  // namespace orvana::script
