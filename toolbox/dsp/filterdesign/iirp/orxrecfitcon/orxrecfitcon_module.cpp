// orxrecfitcon: least-p-norm IIR magnitude design with bounds on the roots:
// every pole within maxRadius, every zero strictly inside the unit circle.
//
// [numSections, denSections, gain, lpError] = orxrecfitcon(numOrder, denOrder,
//     bandEdges, gridFreq, gridDesired, gridWeight, maxRadius, pRange,
//     density, initGain, B1, A1)
//
// Inputs and outputs as orxrecfit, with maxRadius (R > 0) as input 7.  For
// every p a Newton method with the exact Hessian runs on the parameters that
// are not held at a bound.  lpError is -1 (with a printed line) when the
// last optimisation ran out of evaluations, 0 when p1 < p0.
#include <optional>
#include <string>

#include "filterdesign/host_memory.h"
#include "host_matrix.h"
#include "iir_module.h"
#include "iirp/lpnorm_design.h"
#include "newton.h"
#include "orvana/ova.h"

namespace {
constexpr const char* kErrorId = "dsp:iirc:OrxErr";

// Designs into plhs; returns the text of a poorly conditioned Hessian
// instead of raising it, so that the design's memory is released first.
std::optional<std::string> design(ovaArray* plhs[], const iirp::module::IirCall& in) {
    filterdesign::HostWorkMemory memory;
    iirp::HostMatrixFunctions host;
    iirp::DesignContext design(memory, in.spec);
    iirp::module::raiseOnInitFailure(design.initialise(in.initGain, in.initNumerator, in.initDenominator,
                                                       iirp::kZeroRadiusScale,
                                                       iirp::kPoleRadiusScale * in.maxRadius));
    filterdesign::WorkArray<iirp::BoundEntry> bounds(memory, static_cast<std::size_t>(design.paramCount()));
    iirp::setInitialBounds(design, in.maxRadius, bounds.data());
    double lpError = 0.0;
    try {
        lpError = iirp::pContinuation(in.p0, in.p1, [&](int p) {
            const double f = iirp::newtonOptimize(design, p, bounds.data(), host);
            if (f == -1.0) orxPrintf("Iteration limit exceeded. Check results using freqz.\n");
            return f;
        });
    } catch (const iirp::PoorlyConditionedHessian& e) {
        return std::string(e.what());
    }
    iirp::module::storeResults(design, plhs, lpError, kErrorId);
    return std::nullopt;
}
}  // namespace

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    if (nrhs != 12) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirc requires twelve input arguments.");
    if (nlhs != 4) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirc requires four output arguments.");
    const iirp::module::IirCall in = iirp::module::readIirCall(prhs, kErrorId, true);
    if (const std::optional<std::string> failure = design(plhs, in))
        orxErrMsgIdAndTxt(iirp::kNewtonErrorId, failure->c_str());
}
