// Equiripple linear-phase FIR design by a generalised multiple-exchange
// Remez iteration (Parks-McClellan) on x = cos(w) with barycentric Lagrange
// interpolation, extended to several independent ripple groups, forced
// points, amplitude bounds and band-edge codes.
//
// References: T. W. Parks, J. H. McClellan, "Chebyshev approximation for
// nonrecursive digital filters with linear phase", IEEE Trans. Circuit
// Theory 19 (1972); J.-P. Berrut, L. N. Trefethen, "Barycentric Lagrange
// interpolation", SIAM Review 46 (2004).
//
// Frequencies given to the design are normalised: 1 is half the sampling
// rate; inside the design they are radians in [0, pi].  The core needs no
// host: its work arrays come from a filterdesign::WorkMemory, so the module
// can hand it host memory and tests plain memory.
#ifndef REMEZ_DESIGN_H
#define REMEZ_DESIGN_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "filterdesign/work_memory.h"

namespace remez {

// Work memory of a design: the filter-design cores' shared contract.
using filterdesign::WorkArray;
using filterdesign::WorkMemory;

// An error that ends the design: identifier and text for the caller to raise
// once the design context has been released.
struct DesignError : std::runtime_error {
    DesignError(std::string identifier, const std::string& text)
        : std::runtime_error(text), id(std::move(identifier)) {}
    std::string id;
};

// Band flag bits.
enum BandFlag : std::int32_t {
    kBandOuter = 0x01,        // first or last band
    kBandOddWanted = 0x02,    // interior band entered and left in opposite directions
    kBandEvenWanted = 0x04,   // any other interior band
    kBandLowerExtremal = 0x08,
    kBandUpperExtremal = 0x10,
    kBandSinglePoint = 0x20,
    kBandLowerCoded = 0x40,
    kBandUpperCoded = 0x80,
};

// Extremal flag bits.
enum ExtremalFlag : std::int32_t {
    kExtFixed = 0x01,       // never searched
    kExtRippleNode = 0x02,  // solves for a ripple, not an interpolation node of P
    kExtForced = 0x04,      // zero error; does not toggle the alternation
    kExtOnLower = 0x08,     // amplitude rests on the lower bound
    kExtOnUpper = 0x10,     // amplitude rests on the upper bound
};
constexpr std::int32_t kExtBoundBits = kExtOnLower | kExtOnUpper;

// Design status codes (negative: failure).
enum Status : int {
    kConverged = 0,
    kNaNRipple = -1,
    kRippleShrank = -2,
    kTooManyGroups = -3,
    kNoRippleEquation = -4,
    kPlacedTwice = -5,
    kOrderTooLow = -6,
    kTapsMismatch = -7,  // the taps do not reproduce the designed response
    kBeyondRipple = -8,  // converged, but the error somewhere on the grid exceeds the ripple
};

struct BandRecord {
    double Dstart = 0, Dend = 0;  // Dq at the band's first and last grid point
    double lo = 0, hi = 0;        // band edges, radians
    std::int32_t first = 0, last = 0;
    std::int32_t flags = 0;
    std::int32_t firstExt = 0, lastExt = -1;
    std::int32_t count = 0;
    double bandWeight = 0;
};

struct ExtremalRecord {
    std::int32_t index = 0;  // grid index
    double value = 0;        // excess error when the point was selected
    std::int32_t flags = 0;
    double omega = 0;        // radians
    double x = 0;            // cos(omega)
};

// Error of the weighted amplitude at one grid point (see errorAt).
struct PointError {
    double value = 0;
    std::int32_t flags = 0;
};

// The caller's arrays for one design; the design reads them and never
// writes them.  Grid arrays hold gridCount values, lower/upper may be null
// (absent).  Band arrays: bandEdges and edgeCodes 2*bandCount values,
// bandWeights bandCount values.
struct DesignInput {
    int filterLength = 0;   // N, taps
    int filterType = 1;     // T, 1..4
    int rippleGroups = 1;   // D as given ("dof"), >= 1
    bool fastSolve = false; // divided differences + Cramer for D > 1
    bool minOrderTest = false;
    std::size_t gridCount = 0;
    const double* gridFreq = nullptr;     // normalised, ascending
    const double* gridDesired = nullptr;
    const double* gridWeight = nullptr;
    const double* gridGroup = nullptr;    // 1-based ripple group
    const double* gridLower = nullptr;
    const double* gridUpper = nullptr;
    int bandCount = 0;
    const double* bandEdges = nullptr;    // normalised [lo, hi] per band
    const double* bandWeights = nullptr;  // initial share of extremals only
    const double* edgeCodes = nullptr;    // per edge: 0, non-zero, -1, 1
};

// cos(w) for count angles w in [0, pi], to within 1.5 units in the last
// place and the same on every processor (the grid's abscissae).
void halfTurnCosines(const double* w, int count, double* out);

// Sizes derived from length, type and groups: M cosine terms, R extremals.
int cosineTerms(int filterLength, int filterType);

// One design: the context owning every work array, and the operations on it
// in the order a design runs them:
//   setup -> initialPlacement -> iterate (solve + exchange, up to 50 times)
//   -> impulseResponse -> edgeSlopeCheck (optional).
class Design {
public:
    static constexpr int kMaxIterations = 50;
    // Plain designs with at least this many extremals start from the
    // optimum of a design of half their length (placeFromShorterDesign).
    static constexpr int kScaledStartExtremals = 500;
    // Ripples below this multiple of their rounding level may shrink
    // without failing the design.
    static constexpr double kShrinkFloor = 100;
    // A one-group ripple of at least kRefineRecords records whose rounding
    // level exceeds kRefineNoise of it is taken again in extended precision
    // (refineRipple), when the new value lies within kRefineReach times
    // that rounding level of the classic one.
    static constexpr int kRefineRecords = 500;
    static constexpr double kRefineNoise = 1e-9;
    static constexpr double kRefineReach = 1e3;
    // Relative tolerance of the taps' amplitude against the ripple.
    static constexpr double kTapTolerance = 1e-6;
    // Allowance for rounding, in units of eps times (N times the largest
    // designed amplitude plus the sum of the taps' magnitudes).
    static constexpr double kTapRounding = 16;
    // The rounding allowance never exceeds this share of the ripple: taps
    // whose sum runs to 1e15 (a transition band that the design leaves free
    // and the response explodes in) would otherwise pass with any error.
    static constexpr double kTapRoundingCeiling = 0.1;
    // The whole-grid evaluation of P (fillGrid) is used only while it
    // reproduces the node values to this share of the weighted error: the
    // smallest ripple, or the largest error on the grid where that is
    // larger, up to kFillSpread times the ripple.  Otherwise P is evaluated
    // point by point.
    static constexpr double kFillTolerance = 1e-4;
    static constexpr double kFillSpread = 1e3;
    // Once nothing moves, the ends of every group are searched for an error
    // beyond the ripple by more than this share of it.
    static constexpr double kEndExcess = 1e-6;

