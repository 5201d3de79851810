// Readers for the numeric inputs of modules that take positional arrays
// (the filter designers).  Every check that fails raises the module's own
// error identifier with a text of the form "Argument 3 ('gridFreq') must be
// ...", naming the slot (1-based) and the argument, so a script sees which
// input to fix.
#ifndef KIT_NUMERIC_ARGUMENTS_H
#define KIT_NUMERIC_ARGUMENTS_H

#include <cstddef>
#include <span>

#include "orvana/ova.h"

namespace kit {

// The positive weights the designers accept.  Their ratios stay within
// 1e150 and weighted errors far inside the double range, which a weight of
// 1e-320 (its inverse overflows) or 1e300 would not.
inline constexpr double kSmallestWeight = 1e-75;
inline constexpr double kLargestWeight = 1e75;

class NumericArguments {
public:
    // errorId: the module's identifier ("dsp:iirp:OrxErr"); names: one per
    // input slot; prhs: the call's inputs (as many as names).  The strings
    // must outlive the reader.
    NumericArguments(const char* errorId, std::span<const char* const> names, const ovaArray* const* prhs)
        : errorId_(errorId), names_(names), prhs_(prhs) {}

    // Raises the module's error with a printf-formatted text (never returns).
    [[noreturn]] void fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The same, the text prefixed with "Argument k ('name') ".
    [[noreturn]] void failAt(int slot, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // The values of a real double array; empty for an absent or empty input.
    std::span<const double> doubles(int slot) const;
    // As doubles, with at least count values (what says what they are for).
    std::span<const double> atLeast(int slot, std::size_t count, const char* what) const;
    // The first value; must be finite.
    double scalar(int slot) const;
    // The first value truncated to an integer in [lo, hi].
    int wholeNumber(int slot, int lo, int hi) const;

    // Checks on values read from a slot.
    void requireFinite(int slot, std::span<const double> values) const;
    void requireAscending(int slot, std::span<const double> values, bool strictly) const;
    // Each 0 or from kSmallestWeight to kLargestWeight, not all zero.
    void requireWeights(int slot, std::span<const double> values) const;
    // The same for weights that must all be positive.
    void requirePositiveWeights(int slot, std::span<const double> values) const;

private:
    const char* errorId_;
    std::span<const char* const> names_;
    const ovaArray* const* prhs_;
};

}  // namespace kit

#endif
