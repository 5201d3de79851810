// Least-p-norm IIR magnitude fitting: the design context shared by the IIR
// design modules.
//
// The filter is H(z) = g * prod(numerator factors) / prod(denominator factors)
// where a factor is a conjugate pair (gamma = cos(theta), r) with polynomial
// 1 - 2*r*gamma*z^-1 + r^2*z^-2, or a real root rho with polynomial
// 1 - rho*z^-1.  The context analyses the bands, places optimisation samples
// by the curvature of the desired response, sets initial roots and evaluates
// the weighted p-norm of the magnitude error and its gradient.  The optimiser
// that minimises it for one p is supplied by the caller.
//
// Frequencies in DesignSpec are normalised (1 = half the sampling rate).
#ifndef IIRP_LPNORM_DESIGN_H
#define IIRP_LPNORM_DESIGN_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "filterdesign/work_memory.h"

namespace iirp {

using filterdesign::HeapWorkMemory;
using filterdesign::WorkArray;
using filterdesign::WorkMemory;

// Kind of one parameter (entry 0 stands for the gain and is not read).
enum RootKind : std::int32_t { kPairCosine = 0, kPairRadius = 1, kRealRoot = 2 };

struct ParamKind {
    std::int32_t rootId;
    std::int32_t kind;  // RootKind
};

// One band of the target response.  A count of -1 marks a band that receives no
// roots of that kind.
struct IirBand {
    double activity;       // allocation weight
    std::int32_t poleCount;
    std::int32_t zeroCount;
    std::int32_t sampleCount;
};

struct DesignSpec {
    int numOrder = 0;                    // nb >= 0, numerator parameters
    int denOrder = 0;                    // na >= 0, denominator parameters
    std::span<const double> bandEdges;   // nB = size / 2 pairs (lo, hi), ascending; an odd last edge is unused
    std::span<const double> gridFreq;    // nG >= 2 points, strictly ascending
    std::span<const double> gridDesired; // at least nG desired magnitudes (the first nG are used)
    std::span<const double> gridWeight;  // at least nG weights (the first nG are used)
    int density = 1;                     // samples per root and band
};

// Empty when spec can be designed from; otherwise a text that names the
// offending argument (numOrder, denOrder, bandEdges, gridFreq, gridDesired,
// gridWeight) and says what is wrong with it.
std::string specProblem(const DesignSpec& spec);

// Results of initialise; negative values are failures.
enum class InitStatus : int {
    ok = 0,
    numeratorAllocation = -1,   // negative zero count left for the last band
    denominatorAllocation = -2, // negative pole count left for the last band
    emptyBand = -3,             // a band with fewer than one sample
    noPlacementDensity = -4,    // a band that must receive roots has no curvature to place them by
};

// Text the modules raise for a failed initialisation (identifier kInitErrorId).
const char* initFailureMessage(InitStatus status);
inline constexpr const char* kInitErrorId = "dsp:pinit:OrxErr";

inline constexpr double kZeroRadiusScale = 0.97;
inline constexpr double kPoleRadiusScale = 0.95;

class DesignContext {
public:
    // Checks nothing: callers validate DesignSpec first (see validateSpec).
    // Allocates every work array from memory; all are released by the destructor.
    DesignContext(WorkMemory& memory, const DesignSpec& spec);
    DesignContext(const DesignContext&) = delete;
    DesignContext& operator=(const DesignContext&) = delete;

    // Band analysis, samples and initial parameters.  With an empty
    // initNumerator the roots are placed automatically; otherwise the given
    // section coefficients (initNumerator: nb values, initDenominator: na
    // values) are converted.
    InitStatus initialise(double initGain, std::span<const double> initNumerator,
                          std::span<const double> initDenominator, double zeroRadiusScale,
                          double poleRadiusScale);

