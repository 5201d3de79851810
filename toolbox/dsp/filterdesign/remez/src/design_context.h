// The design context: every part of one design, and the stages that run it.
// The parts hold the state and the work that concerns them alone: the grid
// (grid.h), the extremal set (extremal_set.h), P in barycentric form
// (interpolant.h), the fill of P over the grid (fill.h), the ripple solve
// (ripple_solve.h) and the taps (taps.h).  The context holds the band table
// and the counters, and runs what needs several parts: setup (setup.cpp),
// the initial placement and the spreads (placement.cpp), the solve
// (solve.cpp), the exchange and its searches (exchange.cpp), and the
// iteration loop with its restarts and the grid check (iterate.cpp).
// Everything lives in the design's one WorkMemory.
#ifndef REMEZ_SRC_DESIGN_CONTEXT_H
#define REMEZ_SRC_DESIGN_CONTEXT_H

#include <cmath>
#include <cstdint>

#include "extremal_set.h"
#include "fill.h"
#include "grid.h"
#include "interpolant.h"
#include "ripple_solve.h"
#include "taps.h"
#include "weight_products.h"

namespace remez {

// The excess of the weighted error over the ripple at one grid point, or the
// bound it violates (flags kExtOnLower or kExtOnUpper).
struct PointError {
    double value = 0;
    std::int32_t flags = 0;
};

class DesignContext {
public:
    // Plain designs with at least this many extremals start from the
    // optimum of a design of half their length (placeFromShorterDesign).
    static constexpr int kScaledStartExtremals = 500;
    // Ripples below this multiple of their rounding level may shrink
    // without failing the design.
    static constexpr double kShrinkFloor = 100;
    // Once nothing moves, the ends of every group are searched for an error
    // beyond the ripple by more than this share of it.
    static constexpr double kEndExcess = 1e-6;

    DesignContext(WorkMemory& memory, const DesignInput& input);
    DesignContext(const DesignContext&) = delete;
    DesignContext& operator=(const DesignContext&) = delete;

    // The stages, as Design documents them.
    void setup();
    int initialPlacement();
    int solve();
    int exchange();
    int iterate();
    bool rippleHoldsOnGrid();
    void edgeSlopeCheck(double* result) const;
    // The taps of the last solve (a view of the parts).
    Taps taps() const { return Taps(input_, grid_, interpolant_, ripple_, cosineTerms_); }

    // P at grid point i, counted as an evaluation.
    double evaluateAt(int gridIndex) {
        ++evaluations_;
        if (fill_.knows(gridIndex, interpolant_.version)) return fill_.value[gridIndex];
        return evaluateAndCache(gridIndex);
    }
    double evaluateAtFrequency(double omega) const { return interpolant_.atFrequency(omega, std::cos(omega)); }
    // Excess weighted error or bound violation at grid point i, signed
    // (counted as an evaluation); read from the fill where it computed them
    // for the current P.
    PointError errorAt(int gridIndex) {
        if (fill_.excessVersion != interpolant_.version) return errorFromP(gridIndex);
        ++evaluations_;
        PointError result;
        result.value = fill_.excess[gridIndex];
        return result;
    }

    int extremalCount() const { return extremals_.size; }
    int iterations() const { return iterations_; }
    int evaluations() const { return evaluations_; }
    const Grid& grid() const { return grid_; }
    const BandRecord& band(int b) const { return bands_[b]; }
    const ExtremalSet& extremals() const { return extremals_; }
    const Interpolant& interpolant() const { return interpolant_; }
    const RippleSolve& ripple() const { return ripple_; }

private:
    // setup.cpp
    void buildBandTable();
    void assignBandSigns();
    void appendForced(int index);
    // placement.cpp
    bool appendPlaced(int index, double omega, std::int32_t flags, int& position);
    int weightedCount(int first, int last) const;
    void placeSpaced(int first, int last, int k, int& position, bool& failed);
    int nearestWeighted(int index, int lo, int hi) const;
    bool spreadable(int index) const;
    void spreadEvenly();
    bool spreadEvenlyInAngle();
    void finishSpread();
    // solve.cpp
    bool refinementApplies() const;
    double evaluateAndCache(int gridIndex);
    PointError errorFromP(int gridIndex);
    // exchange.cpp
    bool qualifies(int index, int sign, PointError& error);
    PointError climb(int& index, PointError top, int sign, int step, int limit, int group = -1);
    int stepOver(int index, int step) const;
    int localSearch(int position, int sign, int changes);
    bool scanAndClimb(int group, int from, int to, int step, int sign, double floor, bool anyGroup, int& index,
                      PointError& top);
    int groupEndSearch(int group, int changes, double floor = 0);
    void prefetch(int from, int step, int limit);
    // iterate.cpp
    int exchangeUntilSettled();
    bool evenRestartApplies() const;
    bool scaledStartApplies() const;
    bool placeFromShorterDesign();

    WorkMemory& memory_;
    DesignInput input_;
    const int filterLength_;  // N
    const int filterType_;    // T
    const int cosineTerms_;   // M
    const int bandCount_;     // B
    Grid grid_;
    WorkArray<BandRecord> bands_;
    ExtremalSet extremals_;
    WeightProducts products_;
    Interpolant interpolant_;
    RippleSolve ripple_;
    GridFill fill_;
    int iterations_ = 0;
    int evaluations_ = 0;
    bool forcedDropped_ = false;  // a one-band spread left out forced points of setup
};

}  // namespace remez

#endif
