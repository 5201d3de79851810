// Design context: work arrays, initialisation sequence and failure texts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "iirp/lpnorm_design.h"

namespace iirp {

// The texts are string literals, so callers must not free them. A value outside the enumerators
// falls through to the general text at the end.
const char* initFailureMessage(InitStatus status) {
    switch (status) {
    case InitStatus::ok:
        return "";
    case InitStatus::numeratorAllocation:
        return "Initialization failed. Check that the specifications are valid and\n"
               "then try increasing or decreasing numerator order by one.\n"
               "Or, supply the optional initialization polynomials B1 and A1.";
    case InitStatus::denominatorAllocation:
        return "Initialization failed. Check that the specifications are valid and\n"
               "then try increasing or decreasing denominator order by one.\n"
               "Or, supply the optional initialization polynomials B1 and A1.";
    case InitStatus::emptyBand:
        return "Initialization failed.  Check that the specifications are valid.";
    case InitStatus::noPlacementDensity:
        return "Design did not converge. Try changing the filter order or the number of bands.";
    }
    return "Initialization failed.";
}

namespace {
// Nine sample arrays of doubles: 10^7 samples take 720 MB.
constexpr std::size_t kMaxSamples = 10000000;

// Upper bound on the samples allocateKind can hand out. It adds (count + 1) * density per band,
// once for zeros and once for poles, and the counts add up to the two orders. Orders 4 and 4 with
// 2 bands and density 20 give (8 + 4) * 20 = 240. Clamping at 0 stops a negative value from
// turning into a huge size_t; placeSamples reports a negative density as emptyBand.
std::size_t sampleCapacityFor(const DesignSpec& spec) {
    const std::size_t roots = static_cast<std::size_t>(std::max(spec.numOrder, 0)) +
                              static_cast<std::size_t>(std::max(spec.denOrder, 0));
    const std::size_t bands = spec.bandEdges.size() / 2;
    return (roots + 2 * bands) * static_cast<std::size_t>(std::max(spec.density, 0));
}
}  // namespace

// Sizes the work arrays once from the spec, so later steps must stay within these lengths. A
// refused allocation throws, and the arrays already obtained are released as the members unwind.
DesignContext::DesignContext(WorkMemory& memory, const DesignSpec& spec)
    : memory_(memory), spec_(spec), nb_(spec.numOrder), na_(spec.denOrder),
      nB_(static_cast<int>(spec.bandEdges.size() / 2)), nG_(static_cast<int>(spec.gridFreq.size())),
      density_(spec.density), pi_(4.0 * std::atan(1.0)) {
    const std::size_t params = static_cast<std::size_t>(paramCount());
    const std::size_t samples = sampleCapacityFor(spec);
    x_ = WorkArray<double>(memory, params);
    kinds_ = WorkArray<ParamKind>(memory, params);
    sampleGradient_ = WorkArray<double>(memory, params);
    logDerivative_ = WorkArray<double>(memory, params);
    bands_ = WorkArray<IirBand>(memory, static_cast<std::size_t>(nB_));
    curvature_ = WorkArray<double>(memory, static_cast<std::size_t>(nG_));
    // These nine arrays share the sample index s, so they must keep one common capacity.
    for (WorkArray<double>* a : {&omega_, &cos1_, &cos2_, &desired_, &weight_, &mag_, &err_, &sign_, &unitGainMag_})
        *a = WorkArray<double>(memory, samples);
}

// Reads and clears in one step: the first call after a successful initialise returns true, further
// calls false until the next one.
bool DesignContext::takeGainOnlyFlag() {
    const bool flag = gainOnly_;
    gainOnly_ = false;
    return flag;
}

// The order of steps matters: allocateRoots sets the band counts and curvature that placeSamples
// reads, interpolateSamples needs the frequencies placed there, and automatic root placement uses
// the counts and curvature again. The first failure ends the sequence with gainOnly_ left as it
// was.
InitStatus DesignContext::initialise(double initGain, std::span<const double> initNumerator,
                                     std::span<const double> initDenominator, double zeroRadiusScale,
                                     double poleRadiusScale) {
    InitStatus status = allocateRoots();
    if (status != InitStatus::ok) return status;
    status = placeSamples();
    if (status != InitStatus::ok) return status;
    interpolateSamples();

    // Parameter 0 is the gain; the numerator takes 1 to nb_ and the denominator the na_ entries
    // after it.
    x_[0] = initGain;
    // The numerator alone decides: when it is empty, roots are placed automatically even if a
    // denominator was given.
    if (initNumerator.empty()) {
        status = placeRootsAutomatically(zeroRadiusScale, poleRadiusScale);
        if (status != InitStatus::ok) return status;
    } else {
        int nextId = 0;
        // span::first requires at least nb_ numerator and na_ denominator coefficients; further
        // ones are ignored. nextId runs on through both calls, so no two factors share an id.
        convertSections(initNumerator.first(static_cast<std::size_t>(nb_)), 1, nextId);
        convertSections(initDenominator.first(static_cast<std::size_t>(na_)), nb_ + 1, nextId);
    }
    gainOnly_ = true;
    return InitStatus::ok;
}

}  // namespace iirp

namespace iirp {

// Returns the first problem found, or an empty string when there is none. Sizes are tested before
// the elements they cover are read.
std::string specProblem(const DesignSpec& spec) {
    if (spec.numOrder < 0) return "numOrder must not be negative.";
    if (spec.denOrder < 0) return "denOrder must not be negative.";
    const std::size_t edges = spec.bandEdges.size();
    if (edges < 2) return "bandEdges must hold at least one band (a low and a high edge).";
    // The bound drops an unpaired last edge: with 5 edges the first 4 are checked. Equal edges
    // pass, while the negated comparison also rejects NaN.
    for (std::size_t i = 1; i < edges / 2 * 2; ++i)
        if (!(spec.bandEdges[i] >= spec.bandEdges[i - 1]))
            return "bandEdges must be ascending.";
    const std::size_t points = spec.gridFreq.size();
    // Curvature and interpolation both read a neighbouring grid point, so one point is not enough.
    if (points < 2) return "gridFreq must hold at least two grid frequencies.";
    if (spec.gridDesired.size() < points) return "gridDesired must have a value for every grid frequency.";
    if (spec.gridWeight.size() < points) return "gridWeight must have a value for every grid frequency.";
    // Equal neighbours are refused here because allocateRoots and interpolateSamples divide by the
    // grid spacing.
    for (std::size_t i = 1; i < points; ++i)
        if (!(spec.gridFreq[i] > spec.gridFreq[i - 1]))
            return "gridFreq must be strictly ascending.";
    // Sample counts and the tenfold fine grids are int: keep them far from overflow.
    if (sampleCapacityFor(spec) > kMaxSamples)
        return "density is too large: (numOrder + denOrder + 2 * bands) * density must not exceed " +
               std::to_string(kMaxSamples) + ".";
    return {};
}

}  // namespace iirp
