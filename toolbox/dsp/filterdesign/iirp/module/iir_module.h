// What the two IIR design modules share around the design core: reading and
// checking their inputs, raising initialisation failures and storing the
// four results.  orxrecfit reads eleven inputs; orxrecfitcon reads the same
// with maxRadius inserted as input 7.
#ifndef IIRP_MODULE_IIR_MODULE_H
#define IIRP_MODULE_IIR_MODULE_H

#include <span>

#include "iirp/lpnorm_design.h"
#include "orvana/ova.h"

namespace iirp::module {

// Largest numerator or denominator order the modules accept.
inline constexpr int kMaxOrder = 1000;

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
