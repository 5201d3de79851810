/*
 * Turns data or fixed limits into the range, ticks and labels of an axis. plotAxis takes the
 * limits as they are or finds the finite range of the data and widens it to multiples of a round
 * step, then collects ticks inside that range and has tickLabels write them. The step is worked
 * out again after widening, because the larger span may need a larger step. A step of 0 or an
 * empty tick list means that no round ticks fit, and the two ends of the range serve instead.
 */
#include "plot_axis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvana::script {

namespace {

// About six ticks: 1, 2 or 5 times a power of ten.  Halves keep spans near
// the largest double finite.
double tickStep(double lo, double hi) {
    // A sixth of the span, rounded up to a round number: 0 to 10 gives raw 1.67, magnitude 1 and
    // step 2.
    const double raw = (hi * 0.5 - lo * 0.5) / 3;
    // Written as a negation so that NaN is refused too; 0 tells callers that there is no usable
    // step.
    if (!(raw > 0) || !std::isfinite(raw)) return 0;
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * magnitude * (1 + 1e-9)) return m * magnitude;
    return 10 * magnitude;
}

// The multiples of `step` within [lo, hi].  Counting with an integer keeps
// the loop finite when a step is smaller than the spacing of doubles there.
std::vector<double> multiplesWithin(double lo, double hi, double step) {
    std::vector<double> out;
    if (!(step > 0)) return out;
    // The tolerance forgives rounding in the division: 0.3 / 0.1 is slightly below 3, and a bare
    // floor would lose the tick at 0.3.
    const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
    // The cap of 40 steps also keeps the cast to int below in range.
    if (!std::isfinite(first) || !std::isfinite(last) || last - first < 0 || last - first > 40) return out;
    for (int k = 0; k <= static_cast<int>(last - first); ++k) {
        double t = (first + k) * step;
        if (std::fabs(t) < step * 1e-9) t = 0;
        t = std::clamp(t, lo, hi);  // a rounded end stays on the axis
        // Multiples that round or clamp to the same double are entered once, so the ticks strictly
        // rise.
        if (std::isfinite(t) && (out.empty() || t > out.back())) out.push_back(t);
    }
    return out;
}

// Needs at least one finite value, else lo and hi stay infinite and reversed. A single distinct
// value is padded: 5 gives 4.5 to 5.5, and 0 gives -1 to 1.
void finiteRange(const std::vector<double>& values, double& lo, double& hi) {
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    for (double v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (lo == hi) {
        const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo = std::max(lo - pad, -DBL_MAX);
        hi = std::min(hi + pad, DBL_MAX);
    }
}

// "%.{decimals}f" without trailing zeros, and never "-0".
std::string fixed(double value, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Without a point the zeros belong to the number: "100" must stay, while "2.50" becomes "2.5"
    // and "3.00" becomes "3".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

// Comparing neighbours is enough for sorted ticks, where equal labels stand side by side.
bool distinct(const std::vector<std::string>& labels) {
    for (size_t i = 1; i < labels.size(); ++i)
        if (labels[i] == labels[i - 1]) return false;
    return true;
}

}  // namespace

std::vector<std::string> tickLabels(const std::vector<double>& ticks) {
    double largest = 0, spacing = HUGE_VAL;
    for (size_t i = 0; i < ticks.size(); ++i) {
        largest = std::max(largest, std::fabs(ticks[i]));
        if (i > 0) spacing = std::min(spacing, ticks[i] - ticks[i - 1]);
    }
    // A lone tick has no gap to measure, so its own size, at least 1, sets the precision.
    if (ticks.size() < 2) spacing = std::max(largest, 1.0);
    std::vector<std::string> out;
    if (largest < 1e15 && spacing >= 1e-6) {
        for (int decimals = 0; decimals <= 12; ++decimals) {
            out.clear();
            bool close = true;
            for (double t : ticks) {
                out.push_back(fixed(t, decimals));
                // For ticks 0, 0.25 and 0.5, one decimal is 0.05 off, more than a thousandth of
                // the gap, so two decimals are used.
                close &= std::fabs(std::strtod(out.back().c_str(), nullptr) - t) <= spacing * 1e-3;
            }
            if (close && distinct(out)) return out;
        }
    }
    // Also reached when 12 decimals were not enough; 17 digits tell any two different doubles
    // apart.
    for (int digits = 4; digits <= 17; ++digits) {
        out.clear();
        char buffer[64];
        for (double t : ticks) {
            std::snprintf(buffer, sizeof buffer, "%.*g", digits, t);
            out.emplace_back(buffer);
        }
        if (distinct(out)) break;
    }
    return out;
}

PlotAxis plotAxis(const std::vector<double>& values, const std::optional<std::vector<double>>& limits,
                  const std::optional<std::vector<double>>& ticks) {
    PlotAxis axis;
    if (limits) {
        axis.lo = (*limits)[0];
        axis.hi = (*limits)[1];
    } else {
        finiteRange(values, axis.lo, axis.hi);
        // Out to whole steps, unless that would leave the doubles.
        const double step = tickStep(axis.lo, axis.hi);
        if (step > 0) {
            // Data from 0.3 to 9.7 has step 2 and widens to 0 and 10. The tolerance stops an end
            // already on a multiple from moving a whole step.
            const double lo = std::floor(axis.lo / step + 1e-9) * step, hi = std::ceil(axis.hi / step - 1e-9) * step;
            if (std::isfinite(lo) && std::isfinite(hi) && lo < hi) {
                axis.lo = std::min(lo, axis.lo);
                axis.hi = std::max(hi, axis.hi);
            }
        }
    }
    if (ticks) {
        for (double t : *ticks)
            if (t >= axis.lo && t <= axis.hi) axis.ticks.push_back(t == 0 ? 0.0 : t);
    } else {
        axis.ticks = multiplesWithin(axis.lo, axis.hi, tickStep(axis.lo, axis.hi));
        // Too narrow or too wide for round ticks: the two ends.
        if (axis.ticks.size() < 2) axis.ticks = {axis.lo, axis.hi};
    }
    axis.labels = tickLabels(axis.ticks);
    return axis;
}

}  // namespace orvana::script
