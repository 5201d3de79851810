// Reading and checking the eleven inputs of orxequirip.  Every size the
// design relies on is checked here, before any design work, so the core
// never reads past an input array.
#ifndef REMEZ_MODULE_ARGUMENTS_H
#define REMEZ_MODULE_ARGUMENTS_H

#include <cstddef>

#include "orvana/ova.h"

namespace remez::module {

struct Options {
    int dof = 1;          // ripple groups D
    bool fast = false;    // divided-difference solve for D > 1
    int ftype = 1;        // filter type T (checked by the design)
    bool check = false;   // run the edge slope check
    bool minOrder = false;
    bool newFeatures = false;  // band merge by its first rule only
    bool minPhase = false;     // output 7 wanted
};

struct Arguments {
    int filterLength = 0;
    std::size_t edgeCount = 0;  // E
    std::size_t gridCount = 0;  // G
    const double* bandEdges = nullptr;
    const double* gridFreq = nullptr;
    const double* gridDesired = nullptr;
    const double* gridWeight = nullptr;
    const double* bandWeights = nullptr;
    const double* edgeCodes = nullptr;
    const double* gridLower = nullptr;  // null when empty (absent)
    const double* gridUpper = nullptr;
    const double* gridGroup = nullptr;
    std::size_t bandWeightCount = 0;
    std::size_t edgeCodeCount = 0;
    Options options;
};

// Raises "dsp:remez2c:OrxErr" naming the argument when an input is missing,
// of the wrong kind, shorter than its use, not finite, out of range or out
// of order.  prhs holds eleven inputs.
Arguments readArguments(const ovaArray* prhs[]);

// Checks the band arrays against the number of bands the design will use
// (one after a merge), and the grid against the extremals it must hold.
void checkBandArrays(const ovaArray* prhs[], const Arguments& args, int bandCount);

}  // namespace remez::module

#endif
