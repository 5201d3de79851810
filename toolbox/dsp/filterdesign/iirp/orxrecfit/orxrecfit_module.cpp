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
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "iirp/lpnorm_design.h"
#include "orvana/ova.h"
#include "quasi_newton.h"
#include "reflection.h"

namespace {

constexpr const char* kErrorId = "dsp:iirp:OrxErr";

// Work arrays from host memory: the host reclaims them should a call end in
// an error before the design context releases them.
class HostWorkMemory final : public iirp::WorkMemory {
public:
    void* allocate(std::size_t n, std::size_t size) override { return ovaCalloc(n, size); }
    void release(void* p) noexcept override { ovaFree(p); }
};

[[noreturn]] void fail(const std::string& text) { orxErrMsgIdAndTxt(kErrorId, text.c_str()); }

std::span<const double> doubles(const ovaArray* a, const char* name) {
    if (a == nullptr || ovaGetNumberOfElements(a) == 0) return {};
    if (!ovaIsDouble(a)) fail(std::string(name) + " must be a real double array.");
    return {ovaGetPr(a), ovaGetNumberOfElements(a)};
}

std::span<const double> nonEmpty(const ovaArray* a, const char* name, std::size_t least = 1) {
    const std::span<const double> values = doubles(a, name);
    if (values.size() < least)
        fail(std::string(name) + (least == 1 ? " must not be empty." : " must hold at least " +
                                                                          std::to_string(least) + " values."));
    return values;
}

// The first element truncated to an integer; must fit an int.
int wholeNumber(const ovaArray* a, const char* name) {
    const double v = std::trunc(nonEmpty(a, name)[0]);
    if (!(std::fabs(v) <= 1e9)) fail(std::string(name) + " must be a finite number.");
    return static_cast<int>(v);
}

}  // namespace

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    if (nrhs != 11) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirp requires eleven input arguments.");
    if (nlhs != 4) orxErrMsgIdAndTxt(kErrorId, "C-orx function iirp requires four output arguments.");

    iirp::DesignSpec spec;
    spec.numOrder = wholeNumber(prhs[0], "numOrder");
    spec.denOrder = wholeNumber(prhs[1], "denOrder");
    spec.bandEdges = doubles(prhs[2], "bandEdges");
    spec.gridFreq = doubles(prhs[3], "gridFreq");
    spec.gridDesired = doubles(prhs[4], "gridDesired");
    spec.gridWeight = doubles(prhs[5], "gridWeight");
    const std::span<const double> pRange = nonEmpty(prhs[6], "pRange", 2);
    spec.density = wholeNumber(prhs[7], "density");
    const double initGain = nonEmpty(prhs[8], "initGain")[0];
    const std::span<const double> initNumerator = doubles(prhs[9], "B1");
    std::span<const double> initDenominator;
    if (!initNumerator.empty()) {
        initDenominator = doubles(prhs[10], "A1");
        if (initNumerator.size() < static_cast<std::size_t>(std::max(spec.numOrder, 0)))
            fail("B1 must hold numOrder section coefficients.");
        if (initDenominator.size() < static_cast<std::size_t>(std::max(spec.denOrder, 0)))
            fail("A1 must hold denOrder section coefficients.");
    }
    if (const std::string problem = iirp::specProblem(spec); !problem.empty()) fail(problem);
    if (!(std::fabs(pRange[0]) <= 1e9 && std::fabs(pRange[1]) <= 1e9)) fail("pRange must hold finite numbers.");
    const int p0 = static_cast<int>(std::trunc(pRange[0]));
    const int p1 = static_cast<int>(std::trunc(pRange[1]));
    if (p1 >= p0 && p0 < 1) fail("pRange must start at p >= 1.");

    HostWorkMemory memory;
    iirp::DesignContext design(memory, spec);
    const iirp::InitStatus status = design.initialise(initGain, initNumerator, initDenominator,
                                                      iirp::kZeroRadiusScale, iirp::kPoleRadiusScale);
    if (status != iirp::InitStatus::ok) orxErrMsgIdAndTxt(iirp::kInitErrorId, iirp::initFailureMessage(status));

    const double lpError =
        iirp::pContinuation(p0, p1, [&design](int p) { return iirp::quasiNewtonOptimize(design, p); });

    double* x = design.params();
    const int nb = design.numOrder();
    const int na = design.denOrder();
    iirp::reflectIntoUnitCircle(x, design.kinds(), nb, na);
    iirp::toSections(x + 1, nb, design.kinds() + 1);
    iirp::toSections(x + 1 + nb, na, design.kinds() + 1 + nb);

    ovaArray* numSections = ovaCreateDoubleMatrix(1, static_cast<std::size_t>(nb), ovaREAL);
    ovaArray* denSections = ovaCreateDoubleMatrix(1, static_cast<std::size_t>(na), ovaREAL);
    if (nb > 0) std::copy(x + 1, x + 1 + nb, ovaGetPr(numSections));
    if (na > 0) std::copy(x + 1 + nb, x + 1 + nb + na, ovaGetPr(denSections));
    plhs[0] = numSections;
    plhs[1] = denSections;
    plhs[2] = ovaCreateDoubleScalar(x[0]);
    plhs[3] = ovaCreateDoubleScalar(lpError);
}
