// Inputs and result checks shared by the two IIR designer targets
// (orxrecfit, and orxrecfitcon with maxRadius as input 7).
#pragma once

#include <vector>

#include "designer_inputs.h"

namespace designer_fuzz {

// Orders of 0 to 8, bands, a grid with room for the orders, desired
// magnitudes, weights, p ranges, densities, starting gains and, now and
// then, starting sections; then a few inputs spoilt.
std::vector<Value> iirInputs(FuzzedDataProvider& bytes, bool withMaxRadius);

// What is wrong with a completed design whose zeros may lie up to
// `zeroRadius` and poles up to `poleRadius` from the origin: an lpError
// the modules do not give, sections or a gain that are not finite, or
// roots beyond those radii.
const char* checkIirDesign(const CallOutcome& outcome, double zeroRadius, double poleRadius);

}  // namespace designer_fuzz
