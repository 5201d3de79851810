#include "ripple_solve.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace remez {

RippleSolve::RippleSolve(WorkMemory& memory, int groupCount, int records, bool fullMatrix)
    : groups(groupCount),
      delta(memory, groupCount),
      previous(memory, groupCount),
      recordIndex(memory, records),
      recordValue(memory, records),
      coefficient_(memory, records),
      target_(memory, records),
      classicWeights_(memory, records),
      matrix_(memory, fullMatrix ? std::size_t(records) * (records + 1) : 0),
      differences_(memory, std::size_t(groupCount + 2) * (records + 1)),
      rows_(memory, records + 1),
      multipliers_(memory, records + 1),
      cramerBlock_(memory, std::size_t(groupCount + 1) * (groupCount + 1)) {}

void RippleSolve::clear() {
    for (int g = 0; g < groups; ++g)
        delta[g] = previous[g] = 0;
}

void RippleSolve::setEquations(const ExtremalSet& set, const Grid& grid) {
    int s = 1;
    for (int j = 0; j < set.size; ++j) {
        const ExtremalRecord& r = set.current[j];
        const int i = r.index;
        coefficient_[j] = (r.flags & (kExtForced | kExtBoundBits)) ? 0.0 : grid.sign[i] * s / grid.weight[i];
        if (!(r.flags & kExtForced)) s = -s;
        target_[j] = (r.flags & kExtOnLower) ? grid.lower[i] : (r.flags & kExtOnUpper) ? grid.upper[i] : grid.target[i];
    }
}

// One group: delta = sum c_j t_j / sum c_j e_j with the classic weights
// c_j = 1 / prod 2 (x_j - x_l) over all R records.
int RippleSolve::solveOneGroup(const ExtremalSet& set, const Grid& grid, WeightProducts& products, int terms) {
    double* xs = multipliers_.data();  // record abscissae, contiguous
    for (int j = 0; j < set.size; ++j)
        xs[j] = set.current[j].x;
    products.compute(xs, nullptr, set.size, set.size, terms, classicWeights_.data());
    double num = 0, den = 0, size = 0;
    bool contributes = false;
    int s = 1;
    for (int j = 0; j < set.size; ++j) {
        const ExtremalRecord& r = set.current[j];
        const int i = r.index;
        num += classicWeights_[j] * target_[j];
        size += std::fabs(classicWeights_[j] * target_[j]);
        if (!(r.flags & (kExtForced | kExtBoundBits)) && grid.singlePoint[i] == 0) {
            den += classicWeights_[j] * grid.sign[i] * s / grid.weight[i];
            contributes = true;
        }
        if (!(r.flags & kExtForced)) s = -s;
    }
    if (!contributes) return kNoRippleEquation;
    delta[0] = num / den;
    // The numerator cancels down from terms of this size: its rounding
    // error, carried through the quotient, is the noise level of delta.
    noise = std::fabs(size / den) * std::numeric_limits<double>::epsilon() * set.size;
    return kConverged;
}

// Several groups: Gaussian elimination with partial pivoting (eliminate) on
// the full R x (R+1) system [cos(k w_j) | ripple columns | target].
int RippleSolve::solveElimination(const ExtremalSet& set, const Grid& grid, int terms) {
    const int width = set.size + 1;
    for (int j = 0; j < set.size; ++j) {
        double* row = matrix_.data() + std::size_t(j) * width;
        const double w = set.current[j].omega;
        for (int k = 0; k < terms; ++k)
            row[k] = std::cos(k * w);
        for (int g = 0; g < groups; ++g)
            row[terms + g] = 0;
        row[terms + grid.group[set.current[j].index]] = coefficient_[j];
        row[set.size] = target_[j];
        rows_[j] = row;
    }
    for (int g = 0; g < groups; ++g) {
        bool any = false;
        for (int j = 0; j < set.size && !any; ++j)
            any = rows_[j][terms + g] != 0;
        if (!any) return kNoRippleEquation;
    }
    double** a = rows_.data();
    (void)eliminate(a, set.size, set.size);
    // Back substitution for the ripple components only, last first.
    for (int g = groups - 1; g >= 0; --g) {
        const int row = terms + g;
        double rhs = a[row][set.size];
        for (int h = g + 1; h < groups; ++h)
            rhs -= delta[h] * a[row][terms + h];
        delta[g] = rhs / a[row][row];
    }
    return kConverged;
}

// Forward elimination with partial pivoting of the `size` rows a[0..size)
// over columns up to `lastColumn`, exchanging row pointers; a column with no
// non-zero pivot is passed over.  Returns -1 after an odd number of
// exchanges, else 1.
double RippleSolve::eliminate(double** a, int size, int lastColumn) {
    double sign = 1;
    for (int c = 0; c < size; ++c) {
        int pivot = c;
        double best = std::fabs(a[c][c]);
        for (int r = c + 1; r < size; ++r)
            if (std::fabs(a[r][c]) > best) {
                best = std::fabs(a[r][c]);
                pivot = r;
            }
        if (best == 0) continue;
        if (pivot != c) {
            std::swap(a[c], a[pivot]);
            sign = -sign;
        }
        for (int r = c + 1; r < size; ++r)
            multipliers_[r] = a[r][c] / a[c][c];
        for (int r = c + 1; r < size; ++r)
            for (int col = c + 1; col <= lastColumn; ++col)
                a[r][col] -= multipliers_[r] * a[c][col];
    }
    return sign;
}

