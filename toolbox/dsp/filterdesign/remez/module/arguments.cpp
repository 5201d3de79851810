#include "arguments.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "remez/design.h"

namespace remez::module {

namespace {

constexpr const char* kInputErrorId = "dsp:remez2c:OrxErr";
// Longest filter the module designs; keeps every size within int range.
constexpr int kMaxFilterLength = 1000000;

const char* const kInputNames[] = {"filterLength", "bandEdges", "gridFreq", "gridDesired",
                                   "gridWeight", "bandWeights", "edgeCodes", "gridLower",
                                   "gridUpper", "gridGroup", "options"};

const ovaArray* numericInput(const ovaArray* prhs[], int slot) {
    const ovaArray* a = prhs[slot];
    if (a == nullptr || !ovaIsDouble(a))
        inputError("Argument %d ('%s') must be a real double array.", slot + 1, kInputNames[slot]);
    return a;
}

const double* arrayAtLeast(const ovaArray* prhs[], int slot, std::size_t count, const char* what) {
    const ovaArray* a = numericInput(prhs, slot);
    std::size_t have = ovaGetNumberOfElements(a);
    if (have < count)
        inputError("Argument %d ('%s') has %zu values; it needs %zu (%s).", slot + 1, kInputNames[slot], have,
                   count, what);
    return ovaGetPr(a);
}

// Whole number from a double, NaN and out-of-range values mapped to fallback.
int wholeNumber(double v, int fallback) {
    if (!(std::fabs(v) < 2e9)) return fallback;
    return static_cast<int>(std::trunc(v));
}

void requireFinite(int slot, const double* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            inputError("Argument %d ('%s') holds %g at element %zu; every value must be finite.", slot + 1,
                       kInputNames[slot], v[i], i + 1);
}

// Finite, ascending (strictly or not) and within [0, 1] (1 is half the
// sampling rate).
void requireFrequencies(int slot, const double* v, std::size_t n, bool strictly) {
    requireFinite(slot, v, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (v[i] < 0 || v[i] > 1)
            inputError("Argument %d ('%s') holds %g at element %zu; frequencies run from 0 to 1 (half the sampling "
                       "rate).",
                       slot + 1, kInputNames[slot], v[i], i + 1);
        if (i > 0 && (strictly ? !(v[i] > v[i - 1]) : !(v[i] >= v[i - 1])))
            inputError("Argument %d ('%s') must be %sascending; element %zu (%g) follows %g.", slot + 1,
                       kInputNames[slot], strictly ? "strictly " : "", i + 1, v[i], v[i - 1]);
    }
}

double optionValue(const ovaArray* options, const char* field) {
    const ovaArray* v = ovaGetField(options, 0, field);
    if (v == nullptr || !ovaIsDouble(v) || ovaGetNumberOfElements(v) < 1)
        inputError("Option field '%s' is missing from argument 11 ('options') or is not a number.", field);
    return ovaGetPr(v)[0];
}

}  // namespace

void inputError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    orxErrMsgIdAndTxt(kInputErrorId, text);
}