    // Allocates every work array (filterdesign::WorkMemoryExhausted when the
    // memory fails).  The input arrays must outlive the design.
    Design(WorkMemory& memory, const DesignInput& input);
    Design(const Design&) = delete;
    Design& operator=(const Design&) = delete;

    // Grid conversion, band table, forced points, band signs.  Throws
    // DesignError("Signal:remez", "Unknown filter type") for T outside 1..4.
    void setup();
    // Initial extremal set; kConverged, kTooManyGroups or kPlacedTwice.
    int initialPlacement();
    // Ripples and node values of the current set; 0, -1, -4 or -6.
    int solve();
    // One multiple-exchange step: number of extremals that moved, or -2.
    // Throws DesignError when the candidate list overflows.
    int exchange();
    // solve/exchange until converged, failed or kMaxIterations; a
    // convergence that rippleHoldsOnGrid refutes gives kBeyondRipple.  A
    // plain one-ripple design that ends stuck (a positive status, -2 or -8)
    // starts once more from points spread evenly over the grid and, should
    // that run end still moving with its ripple at the rounding level (and
    // the design have fewer than kScaledStartExtremals extremals), from
    // points spread evenly in angle (spreadEvenlyInAngle); the last run's
    // status is returned and iterations() counts all runs.
    int iterate();
    // True when the weighted error of P at every grid point stays within
    // its group's ripple, up to a millionth of the ripple plus the rounding
    // level of P (at most kTapRoundingCeiling of the ripple).  A point that
    // the double-precision quotient condemns is measured again in extended
    // precision.  Designs with bounds are not checked: a bound may hold the
    // error above the ripple.
    bool rippleHoldsOnGrid();
    // Writes N taps and returns checkTaps' verdict on them.
    int impulseResponse(double* taps) const;
    // Largest weighted difference |W (A_taps - A_designed)| over the points
    // of the last solve, A_taps the amplitude of the N taps.
    double tapDeviation(const double* taps) const;
    // kConverged when the difference at every point stays within a
    // millionth of its group's ripple plus the rounding level (kTapRounding)
    // at its weight, at most kTapRoundingCeiling of the ripple (no rounding
    // allowance when strict), else kTapsMismatch.
    int checkTaps(const double* taps, bool strict = false) const;
    // Writes 1/0 per tested band edge into result (2B entries); untested
    // entries are left alone.  Does nothing with one band.
    void edgeSlopeCheck(double* result) const;

