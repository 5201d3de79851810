// Filter specifications used by the tests, and an independent evaluation of
// section coefficients (complex arithmetic, no code shared with the core).
#ifndef IIRP_TESTS_DESIGN_CASES_H
#define IIRP_TESTS_DESIGN_CASES_H

#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "iirp/lpnorm_design.h"

namespace iirp::testing {

// Turns filter specifications into plain vectors and evaluates finished sections straight from
// their coefficients. makeCase appends the edges and grid points of its bands in the order given,
// so bands must be passed in ascending order for the edges and grid to ascend. lowpass, bandpass
// and slopedPassband fix the bands and leave the orders to the test, while spec() hands the data
// to the designer's DesignSpec. The section functions at the end read the returned coefficients.
struct DesignCase {
    std::string name;
    int numOrder = 0;
    int denOrder = 0;
    std::vector<double> bandEdges, freq, desired, weight;
    int density = 10;

    DesignSpec spec() const {
        DesignSpec s;
        s.numOrder = numOrder;
        s.denOrder = denOrder;
        s.bandEdges = bandEdges;
        s.gridFreq = freq;
        s.gridDesired = desired;
        s.gridWeight = weight;
        s.density = density;
        return s;
    }
};

// Parametrised suites print a case by its name.
inline void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.name; }

// Bands given as (lo, hi, desired(f)), pointsPerBand grid points each.
template <typename... Bands>
DesignCase makeCase(std::string name, int nb, int na, int pointsPerBand, const Bands&... bands) {
    DesignCase c;
    c.name = std::move(name);
    c.numOrder = nb;
    c.denOrder = na;
    auto add = [&](const auto& band) {
        const auto& [lo, hi, shape, weight] = band;
        c.bandEdges.push_back(lo);
        c.bandEdges.push_back(hi);
        for (int i = 0; i < pointsPerBand; ++i) {
            // Both ends are included, so pointsPerBand must be at least 2; a single point would
            // give 0/0. Sixty points over 0.0 to 0.4 lie 0.4/59 apart.
            const double f = lo + (hi - lo) * i / (pointsPerBand - 1);
            c.freq.push_back(f);
            c.desired.push_back(shape(f));
            c.weight.push_back(weight);
        }
    };
    (add(bands), ...);
    return c;
}

// makeCase unpacks this by position, so the field order matters.
struct Band {
    double lo, hi;
    double (*shape)(double);
    double weight;
};

inline double one(double) { return 1.0; }
inline double zero(double) { return 0.0; }
inline double rising(double f) { return 1.0 + 2.0 * f; }

// pointsPerBand other than 60 shows in the name (examples/iir_lowpass.orv uses 100).
inline DesignCase lowpass(int nb, int na, int pointsPerBand = 60) {
    std::string name = "lowpass" + std::to_string(nb) + "_" + std::to_string(na);
    if (pointsPerBand != 60) name += "_g" + std::to_string(pointsPerBand);
    return makeCase(std::move(name), nb, na, pointsPerBand, Band{0.0, 0.4, one, 1.0}, Band{0.5, 1.0, zero, 1.0});
}
inline DesignCase bandpass(int nb, int na) {
    return makeCase("bandpass" + std::to_string(nb) + "_" + std::to_string(na), nb, na, 50,
                    Band{0.0, 0.2, zero, 1.0}, Band{0.3, 0.5, one, 1.0}, Band{0.6, 1.0, zero, 1.0});
}
inline DesignCase slopedPassband(int nb, int na) {
    return makeCase("sloped" + std::to_string(nb) + "_" + std::to_string(na), nb, na, 60,
                    Band{0.0, 0.4, rising, 1.0}, Band{0.5, 1.0, zero, 1.0});
}

// Sections as returned by the designers: pairs (c1, c2) for 1 + c1 z^-1 + c2 z^-2,
// a lone last c1 for 1 + c1 z^-1.
inline std::complex<double> sectionProduct(const std::vector<double>& c, double omega) {
    const std::complex<double> z1 = std::polar(1.0, -omega);
    std::complex<double> product = 1.0;
    std::size_t i = 0;
    for (; i + 1 < c.size(); i += 2) product *= 1.0 + c[i] * z1 + c[i + 1] * z1 * z1;
    // Three coefficients leave index 2 for this factor; an empty list keeps the product at 1.
    if (i < c.size()) product *= 1.0 + c[i] * z1;
    return product;
}

inline double sectionMagnitude(const std::vector<double>& num, const std::vector<double>& den, double gain,
                               double omega) {
    return std::abs(gain * sectionProduct(num, omega) / sectionProduct(den, omega));
}

// Largest root modulus of the sections.
inline double largestRootModulus(const std::vector<double>& c) {
    double largest = 0.0;
    std::size_t i = 0;
    for (; i + 1 < c.size(); i += 2) {
        // The complex root lets one formula serve real roots and conjugate pairs: (0, 0.25) gives
        // disc = i, roots ±i/2 and modulus 0.5.
        const std::complex<double> disc = std::sqrt(std::complex<double>(c[i] * c[i] - 4.0 * c[i + 1]));
        largest = std::max({largest, std::abs((-c[i] + disc) / 2.0), std::abs((-c[i] - disc) / 2.0)});
    }
    if (i < c.size()) largest = std::max(largest, std::fabs(c[i]));
    return largest;
}

}  // namespace iirp::testing

#endif
