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
// orxrecfitcon('help') prints the help.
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

constexpr kit::FunctionHelp kHelp = {
    .moduleName = "orxrecfitcon",
    .summary = "bounded-root least-p-norm IIR design, Newton optimiser",
    .errorId = kErrorId,
    .help = {.usage = "[numSections, denSections, gain, lpError] = orxrecfitcon(numOrder,\n"
                      "    denOrder, bandEdges, gridFreq, gridDesired, gridWeight, maxRadius,\n"
                      "    pRange, density, initGain, B1, A1)\n"
                      "Exactly twelve inputs and four results.  Frequencies are normalised:\n"
                      "1 is half the sampling rate.  Every pole stays within maxRadius and\n"
                      "every zero inside the unit circle; lpError -1 also prints a line.",
             .inputs = iirp::module::kInputsWithRadius,
             .outputs = iirp::module::kOutputs,
             .example = "F = [linspace(0, 0.4, 100) linspace(0.5, 1, 100)];\n"
                        "D = [ones(1, 100) zeros(1, 100)]; W = ones(1, 200);\n"
                        "[num, den, g, err] = orxrecfitcon(6, 6, [0 0.4 0.5 1], F, D, W, 0.9, ...\n"
                        "    [2 128], 10, 1, [], [])"},
};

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
    if (kit::answerHelpCall(kHelp, nrhs, prhs)) return;
    if (nrhs != 12) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirc requires twelve input arguments.");
    if (nlhs != 4) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirc requires four output arguments.");
    const iirp::module::IirCall in = iirp::module::readIirCall(prhs, kErrorId, true);
    if (const std::optional<std::string> failure = design(plhs, in))
        orxErrMsgIdAndTxt(iirp::kNewtonErrorId, failure->c_str());
}