    // P at grid point i (counted) and at any frequency in radians (not counted).
    double evaluateAt(int gridIndex) {
        ++evaluations_;
        if (pStamp_[gridIndex] == nodeStamp_) return pCache_[gridIndex];
        return evaluateAndCache(gridIndex);
    }
    double evaluateAtFrequency(double omega) const;
    // The same with x = cos(omega) given.
    double evaluateAtFrequency(double omega, double x) const;
    // Excess weighted error or bound violation at grid point i for sign s
    // (counted as an evaluation).  Read from excess_ where the fill has
    // computed it for the current P.
    PointError errorAt(int gridIndex, int sign) {
        if (excessStamp_ != nodeStamp_) return errorFromP(gridIndex, sign);
        ++evaluations_;
        PointError result;
        result.value = excess_[gridIndex];
        return result;
    }
    PointError errorFromP(int gridIndex, int sign);
    int localSearch(int position, int sign, int changes);
    // Extremum of a group beyond its first or last candidate whose error
    // exceeds the ripple by more than floor (and by 1.0001 times the end
    // candidates' excess).  A floor above 0 marks a settled design: the
    // signs sought come from the end extremals' own error.
    int groupEndSearch(int group, int changes, double floor = 0);

    // Sizes and state, read by the module and by tests.
    int N() const { return N_; }
    int T() const { return T_; }
    int M() const { return M_; }
    int D() const { return D_; }
    int givenD() const { return givenD_; }
    int R() const { return R_; }
    int G() const { return G_; }
    int B() const { return B_; }
    int forcedCount() const { return F_; }
    int candidateCount() const { return candCount_; }
    int iterations() const { return iterations_; }
    int evaluations() const { return evaluations_; }
    double delta(int g) const { return delta_[g]; }
    // Rounding level of delta_0 from the last one-group solve.
    double deltaNoise() const { return deltaNoise_; }
    const BandRecord& band(int b) const { return bands_[b]; }
    const ExtremalRecord& current(int p) const { return current_[p]; }
    const ExtremalRecord& candidate(int p) const { return candidate_[p]; }
    double omega(int i) const { return omega_[i]; }
    double lowerBound(int i) const { return lower_ ? lower_[i] : 0.0; }
    bool hasLower() const { return lower_ != nullptr; }
    int gridSign(int i) const { return sign_[i]; }
    int nodeCount() const { return nodeCount_; }
    double nodeValue(int k) const { return nodeP_[k]; }

private:
    void appendForced(int index);
    bool appendPlaced(int index, double omega, std::int32_t flags, int& position);
    int weightedCount(int first, int last) const;
    void placeSpaced(int first, int last, int k, int& position, bool& failed);
    int nearestWeighted(int index, int lo, int hi) const;
    void append(int index, double value, std::int32_t flags);
    bool qualifies(int index, int sign, PointError& error);
    PointError climb(int& index, PointError top, int sign, int step, int limit, int group = -1);
    bool scanAndClimb(int g, int from, int to, int step, int s, double ref, bool anyGroup, int& index,
                      PointError& top);
    void copyCandidatesToCurrent();
    ExtremalRecord recordAt(int index) const;
    void spreadEvenly();
    bool spreadEvenlyInAngle();
    void finishSpread();
    int exchangeUntilSettled();
    bool evenRestartApplies() const;
    bool scaledStartApplies() const;
    bool placeFromShorterDesign();
    void buildNodes();
    int solveSingleGroup();
    bool rippleRefinementApplies() const;
    void refineRipple();
    int solveElimination();
    int solveDividedDifferences();
    double eliminationDeterminant(int size);
    double slopeAt(int gridIndex) const;
    double evaluateAnyOrder(int gridIndex, double x) const;
    double evaluateUncounted(int gridIndex);
    double evaluateAndCache(int gridIndex);
    double sampleAt(double x) const;
    void fillGrid();
    bool seriesMeetsNodes(double allowed) const;
    bool withinRippleOffRecords() const;
    std::vector<double> solvedDeviations(const double* taps, const double* limits = nullptr) const;
    bool tapsPassQuickly(const double* taps, const double* allowed) const;
    std::vector<long double> extendedWeights() const;
    std::vector<long double> sampleExtended(const std::vector<long double>& xs,
                                            const std::vector<long double>& weights) const;
    std::vector<double> extendedCoefficients(bool mapped, const std::vector<long double>& cosines,
                                             bool quad = false) const;
    int lastTapCheck(double* taps, bool mapped, const std::vector<long double>& cosines) const;
    double tapRounding(const double* taps) const;
    double tapAllowance(int record, double rounding) const;
    std::vector<double> mappedCoefficients(const std::vector<long double>& cosines) const;
    void writeTaps(const std::vector<double>& a, double* taps) const;
    int nodeSplit(int gridIndex) const;
    void prefetch(int from, int step, int limit);
    int groupOf(int gridIndex) const { return group_[gridIndex]; }
    // Weighted error of the amplitude value p at grid point i, in the band's
    // sign: positive where p falls short of the desired value.
    double signedError(int gridIndex, double p) const {
        return (Dq_[gridIndex] - p) * signedWq_[gridIndex];
    }