// Determinant of the size x size block in cramerBlock_ by that elimination:
// product of the pivots, negated per row exchange.
double RippleSolve::determinant(int size) {
    double** a = rows_.data();
    for (int r = 0; r < size; ++r)
        a[r] = cramerBlock_.data() + std::size_t(r) * size;
    double det = eliminate(a, size, size - 1);
    for (int c = 0; c < size; ++c)
        det *= a[c][c];
    return det;
}

// Several groups, fast: divided differences eliminate P, leaving D+1
// equations for (leading coefficient, ripples), solved by Cramer's rule.
int RippleSolve::solveDividedDifferences(const ExtremalSet& set, const Grid& grid, int terms) {
    const int width = set.size + 1;
    const int rows = groups + 2;
    auto row = [&](int r) { return differences_.data() + std::size_t(r) * width; };
    for (int j = 0; j < set.size; ++j) {
        row(0)[j] = set.current[j].x;
        for (int g = 0; g < groups; ++g)
            row(1 + g)[j] = 0;
        row(1 + grid.group[set.current[j].index])[j] = coefficient_[j];
        row(groups + 1)[j] = target_[j];
    }
    for (int g = 0; g < groups; ++g) {
        bool any = false;
        for (int j = 0; j < set.size && !any; ++j)
            any = row(1 + g)[j] != 0;
        if (!any) return kNoRippleEquation;
    }
    // Interleave the columns so neighbouring points are far apart in the
    // difference table; column R of each row is scratch for the reorder.
    const int q = groups + 1, h = set.size / q, rest = set.size % q;
    for (int r = 0; r < rows; ++r) {
        double* v = row(r);
        double* reordered = multipliers_.data();
        for (int k = 0; k < rest; ++k)
            reordered[k] = v[set.size - 1 - k];
        for (int t = 0; t < h; ++t)
            for (int u = 0; u <= groups; ++u)
                reordered[rest + t * q + u] = v[t + u * h];
        for (int k = 0; k < set.size; ++k)
            v[k] = reordered[k];
    }
    const double* x = row(0);
    for (int j = 1; j < terms; ++j)
        for (int k = j; k < set.size; ++k) {
            const double dx = x[k] - x[j - 1];
            for (int r = 1; r <= groups + 1; ++r) {
                double* v = row(r);
                v[k] = (v[k] - v[j - 1]) / dx;
            }
        }
    for (int k = terms - 1; k < set.size; ++k)
        row(0)[k] = 1;

    const int n = groups + 1;
    auto loadBlock = [&](int replaced) {
        for (int r = 0; r < n; ++r) {
            const double* src = row(r == replaced ? groups + 1 : r);
            for (int c = 0; c < n; ++c)
                cramerBlock_[std::size_t(r) * n + c] = src[terms - 1 + c];
        }
    };
    loadBlock(-1);
    const double det0 = determinant(n);
    for (int g = 0; g < groups; ++g) {
        loadBlock(g + 1);
        delta[g] = determinant(n) / det0;
    }
    return kConverged;
}

bool RippleSolve::worthRefining(int records) const {
    return groups == 1 && records >= kRefineRecords && std::fabs(noise) > kRefineNoise * std::fabs(delta[0]);
}

// With a thousand records and more, the classic quotient for delta cancels
// down from terms far larger than itself (noise), and P through the
// nodes then misses the ripple node by that noise times the interpolant's
// growth there: 1e-11 to 1e-9 for 2001 to 8001 taps, beyond what the check
// of the finished taps allows.  Delta is taken again from the condition
// that P through the nodes meets the ripple node, in extended precision:
// with I_t and I_c the interpolants of the targets t and the ripple
// coefficients c at the ripple node, I_t - delta I_c = t_r - delta c_r.
void RippleSolve::refine(const ExtremalSet& set, const Interpolant& p) {
    int r = -1;
    for (int j = 0; j < set.size; ++j)
        if (set.current[j].flags & kExtRippleNode) r = j;
    if (r < 0) return;
    const std::vector<Extended> weights = p.extendedWeights();
    const Extended x = set.current[r].x;
    Extended den = 0, targets = 0, coefficients = 0;
    for (int k = 0; k < p.count; ++k) {
        const Extended dx = x - p.x[k];
        if (dx == 0) return;
        const Extended t = weights[k] / dx;
        den += t;
        targets += t * target_[p.position[k]];
        coefficients += t * coefficient_[p.position[k]];
    }
    const Extended refined = (target_[r] - targets / den) / (coefficient_[r] - coefficients / den);
    // A value far from the classic one (beyond its noise) is not trusted.
    if (!(std::fabs(refined - delta[0]) <= kRefineReach * noise)) return;
    delta[0] = static_cast<double>(refined);
}

void RippleSolve::setNodeValues(const ExtremalSet& set, const Grid& grid, Interpolant& p) {
    // Node values: the target shifted by the signed ripple of its group.
    // The same value at the ripple nodes is what P should take there; all
    // R values are kept for the check of the finished taps.
    int s = 1;
    int k = 0;
    for (int j = 0; j < set.size; ++j) {
        const ExtremalRecord& r = set.current[j];
        const int i = r.index;
        double v;
        if (r.flags & kExtOnLower)
            v = grid.lower[i];
        else if (r.flags & kExtOnUpper)
            v = grid.upper[i];
        else if ((r.flags & kExtForced) || grid.singlePoint[i] != 0)
            v = grid.target[i];
        else
            v = grid.target[i] - grid.sign[i] * s * delta[grid.group[i]] / grid.weight[i];
        if (!(r.flags & kExtRippleNode)) p.value[k++] = v;
        recordIndex[j] = i;
        recordValue[j] = v;
        if (!(r.flags & kExtForced)) s = -s;
    }
    recordCount = set.size;
    forcedRecords = set.forcedCount;
}

}  // namespace remez