Arguments readArguments(const ovaArray* prhs[]) {
    Arguments args;

    const ovaArray* options = prhs[10];
    if (options == nullptr || !ovaIsStruct(options) || ovaGetNumberOfElements(options) < 1)
        inputError("Argument 11 ('options') must be a structure.");
    Options& o = args.options;
    o.dof = wholeNumber(optionValue(options, "dof"), 0);
    o.fast = optionValue(options, "fast") != 0;
    o.ftype = wholeNumber(optionValue(options, "ftype"), 0);
    o.check = optionValue(options, "check") != 0;
    o.minOrder = optionValue(options, "minOrder") != 0;
    o.newFeatures = optionValue(options, "newFeatures") != 0;
    o.minPhase = optionValue(options, "minPhase") > 0;
    if (o.dof < 1 || o.dof > 1000) inputError("Option field 'dof' must be a number of ripple groups from 1 to 1000.");

    const double* length = arrayAtLeast(prhs, 0, 1, "the filter length");
    double n = std::trunc(length[0]);
    if (!(n >= 1 && n <= kMaxFilterLength))
        inputError("Argument 1 ('filterLength') must be from 1 to %d taps.", kMaxFilterLength);
    args.filterLength = static_cast<int>(n);
    if (o.ftype >= 1 && o.ftype <= 4) {
        const int minimum = o.ftype == 3 ? 3 : o.ftype == 4 ? 2 : 1;
        if (args.filterLength < minimum)
            inputError("Argument 1 ('filterLength') must be at least %d for filter type %d.", minimum, o.ftype);
        // Types 1 and 3 have a centre tap, 2 and 4 do not.
        const bool odd = args.filterLength % 2 == 1;
        if (odd != (o.ftype == 1 || o.ftype == 3))
            inputError("Argument 1 ('filterLength') is %d; filter type %d needs an %s length.", args.filterLength,
                       o.ftype, odd ? "even" : "odd");
    }

    const ovaArray* edges = numericInput(prhs, 1);
    args.edgeCount = ovaGetNumberOfElements(edges);
    if (args.edgeCount < 2) inputError("Argument 2 ('bandEdges') needs at least one band (two edges).");
    args.bandEdges = ovaGetPr(edges);
    requireFrequencies(1, args.bandEdges, args.edgeCount, false);

    const ovaArray* freq = numericInput(prhs, 2);
    args.gridCount = ovaGetNumberOfElements(freq);
    if (args.gridCount < 1) inputError("Argument 3 ('gridFreq') must hold at least one grid point.");
    if (args.gridCount > 100000000) inputError("Argument 3 ('gridFreq') holds more grid points than the design supports.");
    args.gridFreq = ovaGetPr(freq);
    const std::size_t G = args.gridCount;
    requireFrequencies(2, args.gridFreq, G, true);
    args.gridDesired = arrayAtLeast(prhs, 3, G, "one per grid point");
    requireFinite(3, args.gridDesired, G);
    args.gridWeight = arrayAtLeast(prhs, 4, G, "one per grid point");
    requireFinite(4, args.gridWeight, G);
    bool anyWeight = false;
    for (std::size_t i = 0; i < G; ++i) {
        if (args.gridWeight[i] < 0)
            inputError("Argument 5 ('gridWeight') holds %g at element %zu; weights must not be negative.",
                       args.gridWeight[i], i + 1);
        anyWeight = anyWeight || args.gridWeight[i] > 0;
    }
    if (!anyWeight) inputError("Argument 5 ('gridWeight') holds no positive weight; at least one must be above 0.");
    const ovaArray* weights = numericInput(prhs, 5);
    args.bandWeights = ovaGetPr(weights);
    args.bandWeightCount = ovaGetNumberOfElements(weights);
    const ovaArray* codes = numericInput(prhs, 6);
    args.edgeCodes = ovaGetPr(codes);
    args.edgeCodeCount = ovaGetNumberOfElements(codes);
    requireFinite(6, args.edgeCodes, args.edgeCodeCount);
    for (int slot : {7, 8}) {
        const ovaArray* bound = numericInput(prhs, slot);
        if (ovaGetNumberOfElements(bound) == 0) continue;
        const double* values = arrayAtLeast(prhs, slot, G, "one per grid point, or empty");
        // An infinite bound on its own side means no bound there.
        const double open = slot == 7 ? -INFINITY : INFINITY;
        for (std::size_t i = 0; i < G; ++i)
            if (!std::isfinite(values[i]) && values[i] != open)
                inputError("Argument %d ('%s') holds %g at element %zu; a bound must be finite or %s.", slot + 1,
                           kInputNames[slot], values[i], i + 1, slot == 7 ? "-Inf" : "Inf");
        (slot == 7 ? args.gridLower : args.gridUpper) = values;
    }
    if (args.gridLower != nullptr && args.gridUpper != nullptr)
        for (std::size_t i = 0; i < G; ++i)
            if (args.gridLower[i] > args.gridUpper[i])
                inputError("Argument 8 ('gridLower') holds %g at grid point %zu, above the upper bound %g there.",
                           args.gridLower[i], i + 1, args.gridUpper[i]);
    args.gridGroup = arrayAtLeast(prhs, 9, G, "one per grid point");
    for (std::size_t i = 0; i < G; ++i) {
        const double g = std::trunc(args.gridGroup[i] - 1);
        if (!(g >= 0 && g < o.dof))
            inputError("Argument 10 ('gridGroup') holds %g at grid point %zu; groups run from 1 to dof = %d.",
                       args.gridGroup[i], i + 1, o.dof);
    }
    return args;
}

void checkBandArrays(const Arguments& args, int bandCount) {
    const std::size_t B = static_cast<std::size_t>(bandCount);
    if (args.bandWeightCount < B)
        inputError("Argument 6 ('bandWeights') has %zu values; it needs %zu (one per band).", args.bandWeightCount, B);
    if (args.edgeCodeCount < 2 * B)
        inputError("Argument 7 ('edgeCodes') has %zu values; it needs %zu (one per band edge).", args.edgeCodeCount,
                   2 * B);
    for (std::size_t b = 0; b < B; ++b)
        if (!(std::isfinite(args.bandWeights[b]) && args.bandWeights[b] > 0))
            inputError("Argument 6 ('bandWeights') holds %g at element %zu; band weights must be finite and above 0.",
                       args.bandWeights[b], b + 1);
    // Every extremal needs a grid point of its own.
    const int terms = args.options.ftype == 3 ? (args.filterLength + 1) / 2 - 1 : (args.filterLength + 1) / 2;
    const std::size_t needed = static_cast<std::size_t>(terms) + (bandCount == 1 ? 1 : args.options.dof);
    if (args.gridCount < needed)
        inputError("Argument 3 ('gridFreq') holds %zu grid points; a filter of %d taps (type %d) with %d ripple "
                   "group%s needs at least %zu. Use a denser grid or a shorter filter.",
                   args.gridCount, args.filterLength, args.options.ftype, bandCount == 1 ? 1 : args.options.dof,
                   bandCount == 1 || args.options.dof == 1 ? "" : "s", needed);
}

}  // namespace remez::module
