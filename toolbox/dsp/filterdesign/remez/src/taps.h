// The taps of the finished design and their check.  P is sampled at
// L = 2K + 1 equally spaced angles (K = N / 2), the inverse DFT gives its
// cosine coefficients, and the filter type maps them to N taps with Q(w)
// folded back in.  Where the bands do not reach both 0 and half the sampling
// rate the angles are taken in the grid's mapped variable and the
// coefficients converted back (as in the 1973 program of McClellan, Parks
// and Rabiner), since P explodes outside the extremals.  The check compares
// the taps' own amplitude with the designed P at every record of the last
// solve; taps that fail it are made again from samples in extended and,
// where that is not enough either, quad precision (precision.h).
#ifndef REMEZ_SRC_TAPS_H
#define REMEZ_SRC_TAPS_H

#include <vector>

#include "grid.h"
#include "interpolant.h"
#include "precision.h"
#include "ripple_solve.h"

namespace remez {

class Taps {
public:
    // Allowance for rounding, in units of eps times (N times the largest
    // designed amplitude plus the sum of the taps' magnitudes).
    static constexpr double kRoundingUnits = 16;
    // The rounding allowance never exceeds this share of the ripple: taps
    // whose sum runs to 1e15 (a transition band that the design leaves free
    // and the response explodes in) would otherwise pass with any error.
    static constexpr double kRoundingCeiling = 0.1;

    // A view of the design's state; nothing is copied.
    Taps(const DesignInput& input, const Grid& grid, const Interpolant& p, const RippleSolve& ripple, int terms);

    // Writes N taps and returns check's verdict on them.
    int make(double* taps) const;
    // Largest weighted difference |W (A_taps - A_designed)| over the records.
    double deviation(const double* taps) const;
    // kConverged when the difference at every record stays within
    // Design::kTapTolerance of its group's ripple plus the rounding level at
    // its weight (none when strict), at most kRoundingCeiling of the ripple,
    // and at every forced point within that rounding level alone; else
    // kTapsMismatch.
    int check(const double* taps, bool strict = false) const;

private:
    std::vector<double> mappedCoefficients(const std::vector<Extended>& cosines) const;
    std::vector<double> extendedCoefficients(bool mapped, const std::vector<Extended>& cosines,
                                             bool quad = false) const;
    int lastCheck(double* taps, bool mapped, const std::vector<Extended>& cosines) const;
    void write(const std::vector<double>& a, double* taps) const;

    double rounding(const double* taps) const;
    double allowance(int record, double roundingLevel, bool strict = false) const;
    bool passQuickly(const double* taps, const double* allowed) const;
    std::vector<double> deviations(const double* taps, const double* limits = nullptr) const;

    const DesignInput& input_;
    const Grid& grid_;
    const Interpolant& p_;
    const RippleSolve& ripple_;
    int length_, type_, terms_;
};

}  // namespace remez

#endif
