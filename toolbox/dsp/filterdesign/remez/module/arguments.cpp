/*
 * Input checking in two passes. The first turns the raw input arrays into one plain record:
 * options come first because the group count and filter type steer later checks, then the
 * frequency grid, whose length sets how many values the desired, weight, bound and group arrays
 * must hold. The second runs once the number of bands is settled and covers what depends on it,
 * namely the band weights, the edge codes and the smallest usable grid. The record holds pointers
 * rather than copies, so the arrays behind them must stay in place while it is used.
 */
#include "arguments.h"

#include <cmath>

#include "help.h"
#include "kit/messages.h"
#include "kit/numeric_arguments.h"
#include "remez/design.h"

namespace remez::module {

namespace {

// Longest filter the module designs; keeps every size within int range.
constexpr int kMaxFilterLength = 1000000;

kit::NumericArguments reader(const ovaArray* const* prhs) {
    return kit::NumericArguments(kInputErrorId, kInputNames, prhs);
}

// Whole number from a double, NaN and out-of-range values mapped to fallback.
int wholeNumber(double v, int fallback) {
    // The negated comparison also catches NaN, for which every ordering is false. The 2e9 limit
    // lies below the largest 32-bit int, so the cast is always defined; 2.9 becomes 2.
    if (!(std::fabs(v) < 2e9)) return fallback;
    return static_cast<int>(std::trunc(v));
}

// Only the first element counts. The fail call must not return, because the line after it
// dereferences v.
double optionValue(const kit::NumericArguments& in, const ovaArray* options, const char* field) {
    const ovaArray* v = ovaGetField(options, 0, field);
    if (v == nullptr || !ovaIsDouble(v) || ovaGetNumberOfElements(v) < 1)
        in.fail("Option field '%s' is missing from argument 11 ('options') or is not a number.", field);
    return ovaGetPr(v)[0];
}

// Finite, ascending (strictly or not) and within [0, 1] (1 is half the
// sampling rate).
void requireFrequencies(const kit::NumericArguments& in, int slot, std::span<const double> v,
                        bool strictly) {
    in.requireFinite(slot, v);
    // NaN would pass both comparisons, so the finiteness check has to come first.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] < 0 || v[i] > 1)
            in.failAt(slot, "holds %s at element %zu; frequencies run from 0 to 1 (half the sampling rate).",
                      kit::exactText(v[i]).c_str(), i + 1);
    in.requireAscending(slot, v, strictly);
}

// A bound array: finite, or infinite on its own side (no bound there).
void requireBound(const kit::NumericArguments& in, int slot, std::span<const double> v, double open) {
    // NaN differs from every value, open included, so it is rejected along with an infinity on the
    // wrong side.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!std::isfinite(v[i]) && v[i] != open)
            in.failAt(slot, "holds %g at element %zu; a bound must be finite or %s.", v[i], i + 1,
                      open < 0 ? "-Inf" : "Inf");
}

}  // namespace

Arguments readArguments(const ovaArray* prhs[]) {
    const kit::NumericArguments in = reader(prhs);
    Arguments args;

    const ovaArray* options = prhs[10];
    if (options == nullptr || !ovaIsStruct(options) || ovaGetNumberOfElements(options) < 1)
        in.failAt(10, "must be a structure.");
    Options& o = args.options;
    // The fallback 0 lies outside the accepted range, so a NaN or huge dof ends in the range error
    // below.
    o.dof = wholeNumber(optionValue(in, options, "dof"), 0);
    o.fast = optionValue(in, options, "fast") != 0;
    // A type outside 1 to 4, including the fallback 0, skips the length rules below; the design's
    // setup reports it.
    o.ftype = wholeNumber(optionValue(in, options, "ftype"), 0);
    o.check = optionValue(in, options, "check") != 0;
    o.minOrder = optionValue(in, options, "minOrder") != 0;
    o.newFeatures = optionValue(in, options, "newFeatures") != 0;
    // Unlike the flags above, a negative number or NaN leaves this one off.
    o.minPhase = optionValue(in, options, "minPhase") > 0;
    if (o.dof < 1 || o.dof > 1000) in.fail("Option field 'dof' must be a number of ripple groups from 1 to 1000.");

    args.filterLength = in.wholeNumber(0, 1, kMaxFilterLength);
    if (o.ftype >= 1 && o.ftype <= 4) {
        // Parity alone would let a single tap through for type 3, hence its minimum of 3.
        const int minimum = o.ftype == 3 ? 3 : o.ftype == 4 ? 2 : 1;
        if (args.filterLength < minimum) in.failAt(0, "must be at least %d for filter type %d.", minimum, o.ftype);
        // Types 1 and 3 have a centre tap, 2 and 4 do not.
        const bool odd = args.filterLength % 2 == 1;
        // For example, 8 taps with type 1 gives odd = false against true, and the message asks for
        // an odd length.
        if (odd != (o.ftype == 1 || o.ftype == 3))
            in.failAt(0, "is %d; filter type %d needs an %s length.", args.filterLength, o.ftype,
                      odd ? "even" : "odd");
    }

    const std::span<const double> edges = in.atLeast(1, 2, "one band is two edges");
    // Equal neighbours are allowed because a band may have zero width; the grid below must rise
    // strictly.
    requireFrequencies(in, 1, edges, false);
    args.edgeCount = edges.size();
    args.bandEdges = edges.data();

    const std::span<const double> freq = in.atLeast(2, 1, "at least one grid point");
    // The design keeps grid indices in 32-bit integers, so the count must stay well below their
    // limit.
    if (freq.size() > 100000000) in.failAt(2, "holds more grid points than the design supports.");
    requireFrequencies(in, 2, freq, true);
    args.gridCount = freq.size();
    args.gridFreq = freq.data();
    const std::size_t G = args.gridCount;
    // Values beyond the first G are dropped here and never checked.
    const std::span<const double> desired = in.atLeast(3, G, "one per grid point").first(G);
    in.requireFinite(3, desired);
    args.gridDesired = desired.data();
    const std::span<const double> weight = in.atLeast(4, G, "one per grid point").first(G);
    in.requireWeights(4, weight);
    args.gridWeight = weight.data();

    // Lengths are only recorded here, since a band merge can change how many values are needed;
    // checkBandArrays compares them later.
    const std::span<const double> bandWeights = in.doubles(5);
    args.bandWeights = bandWeights.data();
    args.bandWeightCount = bandWeights.size();
    const std::span<const double> codes = in.doubles(6);
    in.requireFinite(6, codes);
    args.edgeCodes = codes.data();
    args.edgeCodeCount = codes.size();
    for (int slot : {7, 8}) {
        // An empty array leaves the pointer null, which means no bound on that side.
        if (in.doubles(slot).empty()) continue;
        const std::span<const double> bound = in.atLeast(slot, G, "one per grid point, or empty").first(G);
        requireBound(in, slot, bound, slot == 7 ? -INFINITY : INFINITY);
        (slot == 7 ? args.gridLower : args.gridUpper) = bound.data();
    }
    if (args.gridLower != nullptr && args.gridUpper != nullptr)
        for (std::size_t i = 0; i < G; ++i)
            if (args.gridLower[i] > args.gridUpper[i])
                in.failAt(7, "holds %s at grid point %zu, above the upper bound %s there.",
                          kit::exactText(args.gridLower[i]).c_str(), i + 1, kit::exactText(args.gridUpper[i]).c_str());
    args.gridGroup = in.atLeast(9, G, "one per grid point").data();
    for (std::size_t i = 0; i < G; ++i) {
        // Converts to a 0-based group: with dof = 2, a value of 2 gives 1 and passes, while 3
        // gives 2 and fails. The negated test also rejects NaN.
        const double g = std::trunc(args.gridGroup[i] - 1);
        if (!(g >= 0 && g < o.dof))
            in.failAt(9, "holds %g at grid point %zu; groups run from 1 to dof = %d.", args.gridGroup[i], i + 1,
                      o.dof);
    }
    return args;
}

// Relies on the filter length, options and grid count that readArguments has already checked.
void checkBandArrays(const ovaArray* prhs[], const Arguments& args, int bandCount) {
    const kit::NumericArguments in = reader(prhs);
    const std::size_t B = static_cast<std::size_t>(bandCount);
    in.requirePositiveWeights(5, in.atLeast(5, B, "one per band").first(B));
    // Called for its length check alone; the values were found finite earlier.
    in.atLeast(6, 2 * B, "one per band edge");
    // Every extremal needs a grid point of its own.
    const int groups = bandCount == 1 ? 1 : args.options.dof;
    // One extremal per cosine term plus one per ripple group: 11 terms and 2 groups need 13 grid
    // points. A single band counts as one group whatever dof says, so the same 11 terms then need
    // 12.
    const std::size_t needed = static_cast<std::size_t>(cosineTerms(args.filterLength, args.options.ftype)) + groups;
    if (args.gridCount < needed)
        in.failAt(2, "holds %zu grid points; a filter of %d taps (type %d) with %d ripple group%s needs at least %zu. "
                     "Use a denser grid or a shorter filter.",
                  args.gridCount, args.filterLength, args.options.ftype, groups, groups == 1 ? "" : "s", needed);
}

}  // namespace remez::module
