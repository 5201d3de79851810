// Moves every zero and pole outside the unit circle to its mirror image
// inside, scaling the gain so that the magnitude response is unchanged.
#ifndef IIRP_REFLECTION_H
#define IIRP_REFLECTION_H

#include "iirp/lpnorm_design.h"

namespace iirp {

// x: gain followed by nb numerator and na denominator factor parameters, as
// described by kinds.  Numerator factors first, then denominator factors.
void reflectIntoUnitCircle(double* x, const ParamKind* kinds, int nb, int na);

}  // namespace iirp

#endif
