// Precisions beyond double, for the checks and samples where double
// precision loses the digits that matter.  Extended is long double: a
// 64-bit significand on x86-64 (the x87 format, in hardware), 113 bits on
// arm64 (IEEE binary128, in software).  Quad has 113 bits in software where
// Extended has fewer (__float128 on x86-64); where Extended already has
// them, or no such type exists, Quad is Extended and kQuadBeyondExtended is
// false: a step in Quad would only repeat the one in Extended.
#ifndef REMEZ_SRC_PRECISION_H
#define REMEZ_SRC_PRECISION_H

#include <cfloat>
#include <cmath>
#include <type_traits>

namespace remez {

using Extended = long double;

#if LDBL_MANT_DIG < 113 && defined(__SIZEOF_FLOAT128__)
using Quad = __float128;
constexpr bool kQuadBeyondExtended = true;
#else
using Quad = Extended;
constexpr bool kQuadBeyondExtended = false;
#endif

// v scaled by a power of two into [1/2, 1), the power added to exponent.
// A Quad that is not long double takes its exponent from its long double
// conversion (the same exponent range); the scaling itself is exact.
template <typename Real>
Real scaledDown(Real v, int& exponent) {
    int e = 0;
    if constexpr (std::is_same_v<Real, Extended>) {
        v = std::frexp(v, &e);
        exponent += e;
        return v;
    } else {
        std::frexp(static_cast<Extended>(v), &e);
        exponent += e;
        return v * static_cast<Real>(std::ldexp(Extended(1), -e));
    }
}

}  // namespace remez

#endif
