// The ripple solve: one equation per record of the current set, P at the
// record plus its ripple term equal to its target, solved for the ripple of
// every group.  One group takes the classic closed formula (with a second,
// extended-precision look at long designs, refine); several take Gaussian
// elimination of the full system, or divided differences that eliminate P
// and Cramer's rule for what remains ("fast").  The solve also sets P's node
// values and keeps the designed amplitude at every record, which the
// finished taps must reproduce.
#ifndef REMEZ_SRC_RIPPLE_SOLVE_H
#define REMEZ_SRC_RIPPLE_SOLVE_H

#include <cstdint>

#include "extremal_set.h"
#include "grid.h"
#include "interpolant.h"
#include "weight_products.h"

namespace remez {

class RippleSolve {
public:
    // A one-group ripple of at least kRefineRecords records whose rounding
    // level exceeds kRefineNoise of it is taken again in extended precision
    // (refine), when the new value lies within kRefineReach times that
    // rounding level of the classic one.
    static constexpr int kRefineRecords = 500;
    static constexpr double kRefineNoise = 1e-9;
    static constexpr double kRefineReach = 1e3;

    // fullMatrix: room for the full elimination of several groups.
    RippleSolve(WorkMemory& memory, int groupCount, int records, bool fullMatrix);

    // Every ripple and its last non-zero value back to 0.
    void clear();
    // Ripple coefficient e_j and target t_j of every record's equation.
    void setEquations(const ExtremalSet& set, const Grid& grid);
    // The ripples for one group or several (0 or kNoRippleEquation); P has
    // `terms` cosine terms.
    int solveOneGroup(const ExtremalSet& set, const Grid& grid, WeightProducts& products, int terms);
    int solveElimination(const ExtremalSet& set, const Grid& grid, int terms);
    int solveDividedDifferences(const ExtremalSet& set, const Grid& grid, int terms);
    // True when a one-group ripple is to be taken again (see kRefineRecords).
    bool worthRefining(int records) const;
    void refine(const ExtremalSet& set, const Interpolant& p);
    // P's node values and the designed amplitude at every record.
    void setNodeValues(const ExtremalSet& set, const Grid& grid, Interpolant& p);

    int groups;                  // D
    WorkArray<double> delta;     // signed ripple of each group from the last solve
    WorkArray<double> previous;  // the last non-zero ripple of each group
    double noise = 0;            // rounding level of delta[0] from the last one-group solve
    // Grid index and designed P of every record of the last solve.
    WorkArray<std::int32_t> recordIndex;
    WorkArray<double> recordValue;
    int recordCount = 0;
    int forcedRecords = 0;  // the first records, P's forced points

private:
    double eliminate(double** rows, int size, int lastColumn);
    double determinant(int size);

    WorkArray<double> coefficient_, target_;  // e_j, t_j
    WorkArray<double> classicWeights_;        // c_j, one group
    WorkArray<double> matrix_;                // R x (R+1), the full elimination only
    WorkArray<double> differences_;           // (D+2) x (R+1), divided differences
    WorkArray<double*> rows_;                 // elimination row references
    WorkArray<double> multipliers_;
    WorkArray<double> cramerBlock_;  // (D+1) x (D+1)
};

}  // namespace remez

#endif
