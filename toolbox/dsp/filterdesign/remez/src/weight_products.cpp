/*
 * Lists the chosen points' abscissae once in interleaved order, so the kernel takes every point's
 * factors in that order.
 */
#include "weight_products.h"

#include "kernels.h"

namespace remez {

WeightProducts::WeightProducts(WorkMemory& memory, int records)
    : factorX_(memory, records), factorSkip_(memory, records) {}

void WeightProducts::compute(const double* xs, const std::int32_t* positions, int count, int records, int terms,
                             double* out) {
    // Integer division truncates: 15 terms give one pass, 31 give 30 / 15 + 1 = 3.
    const int stride = (terms - 1) / 15 + 1;
    int factors = 0;
    for (int pass = 0; pass < stride; ++pass) {
        int point = 0;  // the point at list position j, if any
        for (int j = pass; j < records; j += stride) {
            if (positions != nullptr) {
                // Ascending positions let point only advance within a pass.
                while (point < count && positions[point] < j)
                    ++point;
                if (point == count || positions[point] != j) continue;
            } else {
                // Here xs must hold a value for every record.
                point = j;
            }
            factorX_[factors] = xs[point];
            factorSkip_[factors] = point;
            ++factors;
        }
    }
    kernels::inverseProducts(xs, count, factorX_.data(), factorSkip_.data(), factors, out);
}

}  // namespace remez
