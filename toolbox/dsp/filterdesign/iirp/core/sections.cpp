// Section conversion and the p continuation loop.
#include <algorithm>
#include <cmath>

#include "iirp/lpnorm_design.h"

namespace iirp {

void toSections(double* params, int n, const ParamKind* kinds) {
    for (int i = 0; i < n;) {
        if (kinds[i].kind == kPairCosine && i + 1 < n) {
            // Both values are copied first because the second coefficient needs r after params[i]
            // is overwritten.
            const double g = params[i], r = params[i + 1];
            params[i] = -2.0 * r * g;
            params[i + 1] = r * r;
            i += 2;
        } else if (i + 1 < n) {
            // Roots 0.5 and 0.2 become -0.7 and 0.1, the section 1 - 0.7 z^-1 + 0.1 z^-2.
            const double rho1 = params[i], rho2 = params[i + 1];
            params[i] = -(rho1 + rho2);
            params[i + 1] = rho1 * rho2;
            i += 2;
        } else {
            params[i] = -params[i];
            i += 1;
        }
    }
}

double pContinuation(int p0, int p1, const std::function<double(int)>& optimize) {
    if (p1 < p0) return 0.0;
    double previous = 1e99;
    double f = 0.0;
    int p = p0;
    for (;;) {
        f = optimize(p);
        // A negative result is not compared and leaves previous alone, so the next p is still
        // tried.
        if (f >= 0.0) {
            const bool settled = std::fabs(f - previous) / f < 0.001;
            previous = f;
            if (settled) break;
        }
        if (p >= p1) break;
        // Doubling in 64 bits cannot overflow, and the cap ends exactly on p1: 2 to 10 runs 2, 4,
        // 8, 10.
        p = static_cast<int>(std::min<long long>(std::max(2LL * p, p + 1LL), p1));
    }
    return f;
}

}  // namespace iirp
