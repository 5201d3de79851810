// orxrecfit: least-p-norm IIR magnitude design with a quasi-Newton optimiser.
//
// [numSections, denSections, gain, lpError] = orxrecfit(numOrder, denOrder,
//     bandEdges, gridFreq, gridDesired, gridWeight, pRange, density, initGain, B1, A1)
//
// Frequencies are normalised (1 = half the sampling rate).  pRange = [p0 p1]:
// the p-norm is minimised for p = p0, 2 p0, ... up to p1.  B1 and A1 give
// initial numerator and denominator sections, or B1 = [] for automatic
// placement.  lpError is -1 when the last optimisation ran out of
// evaluations and 0 when p1 < p0 (no optimisation).
#include "filterdesign/host_memory.h"
#include "iir_module.h"
#include "iirp/lpnorm_design.h"
#include "orvana/ova.h"
#include "quasi_newton.h"
#include "reflection.h"

namespace {
constexpr const char* kErrorId = "dsp:iirp:OrxErr";
}  // namespace

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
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
