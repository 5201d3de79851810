// Optimisation samples: each band gets its allotted number of frequencies,
// placed more densely where the desired response bends, and the desired
// magnitude and weight interpolated at each.
#include <algorithm>
#include <cmath>

#include "iirp/lpnorm_design.h"

namespace iirp {

InitStatus DesignContext::placeSamples() {
    const auto F = spec_.gridFreq;
    const auto edges = spec_.bandEdges;
    const int capacity = sampleCapacity();

    int maxCount = 0;
    for (int b = 0; b < nB_; ++b) {
        if (bands_[b].sampleCount < 1) return InitStatus::emptyBand;
        maxCount = std::max(maxCount, bands_[b].sampleCount);
    }
    WorkArray<double> fine(memory_, static_cast<std::size_t>(maxCount) * 10);

    int s = 0;
    int rangeStart = 0;
    int cursor = 0;
    for (int b = 0; b < nB_; ++b) {
        const int m = bands_[b].sampleCount;
        const double lo = edges[2 * b];
        const double hi = edges[2 * b + 1];
        const int fineCount = 10 * m;
        const double step = (hi - lo) / (fineCount - 1);
        while (cursor < nG_ && F[cursor] < hi) ++cursor;
        const int rangeEnd = std::min(cursor, nG_ - 1);

        double sum = 0.0;
        for (int t = 0; t < fineCount; ++t) {
            const double f = lo + t * step;
            double d = 1e-8;
            for (int i = rangeStart; i <= rangeEnd; ++i)
                d += std::fabs(curvature_[i] / (std::fabs(f - F[i]) + 100.0 * step));
            fine[t] = d;
            sum += d;
        }
        rangeStart = cursor + 1;

        // The band's sample count is a hard cap: rounding in the running sum
        // must never place more samples than the arrays were sized for.
        const int bandEnd = std::min(s + m, capacity);
        if (s < bandEnd) omega_[s++] = pi_ * lo;
        if (m > 1) {
            const double avg = sum / (m - 1);
            double running = 0.0;
            double threshold = avg;
            for (int t = 0; t < fineCount && s < bandEnd; ++t) {
                running += fine[t];
                if (running >= threshold - 0.001 * avg) {
                    omega_[s++] = pi_ * (lo + t * step);
                    threshold += avg;
                }
            }
        }
    }
    sampleCount_ = s;
    return InitStatus::ok;
}

void DesignContext::interpolateSamples() {
    const auto F = spec_.gridFreq;
    const auto A = spec_.gridDesired;
    const auto W = spec_.gridWeight;
    int j = 0;
    for (int s = 0; s < sampleCount_; ++s) {
        const double w = omega_[s];
        while (w > pi_ * F[j + 1] && j + 2 < nG_) ++j;
        const double left = pi_ * F[j];
        const double fraction = (w - left) / (pi_ * F[j + 1] - left);
        desired_[s] = A[j] + (A[j + 1] - A[j]) * fraction;
        weight_[s] = W[j] + (W[j + 1] - W[j]) * fraction;
        cos1_[s] = std::cos(w);
        cos2_[s] = std::cos(2.0 * w);
    }
}

}  // namespace iirp
