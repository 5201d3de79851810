/*
 * Builds a complete SVG document as one string from a plot description with lines, shaded regions,
 * a title and axis labels. Finite data points and finite region edges first fix the axis ranges,
 * and from these come the mappings to pixels and the tick values that grid and tick labels share.
 * Elements are then appended in painting order, since SVG draws later ones over earlier ones:
 * background, regions, grid, axes, data lines, legend. Text supplied by the caller passes through
 * the escaping helper, and pixel coordinates through one number formatter. The code keeps no state
 * between calls.
 */
#include "svgplot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "value.h"

namespace orvana::script {

namespace {

constexpr double kWidth = 640, kHeight = 400;
// Margins around the plot area, in the same units as the canvas. They leave 640 - 70 - 20 = 550
// across and 400 - 40 - 50 = 310 down for the data.
constexpr double kLeft = 70, kRight = 20, kTop = 40, kBottom = 50;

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
            // Byte 0xE9 becomes "&#233;". A line feed passes neither test, so it is dropped and
            // the text stays on one line, while a tab is kept.
            if (code >= 0x80)
                out += "&#" + std::to_string(code) + ";";
            else if (code >= 0x20 || c == '\t')
                out.push_back(c);
        }
        }
    }
    return out;
}

// Two decimals are enough for pixel positions. The buffer suits values of canvas size; a double
// near 1e300 printed this way would be cut off.
std::string num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    return buf;
}

// Tick labels with as few significant digits as keep neighbours apart.
std::vector<std::string> labels(const std::vector<double>& ticks) {
    std::vector<std::string> out;
    // Ticks 1000.1 and 1000.2 both print as "1000" with 4 digits, so the loop goes on to 5. It can
    // stop at 17, which tells any two different doubles apart.
    for (int digits = 4; digits <= 17; ++digits) {
        out.clear();
        char spec[16], buf[64];
        std::snprintf(spec, sizeof spec, "%%.%dg", digits);
        for (double t : ticks) {
            std::snprintf(buf, sizeof buf, spec, t);
            out.emplace_back(buf);
        }
        bool distinct = true;
        // Comparing neighbours is enough because the ticks come in ascending order.
        for (size_t i = 1; i < out.size(); ++i) distinct &= out[i] != out[i - 1];
        if (distinct) break;
    }
    return out;
}

// About five round tick values covering [lo, hi], at least the two ends.
// Counting steps with an integer keeps the loop finite when a step is
// smaller than the spacing of doubles near lo.
std::vector<double> ticks(double lo, double hi) {
    double half = hi * 0.5 - lo * 0.5;  // halves: no overflow for spans near the largest double
    // Half the span over 2.5 is a fifth of the span. For 0 to 7 that is 1.4, which the loop below
    // rounds up to a step of 2, giving ticks 0, 2, 4 and 6.
    double raw = half / 2.5;
    std::vector<double> out;
    if (raw > 0 && std::isfinite(raw)) {
        double mag = std::pow(10, std::floor(std::log10(raw)));
        double step = mag;
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (raw <= m * mag) {
                step = m * mag;
                break;
            }
        // The small slack admits a multiple of step that division left just inside the wrong
        // integer. The loop still compares each tick with lo and hi, so none lands outside the
        // axis.
        double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
        // The limit of 20 also keeps the cast to int below within range.
        if (std::isfinite(first) && std::isfinite(last) && last - first >= 0 && last - first <= 20) {
            for (int k = 0; k <= static_cast<int>(last - first); ++k) {
                double t = (first + k) * step;
                if (std::fabs(t) < std::fabs(step) * 1e-9) t = 0;
                // When step is finer than the spacing of doubles, successive k can give the same
                // t; demanding a strict increase drops the repeats.
                if (std::isfinite(t) && t >= lo && t <= hi && (out.empty() || t > out.back())) out.push_back(t);
            }
        }
    }
    if (out.size() < 2) out = {lo, hi};
    return out;
}

