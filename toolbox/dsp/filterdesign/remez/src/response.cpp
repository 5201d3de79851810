// Taps from the final amplitude polynomial, and the direction check of the
// response at the band edges.
#include <cmath>
#include <vector>

#include "remez/design.h"

namespace remez {

namespace {
const double kPi = 4.0 * std::atan(1.0);
}

// Samples P at L = 2K+1 equally spaced frequencies, takes the cosine
// coefficients a_n by the inverse DFT of the even sequence, then maps them
// to the taps of the filter type (Q(w) folded back in).
void Design::impulseResponse(double* taps) const {
    if (T_ < 1 || T_ > 4) throw DesignError("Signal:remez", "Impulse: unsupported filter type");
    const int K = N_ / 2;
    const int L = 2 * K + 1;
    const double step = 2 * kPi / L;
    std::vector<double> A(K + 1), a(K + 1);
    for (int k = 0; k <= K; ++k) A[k] = evaluateAtFrequency(k * step);
    // cos(n k step) has period L in n k: one table of L cosines serves all.
    std::vector<double> cosTable(L);
    for (int r = 0; r < L; ++r) cosTable[r] = std::cos(r * step);
    for (int n = 0; n <= K; ++n) {
        double acc = 0;
        int phase = 0;  // (n k) mod L
        for (int k = 1; k <= K; ++k) {
            phase += n;
            if (phase >= L) phase -= L;
            acc += cosTable[phase] * A[k];
        }
        a[n] = (2 * acc + A[0]) / L;
    }
    const int N = N_, M = M_;
    switch (T_) {
    case 1:
        for (int n = 0; n < M; ++n) taps[K + n] = a[n];
        for (int n = 0; n < M; ++n) taps[n] = taps[N - 1 - n];
        break;
    case 2:
        for (int n = 0; n < K; ++n) {
            const double v = 0.5 * (a[n + 1] + a[n]);
            taps[M + n] = v;
            taps[M - 1 - n] = v;
        }
        break;
    case 3:
        taps[K] = 0;
        for (int n = 0; n <= K - 2; ++n) taps[K + 1 + n] = 0.5 * (a[n] - a[n + 2]);
        taps[N - 1] = 0.5 * a[K - 1];
        for (int n = 0; n < K; ++n) taps[n] = -taps[N - 1 - n];
        break;
    case 4:
        for (int n = 0; n < K; ++n) {
            const double v = 0.5 * (a[n] - a[n + 1]);
            taps[M + n] = v;
            taps[M - 1 - n] = -v;
        }
        taps[0] = -0.5 * a[K - 1];
        taps[N - 1] = 0.5 * a[K - 1];
        break;
    }
}

// dP/dw at grid point i from the barycentric form of the final nodes.
double Design::slopeAt(int gridIndex) const {
    for (int k = 0; k < nodeCount_; ++k) {
        if (nodeIndex_[k] != gridIndex) continue;
        double sum = 0;
        for (int j = 0; j < nodeCount_; ++j)
            if (j != k) sum += (nodeP_[k] - nodeP_[j]) * nodeW_[j] / (nodeX_[k] - nodeX_[j]);
        return std::sin(nodeOmega_[k]) * sum / nodeW_[k];
    }
    const double w = omega_[gridIndex];
    const double x = std::cos(w);
    double S1 = 0, S2 = 0, T1 = 0, T2 = 0;
    for (int j = 0; j < nodeCount_; ++j) {
        const double u = 1 / (x - nodeX_[j]);
        S1 += nodeW_[j] * nodeP_[j] * u;
        S2 += nodeW_[j] * nodeP_[j] * u * u;
        T1 += nodeW_[j] * u;
        T2 += nodeW_[j] * u * u;
    }
    return (std::sin(w) * S2 * T1 - std::sin(w) * T2 * S1) / (T1 * T1);
}

void Design::edgeSlopeCheck(double* result) const {
    if (B_ < 2) return;
    for (int b = 0; b < B_; ++b) {
        const BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) continue;
        if (b > 0 && !(band.flags & kBandLowerCoded))
            result[2 * b] = slopeAt(band.first) * (band.Dstart - bands_[b - 1].Dend) >= 0 ? 1 : 0;
        if (b < B_ - 1 && !(band.flags & kBandUpperCoded))
            result[2 * b + 1] = slopeAt(band.last) * (bands_[b + 1].Dstart - band.Dend) >= 0 ? 1 : 0;
    }
}

}  // namespace remez