    WorkMemory& memory_;
    DesignInput in_;
    int N_, T_, M_, D_, givenD_, R_, G_, B_;
    int F_ = 0;
    int candCount_ = 0;
    int iterations_ = 0;
    int evaluations_ = 0;
    int nodeCount_ = 0;
    int nodeForced_ = 0;           // nodes at positions below F (first in order)
    bool nodesAscending_ = false;  // searched nodes in strictly ascending grid order
    const double* lower_ = nullptr;
    const double* upper_ = nullptr;

    WorkArray<double> omega_, xGrid_, Dq_, Wq_;
    WorkArray<double> signedWq_;  // Wq_ times the band's error sign
    WorkArray<std::int16_t> group_;
    WorkArray<std::int8_t> sign_;
    WorkArray<std::uint16_t> single_, used_;
    WorkArray<BandRecord> bands_;
    WorkArray<ExtremalRecord> current_, candidate_;
    WorkArray<double> delta_, deltaPrev_;
    // Interpolation nodes in list order: value, barycentric weight, x, grid
    // index, list position.  Sized R so a merged multi-group call (R > M + 1)
    // stays within bounds.
    WorkArray<double> nodeP_, nodeW_, nodeX_, nodeOmega_;
    WorkArray<std::int32_t> nodeIndex_, nodePos_;
    WorkArray<double> terms_;     // w_k / (x - x_k) of up to four evaluations
    // P at grid points for the current nodes: a value is valid while its
    // stamp equals nodeStamp_ (bumped whenever the nodes change).
    WorkArray<double> pCache_;
    // Grid index and designed P of every record of the last solve.
    WorkArray<std::int32_t> solvedIndex_;
    WorkArray<double> solvedP_;
    int solvedCount_ = 0;
    WorkArray<std::int32_t> pStamp_;
    std::int32_t nodeStamp_ = 1;
    // Equals nodeStamp_ when withinRippleOffRecords held for the current P.
    std::int32_t quietStamp_ = 0;
    // errorAt's value at every grid point, computed with the fill of a
    // design without bounds; valid while excessStamp_ equals nodeStamp_.
    WorkArray<double> excess_;
    std::int32_t excessStamp_ = 0;
    double deltaNoise_ = 0;
    // Chebyshev series of P in y = (x - chebCentre_) / chebHalf_ over the
    // grid's x range: cosines of the sample angles followed by a cosine
    // table of one period, coefficients, samples, and y of every grid point.
    WorkArray<double> chebCos_, chebCoef_, chebSample_;
    WorkArray<std::int32_t> chebPhase_;  // table index and its step per point
    // Up to kCosineMatrixNodes nodes the cosines of the sums, row by row
    // (n x padded); larger series read the table through chebPhase_.
    static constexpr int kCosineMatrixNodes = 256;
    WorkArray<double> chebRows_;
    WorkArray<double> yGrid_;
    int chebTerms_ = 0;
    // The last fill was refused (or none was tried yet): the next one first
    // checks the series at the nodes alone.
    bool fillRefused_ = true;
    double chebCentre_ = 0, chebHalf_ = 0, maxWq_ = 0;
    WorkArray<double> classic_;   // classic weights c_j (one group)
    // Factor abscissae of a weight product, in order, and the node each skips.
    WorkArray<double> factorX_;
    WorkArray<std::int32_t> factorSkip_;
    WorkArray<double> rowCoef_, rowTarget_;
    WorkArray<double> matrix_;    // R x (R+1), only for the full elimination
    WorkArray<double> work_;      // (D+2) x (R+1), divided differences
    WorkArray<double*> rowRefs_;  // elimination row references
    WorkArray<double> multipliers_;
    WorkArray<double> detBlock_;  // (D+1) x (D+1) Cramer block
};

}  // namespace remez

#endif