    // Magnitude and error at sample s for parameters x (paramCount() values);
    // stores mag_s, e_s and its sign, returns e_s.
    double errorAtSample(const double* x, int s);
    // d e_s / d x for all parameters; needs errorAtSample(x, s) first.
    void errorGradient(const double* x, int s, double* gradient) const;
    // d2 e_s / (dx_free[k] dx_free[j]) for j <= k into second[k * n + j],
    // the sign sigma_s held fixed; needs errorAtSample(x, s) first.
    void errorSecondDerivatives(const double* x, int s, const int* free, int n, double* second) const;
    // Evaluates e_s at every sample; returns the largest (0 for a perfect
    // fit, NaN when an error is NaN: then there is nothing to scale by).
    double largestError(const double* x);
    // Weighted p-norm of the error over all samples.
    double pNorm(const double* x, int p);
    double pNorm(const double* x, int p, double* gradient);

    // True once after initialise: the first optimisation of a design moves the gain only.
    bool takeGainOnlyFlag();

    int numOrder() const { return nb_; }
    int denOrder() const { return na_; }
    int paramCount() const { return nb_ + na_ + 1; }
    int bandCount() const { return nB_; }
    int sampleCount() const { return sampleCount_; }
    double* params() { return x_.data(); }
    const double* params() const { return x_.data(); }
    const ParamKind* kinds() const { return kinds_.data(); }
    const IirBand* bands() const { return bands_.data(); }
    const double* sampleOmega() const { return omega_.data(); }
    const double* sampleDesired() const { return desired_.data(); }
    const double* sampleWeight() const { return weight_.data(); }
    const double* sampleMagnitude() const { return mag_.data(); }
    const double* sampleError() const { return err_.data(); }
    // +1 where the last computed magnitude was at least the desired one, else -1.
    const double* sampleSign() const { return sign_.data(); }
    // Capacity of the sample arrays: (K + 2 nB) * density.
    int sampleCapacity() const { return static_cast<int>(omega_.size()); }
    WorkMemory& memory() { return memory_; }

private:
    InitStatus allocateRoots();
    void allocateKind(bool zeros, int n, double amax);
    InitStatus placeSamples();
    void interpolateSamples();
    InitStatus placeRootsAutomatically(double zeroRadiusScale, double poleRadiusScale);
    InitStatus placeKind(bool zeros, int firstParam, int& nextId, double radiusScale);
    void convertSections(std::span<const double> coeffs, int firstParam, int& nextId);
    void accumulateFactors(const double* x, int first, int last, double c1, double c2, double& product) const;

    WorkMemory& memory_;
    DesignSpec spec_;
    int nb_, na_, nB_, nG_, density_;
    int sampleCount_ = 0;
    bool gainOnly_ = false;
    double pi_;

    WorkArray<double> x_;
    WorkArray<ParamKind> kinds_;
    WorkArray<IirBand> bands_;
    WorkArray<double> curvature_;
    WorkArray<double> omega_, cos1_, cos2_, desired_, weight_, mag_, err_, sign_;
    WorkArray<double> unitGainMag_;  // sqrt(num/den): the magnitude for gain 1
    WorkArray<double> sampleGradient_;  // d e_s / d x of the current sample
    mutable WorkArray<double> logDerivative_;  // d log|factor| / d x of the current sample (scratch)
};

// Converts factor parameters to section coefficients in place: a pair becomes
// (-2 r gamma, r^2); a real root followed by another parameter is combined
// with it into (-(rho1 + rho2), rho1 rho2); a last lone real root becomes -rho.
void toSections(double* params, int n, const ParamKind* kinds);

// Runs optimize(p) for p = p0, 2 p0, 4 p0, ... up to p1 until the result
// changes by less than 0.1 %.  Returns the last result (the optimiser's -1
// when it ran out of evaluations), or 0 without optimising when p1 < p0.
// p0 must be at least 1 when p1 >= p0.
double pContinuation(int p0, int p1, const std::function<double(int)>& optimize);

}  // namespace iirp

#endif
