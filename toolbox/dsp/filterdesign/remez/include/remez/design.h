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
#include <utility>

#include "filterdesign/work_memory.h"

namespace remez {

// Work memory of a design: the filter-design cores' shared contract.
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
    kBandOuter = 0x01,       // first or last band
    kBandOddWanted = 0x02,   // interior band entered and left in opposite directions
    kBandEvenWanted = 0x04,  // any other interior band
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

// One band of the design: its edges and grid range, and the extremal list
// positions it searches (set at initial placement).
struct BandRecord {
    double firstTarget = 0, lastTarget = 0;  // target of P at the first and last grid point
    double lo = 0, hi = 0;                   // band edges, radians
    std::int32_t first = 0, last = 0;        // grid indices
    std::int32_t flags = 0;                  // BandFlag bits
    std::int32_t firstExtremal = 0, lastExtremal = -1;
    std::int32_t count = 0;  // extremals allotted at initial placement
    double bandWeight = 0;   // the caller's figure for the band's share
};

// One point of an extremal list.
struct ExtremalRecord {
    std::int32_t index = 0;  // grid index
    double value = 0;        // excess error when the point was selected
    std::int32_t flags = 0;
    double omega = 0;  // radians
    double x = 0;      // cos(omega)
};

// The caller's arrays for one design; the design reads them and never
// writes them.  Grid arrays hold gridCount values, lower/upper may be null
// (absent).  Band arrays: bandEdges and edgeCodes 2*bandCount values,
// bandWeights bandCount values.
struct DesignInput {
    int filterLength = 0;    // N, taps
    int filterType = 1;      // T, 1..4
    int rippleGroups = 1;    // D as given ("dof"), >= 1
    bool fastSolve = false;  // divided differences + Cramer for D > 1
    bool minOrderTest = false;
    std::size_t gridCount = 0;
    const double* gridFreq = nullptr;  // normalised, ascending
    const double* gridDesired = nullptr;
    const double* gridWeight = nullptr;
    const double* gridGroup = nullptr;  // 1-based ripple group
    const double* gridLower = nullptr;
    const double* gridUpper = nullptr;
    int bandCount = 0;
    const double* bandEdges = nullptr;    // normalised [lo, hi] per band
    const double* bandWeights = nullptr;  // initial share of extremals only
    const double* edgeCodes = nullptr;    // per edge: 0, non-zero, -1, 1
    // Asked with cancelContext before every solve of the exchange (and of
    // a shorter design it starts from); true ends the design with
    // DesignCancelled.  Null: the design runs to its end.
    bool (*cancelRequested)(void* context) = nullptr;
    void* cancelContext = nullptr;
};

// Thrown by iterate when the caller's cancelRequested asked to stop.  No
// DesignError: it is not the design's trouble.  The design stays valid to
// release, and nothing of it is to be read.
struct DesignCancelled : std::runtime_error {
    DesignCancelled() : std::runtime_error("the design was cancelled by its caller") {}
};

// cos(w) for count angles w in [0, pi], to within 1.5 units in the last
// place and the same on every processor (the grid's abscissae).
void halfTurnCosines(const double* w, int count, double* out);

// M, the number of cosine terms of P for a filter of that length and type.
int cosineTerms(int filterLength, int filterType);

// True when a band plan ([lo hi] pairs, edge codes per edge, codeCount may
// be 0) asks for forced points: a band of zero width or an edge coded -1.
// A caller that merges such a plan into one band designs none of them, and
// its design must not end with status 0 (kBeyondRipple says so).
bool asksForcedPoints(const double* edges, std::size_t edgeCount, const double* edgeCodes, std::size_t codeCount);

class DesignContext;

// One design: the caller's handle on the design context, which owns every
// work array, and the operations on it in the order a design runs them:
//   setup -> initialPlacement -> iterate (solve + exchange, up to 50 times)
//   -> impulseResponse -> edgeSlopeCheck (optional).
// Sizes follow the usual symbols: N taps, M cosine terms of P, D ripple
// groups, R = M + D extremals (M + 1 and D = 1 for one band).
class Design {
public:
    static constexpr int kMaxIterations = 50;
    // Relative tolerance of the taps' amplitude against the ripple.
    static constexpr double kTapTolerance = 1e-6;

    // Allocates every work array (filterdesign::WorkMemoryExhausted when the
    // memory fails).  The input arrays must outlive the design.
    Design(WorkMemory& memory, const DesignInput& input);
    ~Design();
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
    // starts again from points spread evenly over the grid and, should that
    // run end still moving with its ripple at the rounding level, from
    // points spread evenly in angle; long plain designs start from the
    // optimum of a design of half their length.  The last run's status is
    // returned and iterations() counts all runs.  Throws DesignCancelled
    // when the input's cancelRequested asks to stop.
    int iterate();
    // True when P meets every forced point to its rounding level and the
    // weighted error of P at every grid point stays within its group's
    // ripple, up to a millionth of the ripple plus the rounding level of P.
    // False for a one-band design that had to leave forced points out.
    // Designs with bounds are checked at their forced points only: a bound
    // may hold the error above the ripple.
    bool rippleHoldsOnGrid();
    // Writes N taps and returns checkTaps' verdict on them.
    int impulseResponse(double* taps) const;
    // Largest weighted difference |W (A_taps - A_designed)| over the records
    // of the last solve, A_taps the amplitude of the N taps.
    double tapDeviation(const double* taps) const;
    // kConverged when the difference at every record stays within
    // kTapTolerance of its group's ripple plus the taps' rounding level at
    // its weight (no rounding allowance when strict), else kTapsMismatch.
    int checkTaps(const double* taps, bool strict = false) const;
    // Writes 1/0 per tested band edge into result (2B entries); untested
    // entries are left alone.  Does nothing with one band.
    void edgeSlopeCheck(double* result) const;

    // P at grid point i (counted as an evaluation) and at any frequency in
    // radians (not counted).
    double evaluateAt(int gridIndex);
    double evaluateAtFrequency(double omega) const;

    // State, read by the module and by tests.
    int R() const;  // extremals in use
    int D() const;  // ripple groups in use
    int iterations() const;
    int evaluations() const;
    double delta(int group) const;  // signed ripple of the last solve
    const BandRecord& band(int b) const;
    const ExtremalRecord& current(int position) const;
    const ExtremalRecord& candidate(int position) const;
    bool hasLower() const;
    double lowerBound(int gridIndex) const;  // 0 without lower bounds
    double nodeValue(int node) const;        // value of P at its node-th node

private:
    WorkMemory& memory_;
    DesignContext* context_;  // in memory_
};

}  // namespace remez

#endif
