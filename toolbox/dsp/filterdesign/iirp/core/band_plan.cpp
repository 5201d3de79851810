// Band analysis: which bands take zeros or poles, how many of each, and how
// many optimisation samples each band receives.
#include <algorithm>
#include <cmath>

#include "iirp/lpnorm_design.h"

namespace iirp {

namespace {
double pow4(double v) {
    const double sq = v * v;
    return sq * sq;
}
}  // namespace

InitStatus DesignContext::allocateRoots() {
    const auto F = spec_.gridFreq;
    const auto A = spec_.gridDesired;
    const auto edges = spec_.bandEdges;
    for (int b = 0; b < nB_; ++b) bands_[b] = IirBand{0.0, 0, 0, 0};

    // Bands whose mean desired magnitude is at least the overall mean take
    // poles only (no zeros); the others zeros only.
    if (nB_ != 1 && nb_ != 0 && na_ != 0) {
        int cursor = 0;
        double sumOfMeans = 0.0;
        for (int b = 0; b < nB_; ++b) {
            double sum = 0.0;
            int taken = 0;
            while (cursor < nG_ && F[cursor] <= edges[2 * b + 1]) {
                sum += A[cursor++];
                ++taken;
            }
            bands_[b].activity = taken > 0 ? sum / taken : 0.0;
            sumOfMeans += bands_[b].activity;
        }
        const double overall = sumOfMeans / nB_;
        for (int b = 0; b < nB_; ++b) {
            if (bands_[b].activity >= overall)
                bands_[b].zeroCount = -1;
            else
                bands_[b].poleCount = -1;
        }
    }

    // Curvature of the desired response at every grid point.
    curvature_[0] = 2.0 * (A[1] - A[0]) / (F[1] - F[0]);
    for (int i = 1; i < nG_ - 1; ++i)
        curvature_[i] = (A[i + 1] - A[i]) / (F[i + 1] - F[i]) - (A[i] - A[i - 1]) / (F[i] - F[i - 1]);
    curvature_[nG_ - 1] = 2.0 * (A[nG_ - 2] - A[nG_ - 1]) / (F[nG_ - 1] - F[nG_ - 2]);

    double amax = 0.0;
    for (int i = 0; i < nG_; ++i) amax = std::max(amax, A[i]);

    if (nb_ != 0) {
        allocateKind(true, nb_, amax);
        if (bands_[nB_ - 1].zeroCount < 0) return InitStatus::numeratorAllocation;
    }
    if (na_ != 0) {
        allocateKind(false, na_, amax);
        if (bands_[nB_ - 1].poleCount < 0) return InitStatus::denominatorAllocation;
    }
    return InitStatus::ok;
}

// Shares n roots of one kind among the bands in proportion to their activity:
// local grid spacing, weighted (when there are poles) towards low desired
// magnitude for zeros and high desired magnitude for poles.
void DesignContext::allocateKind(bool zeros, int n, double amax) {
    const auto F = spec_.gridFreq;
    const auto A = spec_.gridDesired;
    const auto edges = spec_.bandEdges;
    auto mark = [&](int b) -> std::int32_t& { return zeros ? bands_[b].zeroCount : bands_[b].poleCount; };

    for (int b = 0; b < nB_; ++b) bands_[b].activity = 0.0;
    double total = 0.0;
    int band = 0;
    for (int i = 0; i < nG_; ++i) {
        if (band < nB_ - 1 && F[i] > edges[2 * band + 1]) ++band;
        if (mark(band) == -1) continue;
        const int prev = i == 0 ? 1 : i - 1;
        const int next = i == nG_ - 1 ? nG_ - 2 : i + 1;
        double v = std::fabs(F[i] - F[next]) + std::fabs(F[i] - F[prev]);
        if (na_ != 0) v *= zeros ? pow4(amax - A[i]) : pow4(A[i]);
        bands_[band].activity += v;
        total += v;
    }

    int assigned = 0;
    for (int b = 0; b < nB_ - 1; ++b) {
        int count = 0;
        // A zero total (no active grid point carries weight) gives these bands nothing.
        if (mark(b) != -1 && total > 0.0) {
            const double t = n * bands_[b].activity / total;
            count = b == 0 ? static_cast<int>(std::trunc(t + 0.5))
                           : static_cast<int>(std::trunc((t + 1.0) * 0.5)) * 2;
        }
        mark(b) = count;
        assigned += count;
        bands_[b].sampleCount += (count + 1) * density_;
    }
    const int last = n - assigned;
    mark(nB_ - 1) = last;
    if (last >= 0) bands_[nB_ - 1].sampleCount += (last + 1) * density_;
}

}  // namespace iirp
