// What the two IIR design modules share around the design core: their
// inputs' and results' help, reading and checking the inputs, raising
// initialisation failures and storing the four results.  orxrecfit reads
// eleven inputs; orxrecfitcon reads the same with maxRadius inserted as
// input 7.
#ifndef IIRP_MODULE_IIR_MODULE_H
#define IIRP_MODULE_IIR_MODULE_H

#include <array>
#include <span>

#include "iirp/lpnorm_design.h"
#include "kit/module.h"
#include "orvana/ova.h"

namespace iirp::module {

// Largest numerator or denominator order the modules accept.
inline constexpr int kMaxOrder = 1000;
// Largest desired magnitude: the root allocation weighs bands by its fourth
// power, which must stay far inside the double range.
inline constexpr double kMaxDesired = 1e50;

// The help of the inputs both modules take, before and after orxrecfitcon's
// maxRadius, and of their results.  The reader names the inputs in its
// messages from the same lists.
inline constexpr auto kDesignInputs = std::to_array<kit::Entry>({
    {"numOrder", "1 number: the zeros nb, a whole number (truncated) from 0 to 1000"},
    {"denOrder",
     "1 number: the poles na, a whole number from 0 to 1000; nb + na + 1 must not exceed the grid points"},
    {"bandEdges",
     "1 by E, E >= 2: band edges [lo1 hi1 lo2 hi2 ...], normalised frequency 0 to 1, ascending, lo below hi "
     "in each band and each band holding a grid point; trunc(E/2) bands (an odd last edge is ignored)"},
    {"gridFreq", "1 by nG, nG >= 2: the grid, normalised frequency 0 to 1, strictly ascending"},
    {"gridDesired", "1 by nG or more: desired magnitude per grid point, linear, from 0 to 1e50"},
    {"gridWeight", "1 by nG or more: weight per grid point, 0 or from 1e-75 to 1e75, not all 0"},
});
inline constexpr auto kMaxRadiusInput = std::to_array<kit::Entry>({
    {"maxRadius",
     "1 number: the largest pole radius R, finite and above 0 (1 for plain stability, 0.9 for shorter "
     "ringing); every zero stays inside the unit circle"},
});
inline constexpr auto kContinuationInputs = std::to_array<kit::Entry>({
    {"pRange",
     "1 by 2: [p0 p1], whole numbers (truncated) of at most 1e9; the p-norm is minimised for p = p0, 2 p0, "
     "4 p0, ... up to p1; p0 at least 1 unless p1 < p0 (then no optimisation runs); typically [2 128]"},
    {"density", "1 number: optimisation samples per root and band, a whole number from 0 to 1000000, "
                "typically 10 to 20"},
    {"initGain", "1 number: the starting gain, finite (1 serves)"},
    {"B1", "1 by nb, or []: starting numerator sections; [] places the zeros and poles automatically"},
    {"A1", "1 by na: starting denominator sections, read when B1 is given"},
});
inline constexpr auto kInputs = kit::joined(kDesignInputs, kContinuationInputs);
inline constexpr auto kInputsWithRadius = kit::joined(kit::joined(kDesignInputs, kMaxRadiusInput), kContinuationInputs);

inline constexpr kit::Entry kOutputs[] = {
    {"numSections",
     "1 by nb: numerator sections [c1 c2 c1 c2 ...], factors 1+c1*z^-1+c2*z^-2; an odd order ends with a "
     "lone c1 for 1+c1*z^-1"},
    {"denSections", "1 by na: denominator sections in the same form"},
    {"gain", "1 by 1: the gain in front of the sections"},
    {"lpError",
     "1 by 1: above 0 the weighted p-norm error at the last p; -1 when the last optimisation ran out of "
     "evaluations (check the sections with freqz); 0 when p1 < p0 and no optimisation ran"},
};

struct IirCall {
    DesignSpec spec;  // spans into the inputs, trimmed to the bands and grid used
    int p0 = 0, p1 = 0;
    double initGain = 0.0;
    std::span<const double> initNumerator, initDenominator;  // empty: automatic placement
    double maxRadius = 1.0;                                  // orxrecfitcon only
};

// Reads and checks the inputs; raises errorId naming the argument on any
// fault (never returns then).
IirCall readIirCall(const ovaArray* prhs[], const char* errorId, bool withMaxRadius);

// Raises the initialisation error of a failed initialise (does nothing for ok).
void raiseOnInitFailure(InitStatus status);

// Converts the design's parameters to sections and stores numSections,
// denSections, gain and lpError in plhs[0..3].  Raises `errorId` instead
// when the gain, a section or lpError is not finite: an overflowed
// optimisation has no result to hand back.
void storeResults(DesignContext& design, ovaArray* plhs[], double lpError, const char* errorId);

}  // namespace iirp::module

#endif
