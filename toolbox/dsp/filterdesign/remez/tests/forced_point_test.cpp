// Single frequencies (bands of zero width) are forced points: the taps meet
// the desired value there to their rounding level, and the ripple is the
// optimum of the problem with the points divided out.  With k forced points
// x_f and L the polynomial through their targets, P = L + Pi Q where
// Pi = prod (x - x_f), and Q, of k terms fewer, is the equiripple fit to
// (D - L) / Pi with weight W |Pi|: a design with no forced point, which the
// core solves independently.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "design_grid.h"

namespace remez::testing {
namespace {

const double kPi = 4 * std::atan(1.0);

struct ForcedCase {
    std::string name;
    BandSpec spec;  // single frequencies as bands with lo = hi
};

std::ostream& operator<<(std::ostream& os, const ForcedCase& c) { return os << c.name; }

struct Outcome {
    int status = 0;
    double ripple = 0;
    std::vector<double> taps;
};

Outcome design(const DesignArrays& a, int taps, int type) {
    CountingAllocator memory;
    Design d(memory, a.input(taps, type));
    d.setup();
    Outcome out;
    out.status = d.initialPlacement();
    if (out.status == kConverged) out.status = d.iterate();
    out.taps.assign(taps, 0);
    const int tapCheck = d.impulseResponse(out.taps.data());
    if (out.status == kConverged) out.status = tapCheck;
    out.ripple = std::fabs(d.delta(0));
    return out;
}

// Q(w) of the filter type (the amplitude is Q P).
double typeFactor(int type, double w) {
    return type == 2 ? std::cos(w / 2) : type == 3 ? std::sin(w) : type == 4 ? std::sin(w / 2) : 1.0;
}

// The grid without the forced points and the desired values and weights of
// Q (see the top of the file), in the units of the design's input.
DesignArrays reducedGrid(const DesignArrays& a, int type, const std::vector<double>& forcedFreq) {
    std::vector<double> xf, targets;
    for (std::size_t i = 0; i < a.freq.size(); ++i)
        for (double f : forcedFreq)
            if (a.freq[i] == f) {
                xf.push_back(std::cos(f * kPi));
                targets.push_back(a.desired[i] / typeFactor(type, f * kPi));
            }
    auto through = [&](double x) {  // L by Lagrange's formula
        double sum = 0;
        for (std::size_t k = 0; k < xf.size(); ++k) {
            double term = targets[k];
            for (std::size_t j = 0; j < xf.size(); ++j)
                if (j != k) term *= (x - xf[j]) / (xf[k] - xf[j]);
            sum += term;
        }
        return sum;
    };
    DesignArrays r;
    for (std::size_t i = 0; i < a.freq.size(); ++i) {
        const double w = a.freq[i] * kPi, x = std::cos(w);
        double product = 1;
        for (double v : xf)
            product *= x - v;
        if (product == 0) continue;
        r.freq.push_back(a.freq[i]);
        r.desired.push_back((a.desired[i] - typeFactor(type, w) * through(x)) / product);
        r.weight.push_back(a.weight[i] * std::fabs(product));
        r.group.push_back(1);
    }
    for (std::size_t e = 0; e + 1 < a.edges.size(); e += 2) {
        if (a.edges[e] == a.edges[e + 1]) continue;
        r.edges.insert(r.edges.end(), {a.edges[e], a.edges[e + 1]});
        r.bandWeights.push_back(1);
        r.edgeCodes.insert(r.edgeCodes.end(), {0, 0});
    }
    return r;
}

class ForcedPoint : public ::testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedPoint, TapsMeetItAndTheRippleIsTheOptimumWithItDividedOut) {
    const BandSpec& s = GetParam().spec;
    const DesignArrays a = classicGrid(s);
    const Outcome forced = design(a, s.taps, s.type);
    ASSERT_EQ(forced.status, kConverged);

    double tapSum = 0;
    for (double h : forced.taps)
        tapSum += std::fabs(h);
    const double rounding = 16 * std::numeric_limits<double>::epsilon() * (s.taps + tapSum);
    std::vector<double> forcedFreq;
    for (std::size_t b = 0; b < s.desired.size(); ++b) {
        if (s.edges[2 * b] != s.edges[2 * b + 1]) continue;
        forcedFreq.push_back(2 * s.edges[2 * b]);
        const double miss = amplitude(forced.taps, s.type, forcedFreq.back() * kPi) - s.desired[b];
        EXPECT_LE(std::fabs(miss), rounding) << "forced point at " << s.edges[2 * b];
    }
    EXPECT_NEAR(maxWeightedError(forced.taps, s.type, a), forced.ripple, 1e-6 * forced.ripple);

    const int fewer = 2 * static_cast<int>(forcedFreq.size());  // k terms fewer
    const Outcome divided = design(reducedGrid(a, s.type, forcedFreq), s.taps - fewer, s.type);
    ASSERT_EQ(divided.status, kConverged);
    EXPECT_NEAR(forced.ripple, divided.ripple, 1e-9 * divided.ripple);
}

// One grid step of the classic grid for this length and type.
double gridStep(int taps, int type) {
    return 0.5 / (16 * cosineTerms(taps, type));
}

const ForcedCase kForcedCases[] = {
    // A zero between two stop bands, close to both: the exchange used to
    // move the point onto the lower band's edge.
    {"zero_close_between_stopbands",
     bandSpec(61, 1, {0, 0.2, 0.28, 0.34, 0.35, 0.35, 0.36, 0.5}, {1, 0, 0, 0}, {1, 1, 1, 1})},
    {"zero_closer_between_stopbands",
     bandSpec(61, 1, {0, 0.2, 0.28, 0.345, 0.35, 0.35, 0.355, 0.5}, {1, 0, 0, 0}, {1, 1, 1, 1})},
    {"zero_far_from_the_stopbands",
     bandSpec(61, 1, {0, 0.2, 0.25, 0.3, 0.35, 0.35, 0.4, 0.5}, {1, 0, 0, 0}, {1, 1, 1, 1})},
    {"half_in_the_transition", bandSpec(61, 1, {0, 0.2, 0.25, 0.25, 0.3, 0.5}, {1, 0.5, 0}, {1, 1, 1})},
    {"three_zeros_in_the_stopband",
     bandSpec(61, 1, {0, 0.2, 0.26, 0.3, 0.31, 0.31, 0.32, 0.37, 0.38, 0.38, 0.39, 0.44, 0.45, 0.45, 0.46, 0.5},
              {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1})},
    {"one_next_to_the_passband_edge",
     bandSpec(61, 1, {0, 0.2, 0.2 + gridStep(61, 1), 0.2 + gridStep(61, 1), 0.25, 0.5}, {1, 1, 0}, {1, 1, 1})},
    {"zero_next_to_the_stopband_edge",
     bandSpec(61, 1, {0, 0.2, 0.25 - gridStep(61, 1), 0.25 - gridStep(61, 1), 0.25, 0.5}, {1, 0, 0}, {1, 1, 1})},
    {"zero_at_dc_of_a_highpass", bandSpec(61, 1, {0, 0, 0.05, 0.2, 0.25, 0.5}, {0, 0, 1}, {1, 1, 1})},
    {"zero_between_stopbands_even_length",
     bandSpec(60, 2, {0, 0.2, 0.28, 0.34, 0.35, 0.35, 0.36, 0.5}, {1, 0, 0, 0}, {1, 1, 1, 1})},
};

INSTANTIATE_TEST_SUITE_P(SingleFrequencies, ForcedPoint, ::testing::ValuesIn(kForcedCases),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace remez::testing
