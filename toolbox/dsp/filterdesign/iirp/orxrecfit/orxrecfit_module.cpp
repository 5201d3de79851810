// orxrecfit: least-p-norm IIR magnitude design with a quasi-Newton optimiser.
//
// [numSections, denSections, gain, lpError] = orxrecfit(numOrder, denOrder,
//     bandEdges, gridFreq, gridDesired, gridWeight, pRange, density, initGain, B1, A1)
//
// Frequencies are normalised (1 = half the sampling rate).  pRange = [p0 p1]:
// the p-norm is minimised for p = p0, 2 p0, ... up to p1.  B1 and A1 give
// initial numerator and denominator sections, or B1 = [] for automatic
// placement.  lpError is -1 when the last optimisation ran out of
// evaluations and 0 when p1 < p0 (no optimisation).  orxrecfit('help')
// prints the help.
#include "filterdesign/host_memory.h"
#include "iir_module.h"
#include "iirp/lpnorm_design.h"
#include "orvana/ova.h"
#include "quasi_newton.h"
#include "reflection.h"

namespace {
constexpr const char* kErrorId = "dsp:iirp:OrxErr";

constexpr kit::FunctionHelp kHelp = {
    .moduleName = "orxrecfit",
    .summary = "least-p-norm IIR magnitude design, quasi-Newton optimiser",
    .errorId = kErrorId,
    .help = {.usage = "[numSections, denSections, gain, lpError] = orxrecfit(numOrder,\n"
                      "    denOrder, bandEdges, gridFreq, gridDesired, gridWeight, pRange,\n"
                      "    density, initGain, B1, A1)\n"
                      "Exactly eleven inputs and four results.  Frequencies are normalised:\n"
                      "1 is half the sampling rate.  Zeros and poles that end outside the\n"
                      "unit circle are reflected inside it, the gain adjusted.",
             .inputs = iirp::module::kInputs,
             .outputs = iirp::module::kOutputs,
             .example = "F = [linspace(0, 0.4, 100) linspace(0.5, 1, 100)];\n"
                        "D = [ones(1, 100) zeros(1, 100)]; W = ones(1, 200);\n"
                        "[num, den, g, err] = orxrecfit(4, 4, [0 0.4 0.5 1], F, D, W, ...\n"
                        "    [2 128], 20, 1, [], [])"},
};
}  // namespace

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    if (kit::answerHelpCall(kHelp, nrhs, prhs)) return;
    if (nrhs != 11) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirp requires eleven input arguments.");
    if (nlhs != 4) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirp requires four output arguments.");
    const iirp::module::IirCall in = iirp::module::readIirCall(prhs, kErrorId, false);

    filterdesign::HostWorkMemory memory;
    iirp::DesignContext design(memory, in.spec);
    iirp::module::raiseOnInitFailure(design.initialise(in.initGain, in.initNumerator, in.initDenominator,
                                                       iirp::kZeroRadiusScale, iirp::kPoleRadiusScale));
    const double lpError =
        iirp::pContinuation(in.p0, in.p1, [&design](int p) { return iirp::quasiNewtonOptimize(design, p); });
    iirp::reflectIntoUnitCircle(design.params(), design.kinds(), design.numOrder(), design.denOrder());
    iirp::module::storeResults(design, plhs, lpError, kErrorId);
}
