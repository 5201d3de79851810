#include "svgplot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "value.h"

namespace orvana::script {

namespace {

constexpr double kWidth = 640, kHeight = 400;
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
        default:
            // Control characters are not allowed in XML 1.0 text.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
        }
    }
    return out;
}

std::string num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    return buf;
}

std::string label(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", std::fabs(x) < 1e-12 ? 0.0 : x);
    return buf;
}

// About five round tick values covering [lo, hi].
std::vector<double> ticks(double lo, double hi) {
    double span = hi - lo;
    double raw = span / 5;
    double mag = std::pow(10, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag) {
            step = m * mag;
            break;
        }
    std::vector<double> out;
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step) out.push_back(t);
    return out;
}

void range(const std::vector<double>& v, double& lo, double& hi) {
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    for (double d : v)
        if (std::isfinite(d)) {
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    if (lo == hi) {
        double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    }
}

}  // namespace

std::string svgLinePlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& title) {
    if (x.size() != y.size()) fail("svgplot needs x and y of the same length (" + std::to_string(x.size()) + " and " + std::to_string(y.size()) + ")");
    bool any = false;
    for (size_t i = 0; i < x.size(); ++i) any |= std::isfinite(x[i]) && std::isfinite(y[i]);
    if (!any) fail("svgplot needs at least one point where x and y are finite");
    double x0, x1, y0, y1;
    range(x, x0, x1);
    range(y, y0, y1);
    const double pw = kWidth - kLeft - kRight, ph = kHeight - kTop - kBottom;
    auto px = [&](double v) { return kLeft + (v - x0) / (x1 - x0) * pw; };
    auto py = [&](double v) { return kTop + (y1 - v) / (y1 - y0) * ph; };

    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) +
         "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    s += "<text x=\"" + num(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" + escapeXml(title) + "</text>\n";
    s += "<g stroke=\"#ddd\">\n";
    for (double t : ticks(x0, x1))
        s += "<line x1=\"" + num(px(t)) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(px(t)) + "\" y2=\"" + num(kTop + ph) + "\"/>\n";
    for (double t : ticks(y0, y1))
        s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(py(t)) + "\" x2=\"" + num(kLeft + pw) + "\" y2=\"" + num(py(t)) + "\"/>\n";
    s += "</g>\n<g stroke=\"black\">\n";
    s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop + ph) + "\" x2=\"" + num(kLeft + pw) + "\" y2=\"" + num(kTop + ph) + "\"/>\n";
    s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(kLeft) + "\" y2=\"" + num(kTop + ph) + "\"/>\n";
    s += "</g>\n<g text-anchor=\"middle\">\n";
    for (double t : ticks(x0, x1))
        s += "<text x=\"" + num(px(t)) + "\" y=\"" + num(kTop + ph + 18) + "\">" + label(t) + "</text>\n";
    s += "</g>\n<g text-anchor=\"end\">\n";
    for (double t : ticks(y0, y1))
        s += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(py(t) + 4) + "\">" + label(t) + "</text>\n";
    s += "</g>\n";
    s += "<path fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" d=\"";
    bool pen = false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            pen = false;
            continue;
        }
        s += (pen ? " L" : " M") + num(px(x[i])) + "," + num(py(y[i]));
        pen = true;
    }
    s += "\"/>\n</svg>\n";
    return s;
}

}  // namespace orvana::script