// Expects at least one finite value in v; without one, lo stays at plus infinity and hi at minus
// infinity.
void range(const std::vector<double>& v, double& lo, double& hi) {
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    for (double d : v)
        if (std::isfinite(d)) {
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    if (lo == hi) {
        // Equal ends would make the pixel mapping divide by zero, so they are spread: 50 becomes
        // 45 to 55, and 0 becomes -1 to 1.
        double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo = std::max(lo - pad, -DBL_MAX);
        hi = std::min(hi + pad, DBL_MAX);
    }
}

}  // namespace

std::string svgPlot(const Plot& p) {
    if (p.lines.empty()) fail("svgplot needs at least one line");
    std::vector<double> xs, ys;
    for (const PlotLine& l : p.lines) {
        if (l.x.size() != l.y.size())
            fail("svgplot needs x and y of the same length (" + std::to_string(l.x.size()) + " and " + std::to_string(l.y.size()) + ")");
        // A point counts only when both coordinates are finite, so an x beside a missing y does
        // not stretch the axis.
        for (size_t i = 0; i < l.x.size(); ++i)
            if (std::isfinite(l.x[i]) && std::isfinite(l.y[i])) {
                xs.push_back(l.x[i]);
                ys.push_back(l.y[i]);
            }
    }
    // xs and ys grow in pairs up to here, so testing one covers both.
    if (xs.empty()) fail("svgplot needs at least one point where x and y are finite");
    // Finite region edges widen the axes so that a specification shows.
    for (const PlotRegion& r : p.regions) {
        for (double v : {r.x0, r.x1})
            if (std::isfinite(v)) xs.push_back(v);
        for (double v : {r.y0, r.y1})
            if (std::isfinite(v)) ys.push_back(v);
    }
    double x0, x1, y0, y1;
    range(xs, x0, x1);
    range(ys, y0, y1);
    const double pw = kWidth - kLeft - kRight, ph = kHeight - kTop - kBottom;
    // Halves again, so that spans near the largest double stay finite.
    auto px = [&](double v) { return kLeft + (v * 0.5 - x0 * 0.5) / (x1 * 0.5 - x0 * 0.5) * pw; };
    // SVG y grows downwards, so y1 maps to the top edge. On an axis from 0 to 10, the value 10
    // lands at 40 and 0 at 350.
    auto py = [&](double v) { return kTop + (y1 * 0.5 - v * 0.5) / (y1 * 0.5 - y0 * 0.5) * ph; };
    // An infinite region edge stops at the axis limit: from 2 to infinity on an axis of 0 to 10
    // spans pixels 180 to 620. NaN needs its own case because clamping does not remove it.
    auto clampX = [&](double v) { return std::clamp(std::isnan(v) ? kLeft : px(std::clamp(v, x0, x1)), kLeft, kLeft + pw); };
    auto clampY = [&](double v) { return std::clamp(std::isnan(v) ? kTop : py(std::clamp(v, y0, y1)), kTop, kTop + ph); };

    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) +
         "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    s += "<text x=\"" + num(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" + escapeXml(p.title) + "</text>\n";
    if (!p.regions.empty()) {
        s += "<g fill=\"#f2c94c\" fill-opacity=\"0.35\" stroke=\"#c9a227\">\n";
        for (const PlotRegion& r : p.regions) {
            // Corners may come in either order; sorting them keeps width and height from going
            // negative.
            double left = clampX(std::min(r.x0, r.x1)), right = clampX(std::max(r.x0, r.x1));
            double top = clampY(std::max(r.y0, r.y1)), bottom = clampY(std::min(r.y0, r.y1));
            s += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(right - left) + "\" height=\"" +
                 num(bottom - top) + "\"/>\n";
        }
        s += "</g>\n";
    }
    std::vector<double> xt = ticks(x0, x1), yt = ticks(y0, y1);
    if (p.grid) {
        s += "<g stroke=\"#ddd\">\n";
        for (double t : xt)
            s += "<line x1=\"" + num(px(t)) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(px(t)) + "\" y2=\"" + num(kTop + ph) + "\"/>\n";
        for (double t : yt)
            s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(py(t)) + "\" x2=\"" + num(kLeft + pw) + "\" y2=\"" + num(py(t)) + "\"/>\n";
        s += "</g>\n";
    }
    s += "<g stroke=\"black\">\n";
    s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop + ph) + "\" x2=\"" + num(kLeft + pw) + "\" y2=\"" + num(kTop + ph) + "\"/>\n";
    s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(kLeft) + "\" y2=\"" + num(kTop + ph) + "\"/>\n";
    s += "</g>\n<g text-anchor=\"middle\">\n";
    std::vector<std::string> xl = labels(xt), yl = labels(yt);
    for (size_t i = 0; i < xt.size(); ++i)
        s += "<text x=\"" + num(px(xt[i])) + "\" y=\"" + num(kTop + ph + 18) + "\">" + xl[i] + "</text>\n";
    s += "</g>\n<g text-anchor=\"end\">\n";
    for (size_t i = 0; i < yt.size(); ++i)
        s += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(py(yt[i]) + 4) + "\">" + yl[i] + "</text>\n";
    s += "</g>\n";
    if (!p.xlabel.empty())
        s += "<text x=\"" + num(kLeft + pw / 2) + "\" y=\"" + num(kHeight - 8) + "\" text-anchor=\"middle\">" + escapeXml(p.xlabel) +
             "</text>\n";
    // The translation comes first, so the rotation turns the text about its own anchor and it
    // reads upwards.
    if (!p.ylabel.empty())
        s += "<text transform=\"translate(16," + num(kTop + ph / 2) + ") rotate(-90)\" text-anchor=\"middle\">" + escapeXml(p.ylabel) +
             "</text>\n";
    static const char* const kColours[] = {"#1f5fbf", "#d1495b", "#2a9d5c", "#8e44ad", "#e67e22", "#34495e"};
    for (size_t k = 0; k < p.lines.size(); ++k) {
        const PlotLine& l = p.lines[k];
        s += std::string("<path fill=\"none\" stroke=\"") + kColours[k % 6] + "\" stroke-width=\"1.5\" d=\"";
        // False means the next drawable point starts a new subpath with M instead of joining with
        // L.
        bool pen = false;
        for (size_t i = 0; i < l.x.size(); ++i) {
            double X = px(l.x[i]), Y = py(l.y[i]);
            if (!std::isfinite(l.x[i]) || !std::isfinite(l.y[i]) || !std::isfinite(X) || !std::isfinite(Y)) {
                pen = false;  // a point that is not finite breaks the line
                continue;
            }
            s += (pen ? " L" : " M") + num(X) + "," + num(Y);
            pen = true;
        }
        s += "\"/>\n";
    }
    bool legend = false;
    // One named line brings up the legend, and then unnamed lines get a row too, so row k always
    // matches line k and its colour.
    for (const PlotLine& l : p.lines) legend |= !l.name.empty();
    if (legend) {
        // The box starts at 470 and is 142 wide, ending 8 short of the right edge of the plot
        // area.
        double lx = kLeft + pw - 150, ly = kTop + 8;
        s += "<g font-size=\"11\">\n<rect x=\"" + num(lx) + "\" y=\"" + num(ly) + "\" width=\"142\" height=\"" +
             num(16.0 * static_cast<double>(p.lines.size()) + 6) + "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#999\"/>\n";
        for (size_t k = 0; k < p.lines.size(); ++k) {
            // Text baselines fall at 62, 78, 94 and so on, in step with the 16 per line in the box
            // height.
            double y = ly + 14 + 16.0 * static_cast<double>(k);
            s += std::string("<line x1=\"") + num(lx + 6) + "\" y1=\"" + num(y - 4) + "\" x2=\"" + num(lx + 26) + "\" y2=\"" + num(y - 4) +
                 "\" stroke=\"" + kColours[k % 6] + "\" stroke-width=\"2\"/>\n";
            s += "<text x=\"" + num(lx + 32) + "\" y=\"" + num(y) + "\">" + escapeXml(p.lines[k].name) + "</text>\n";
        }
        s += "</g>\n";
    }
    s += "</svg>\n";
    return s;
}

// The single line has an empty name, so no legend is drawn; length and finiteness checks are left
// to svgPlot.
std::string svgLinePlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& title) {
    Plot p;
    p.lines.push_back({x, y, ""});
    p.title = title;
    return svgPlot(p);
}

}  // namespace orvana::script
