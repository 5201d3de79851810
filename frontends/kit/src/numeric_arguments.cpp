/*
 * Checks the numeric inputs of a module and turns them into spans, numbers and whole numbers,
 * raising under the module's own error identifier when one does not fit. Reading starts at
 * doubles, which atLeast builds on; scalar and wholeNumber take the first element of what atLeast
 * returns. The require methods work on spans already read and take the slot just to name the
 * argument in the message. The spans point into the host's arrays and are valid only as long as
 * those are.
 */
#include "kit/numeric_arguments.h"

#include <cmath>
#include <string>

#include "kit/messages.h"

namespace kit {

void NumericArguments::fail(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string text = messageFromList(format, args);
    va_end(args);
    // The finished text is passed as an argument of "%s", so a percent sign in it is not taken for
    // a format a second time.
    raiseWithId(errorId_, "%s", text.c_str());
}

// Slots count from 0 and messages from 1: slot 2 is reported as argument 3. The slot also picks
// the name, so names_ must follow the order of prhs_.
void NumericArguments::failAt(int slot, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string text = messageFromList(format, args);
    va_end(args);
    raiseWithId(errorId_, "Argument %d ('%s') %s", slot + 1, names_[static_cast<std::size_t>(slot)], text.c_str());
}

std::span<const double> NumericArguments::doubles(int slot) const {
    const ovaArray* a = prhs_[slot];
    // Comes before the type test, so a missing or empty argument of any type gives an empty span;
    // callers that need values use atLeast.
    if (a == nullptr || ovaGetNumberOfElements(a) == 0) return {};
    if (!ovaIsDouble(a)) failAt(slot, "must be a real double array.");
    return {ovaGetPr(a), ovaGetNumberOfElements(a)};
}

std::span<const double> NumericArguments::atLeast(int slot, std::size_t count, const char* what) const {
    const std::span<const double> values = doubles(slot);
    if (values.size() < count)
        failAt(slot, "has %zu value%s; it needs at least %zu (%s).", values.size(), values.size() == 1 ? "" : "s",
               count, what);
    return values;
}

double NumericArguments::scalar(int slot) const {
    const double v = atLeast(slot, 1, "a number")[0];
    if (!std::isfinite(v)) failAt(slot, "must be a finite number, not %g.", v);
    return v;
}

// Cuts the fraction off before the range test: 3.9 becomes 3, and -0.5 passes a lower limit of 0.
// The test is written as a negation so that NaN fails it, which keeps the cast to int defined.
int NumericArguments::wholeNumber(int slot, int lo, int hi) const {
    const double v = std::trunc(atLeast(slot, 1, "a whole number")[0]);
    if (!(v >= lo && v <= hi))
        failAt(slot, "is %s; it must be a whole number from %d to %d.", exactText(v).c_str(), lo, hi);
    return static_cast<int>(v);
}

void NumericArguments::requireFinite(int slot, std::span<const double> values) const {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!std::isfinite(values[i])) failAt(slot, "holds %g at element %zu; every value must be finite.", values[i], i + 1);
}

void NumericArguments::requireAscending(int slot, std::span<const double> values, bool strictly) const {
    for (std::size_t i = 1; i < values.size(); ++i)
        if (strictly ? !(values[i] > values[i - 1]) : !(values[i] >= values[i - 1]))
            failAt(slot, "must be %sascending; element %zu (%s) follows %s.", strictly ? "strictly " : "", i + 1,
                   exactText(values[i]).c_str(), exactText(values[i - 1]).c_str());
}

// Zero is allowed for single weights but not for all of them; an empty span fails too, since it
// holds no positive weight.
void NumericArguments::requireWeights(int slot, std::span<const double> values) const {
    bool anyPositive = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] != 0 && !(values[i] >= kSmallestWeight && values[i] <= kLargestWeight))
            failAt(slot, "holds %s at element %zu; a weight is 0 or from %g to %g.", exactText(values[i]).c_str(), i + 1,
                   kSmallestWeight, kLargestWeight);
        anyPositive = anyPositive || values[i] > 0;
    }
    if (!anyPositive) failAt(slot, "holds no positive weight; at least one weight must be above 0.");
}

// Unlike requireWeights it makes no exception for 0, and it accepts an empty span.
void NumericArguments::requirePositiveWeights(int slot, std::span<const double> values) const {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!(values[i] >= kSmallestWeight && values[i] <= kLargestWeight))
            failAt(slot, "holds %s at element %zu; a weight is from %g to %g.", exactText(values[i]).c_str(), i + 1,
                   kSmallestWeight, kLargestWeight);
}

}  // namespace kit
