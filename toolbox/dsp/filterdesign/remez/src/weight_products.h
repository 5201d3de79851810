// Barycentric weights 1 / prod_j 2 (x_k - x_j) of points chosen from the
// extremal list, in the factor order of the classic program: m passes over
// the list, pass l taking positions l, l + m, l + 2m, ... with
// m = trunc((M - 1) / 15) + 1, every factor doubled.  The passes and the
// doubling keep long products within double range.  Used for the weights of
// P's nodes and for the classic weights of the one-group ripple.
#ifndef REMEZ_SRC_WEIGHT_PRODUCTS_H
#define REMEZ_SRC_WEIGHT_PRODUCTS_H

#include <cstdint>

#include "filterdesign/work_memory.h"
#include "remez/design.h"

namespace remez {

class WeightProducts {
public:
    WeightProducts(WorkMemory& memory, int records);

    // out[k] for the count points xs at the ascending list positions
    // positions[k] (every position 0..records-1 when positions is null),
    // for a P of `terms` cosine terms.
    void compute(const double* xs, const std::int32_t* positions, int count, int records, int terms, double* out);

private:
    // Factor abscissae in order, and the point each skips (its own).
    filterdesign::WorkArray<double> factorX_;
    filterdesign::WorkArray<std::int32_t> factorSkip_;
};

}  // namespace remez

#endif
