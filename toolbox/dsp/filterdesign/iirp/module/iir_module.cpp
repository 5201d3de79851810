/*
 * Sits between the host's argument arrays and the design core: readIirCall turns the inputs into
 * an IirCall, raiseOnInitFailure turns a failed initialisation into a host error, and storeResults
 * turns the finished parameters into the output arrays. Inputs are checked before any design work
 * starts, with trimming ahead of the finiteness checks, so surplus values are ignored rather than
 * rejected. storeResults must come last, because it overwrites the design's parameters with
 * section coefficients.
 */
#include "iir_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kit/messages.h"
#include "kit/numeric_arguments.h"

namespace iirp::module {

namespace {

// Entry order is input order: readIirCall uses positions in these lists as indices, so reordering
// an entry in the header means changing the indices there too.
constexpr auto kNames = kit::entryNames(kInputs);
constexpr auto kNamesWithRadius = kit::entryNames(kInputsWithRadius);

// Largest p the continuation runs to; u^p by squaring stays cheap.
constexpr double kMaxP = 1e9;

}  // namespace

// The returned spans still point into the prhs arrays, so the result is usable only as long as
// those inputs live.
IirCall readIirCall(const ovaArray* prhs[], const char* errorId, bool withMaxRadius) {
    const std::span<const char* const> names =
        withMaxRadius ? std::span<const char* const>(kNamesWithRadius) : std::span<const char* const>(kNames);
    const kit::NumericArguments args(errorId, names, prhs);
    // maxRadius takes index 6 when present and pushes every later input up by one: pRange is 6 or
    // 7, a1 is 10 or 11.
    const int shift = withMaxRadius ? 1 : 0;
    enum { numOrder, denOrder, bandEdges, gridFreq, gridDesired, gridWeight };
    const int pRange = 6 + shift, density = 7 + shift, initGain = 8 + shift, b1 = 9 + shift, a1 = 10 + shift;

    IirCall call;
    DesignSpec& spec = call.spec;
    spec.numOrder = args.wholeNumber(numOrder, 0, kMaxOrder);
    spec.denOrder = args.wholeNumber(denOrder, 0, kMaxOrder);

    // An odd last edge is ignored: trunc(E/2) bands.
    std::span<const double> edges = args.atLeast(bandEdges, 2, "one band: a low and a high edge");
    // Five edges give 5 / 2 * 2 = 4. Cutting before the checks lets the unused last edge hold
    // anything, even NaN.
    edges = edges.first(edges.size() / 2 * 2);
    args.requireFinite(bandEdges, edges);
    args.requireAscending(bandEdges, edges, false);
    // Equal edges would make the frequency step in placeSamples zero, and with it the divisor at a
    // grid point lying on the edge.
    for (std::size_t b = 0; b < edges.size(); b += 2)
        if (!(edges[b] < edges[b + 1]))
            args.failAt(bandEdges, "band %zu runs from %s to %s; each band's low edge must be below its high edge.",
                        b / 2 + 1, kit::exactText(edges[b]).c_str(), kit::exactText(edges[b + 1]).c_str());
    spec.bandEdges = edges;

    const std::span<const double> freq = args.atLeast(gridFreq, 2, "two grid points");
    args.requireFinite(gridFreq, freq);
    // Strict order matters because interpolateSamples divides by the distance between neighbouring
    // grid frequencies.
    args.requireAscending(gridFreq, freq, true);
    spec.gridFreq = freq;
    // Longer desired and weight arrays: their first nG values are used.
    spec.gridDesired = args.atLeast(gridDesired, freq.size(), "one per grid point").first(freq.size());
    args.requireFinite(gridDesired, spec.gridDesired);
    spec.gridWeight = args.atLeast(gridWeight, freq.size(), "one per grid point").first(freq.size());
    args.requireWeights(gridWeight, spec.gridWeight);

    // Frequencies outside the normalised range, negative magnitudes (the
    // gain's sign would "fit" them) and bands without grid points all gave
    // an error far below the filter's real one.
    for (double edge : edges)
        if (edge < 0 || edge > 1)
            args.failAt(bandEdges, "holds %s; frequencies lie from 0 to 1 (1 is half the sampling rate).",
                        kit::exactText(edge).c_str());
    for (double f : freq)
        if (f < 0 || f > 1)
            args.failAt(gridFreq, "holds %s; frequencies lie from 0 to 1 (1 is half the sampling rate).",
                        kit::exactText(f).c_str());
    for (std::size_t i = 0; i < spec.gridDesired.size(); ++i)
        if (!(spec.gridDesired[i] >= 0 && spec.gridDesired[i] <= kMaxDesired))
            args.failAt(gridDesired, "is %s at grid point %zu; a desired magnitude is from 0 to %g.",
                        kit::exactText(spec.gridDesired[i]).c_str(), i + 1, kMaxDesired);
    // Both ends count as inside, so with bands 0 to 0.4 and 0.4 to 1 a single grid point at 0.4
    // serves both.
    for (std::size_t b = 0; b < edges.size(); b += 2) {
        const auto inBand = [&](double f) { return f >= edges[b] && f <= edges[b + 1]; };
        if (std::none_of(freq.begin(), freq.end(), inBand))
            args.failAt(bandEdges, "band %zu from %g to %g holds no grid point of gridFreq; every band needs some.",
                        b / 2 + 1, edges[b], edges[b + 1]);
    }

    // K + 1 parameters cannot be determined from fewer grid values.
    const std::size_t parameters = static_cast<std::size_t>(spec.numOrder) + spec.denOrder + 1;
    // Orders 4 and 4 give 9 parameters, so 9 grid points pass and 8 fail.
    if (parameters > freq.size())
        args.fail("numOrder + denOrder = %d needs at least %zu grid points to determine the %zu filter parameters; "
                  "gridFreq holds %zu. Lower the orders or use a denser grid.",
                  spec.numOrder + spec.denOrder, parameters, parameters, freq.size());

    if (withMaxRadius) {
        call.maxRadius = args.scalar(6);
        // The negated comparison also rejects NaN, which a plain <= 0 test would let through.
        if (!(call.maxRadius > 0.0)) args.failAt(6, "is %g; the largest pole radius must be above 0.", call.maxRadius);
    }

    const std::span<const double> range = args.atLeast(pRange, 2, "the initial and the final p");
    args.requireFinite(pRange, range.first(2));
    // Truncated and range-checked as doubles first, since converting an out-of-range double to int
    // is undefined; 2.9 becomes 2, and 1e9 fits a 32-bit int.
    const double p0 = std::trunc(range[0]), p1 = std::trunc(range[1]);
    if (!(std::fabs(p0) <= kMaxP && std::fabs(p1) <= kMaxP))
        args.failAt(pRange, "holds %s and %s; p must not exceed %g.", kit::exactText(range[0]).c_str(),
                    kit::exactText(range[1]).c_str(), kMaxP);
    call.p0 = static_cast<int>(p0);
    call.p1 = static_cast<int>(p1);
    // p0 matters only when an optimisation will run: [0 4] is refused, while [0 -1] passes.
    if (call.p1 >= call.p0 && call.p0 < 1) args.failAt(pRange, "must start at p >= 1 (it starts at %d).", call.p0);

    spec.density = args.wholeNumber(density, 0, 1000000);
    call.initGain = args.scalar(initGain);

    call.initNumerator = args.doubles(b1);
    // A1 is not looked at when B1 is empty, so a faulty A1 goes unreported then.
    if (!call.initNumerator.empty()) {
        call.initNumerator = args.atLeast(b1, static_cast<std::size_t>(spec.numOrder), "numOrder section coefficients")
                                 .first(static_cast<std::size_t>(spec.numOrder));
        call.initDenominator = args.atLeast(a1, static_cast<std::size_t>(spec.denOrder), "denOrder section coefficients")
                                   .first(static_cast<std::size_t>(spec.denOrder));
        args.requireFinite(b1, call.initNumerator);
        args.requireFinite(a1, call.initDenominator);
    }
    // Runs after the specific checks so that their more detailed messages come first. The text is
    // passed as an argument to "%s", so a percent sign in it is not read as a format.
    if (const std::string problem = specProblem(spec); !problem.empty()) args.fail("%s", problem.c_str());
    return call;
}

// Uses the fixed kInitErrorId instead of a caller's errorId, so both modules report this failure
// under one identifier.
void raiseOnInitFailure(InitStatus status) {
    if (status != InitStatus::ok) orxErrMsgIdAndTxt(kInitErrorId, initFailureMessage(status));
}

// Parameters are laid out as the gain at x[0], then nb numerator and na denominator values. The
// conversion happens in place, so the design must not be evaluated, or passed here again,
// afterwards.
void storeResults(DesignContext& design, ovaArray* plhs[], double lpError, const char* errorId) {
    double* x = design.params();
    const int nb = design.numOrder();
    const int na = design.denOrder();
    // Numerator and denominator are converted separately, so a lone last numerator root is not
    // combined with the first denominator root. A pair with gamma 0.5 and r 0.8 becomes -0.8 and
    // 0.64; real roots 0.5 and 0.2 become -0.7 and 0.1.
    toSections(x + 1, nb, design.kinds() + 1);
    toSections(x + 1 + nb, na, design.kinds() + 1 + nb);
    // Tested after the conversion because its products can overflow by themselves: a radius of
    // 1e200 is finite, its square is not. An lpError of -1 is finite and passes through as a
    // result.
    if (!std::isfinite(lpError) || !std::all_of(x, x + 1 + nb + na, [](double v) { return std::isfinite(v); })) {
        kit::raiseWithId(errorId,
                         "The design overflowed: its gain (%g) or sections are not finite. Start from a smaller "
                         "initGain, give starting sections B1 and A1, or lower the orders.",
                         x[0]);
    }

    // Created only once the values have passed, so a raised error leaves plhs untouched. An order
    // of 0 yields a 1 by 0 array with nothing to copy.
    ovaArray* numSections = ovaCreateDoubleMatrix(1, static_cast<std::size_t>(nb), ovaREAL);
    ovaArray* denSections = ovaCreateDoubleMatrix(1, static_cast<std::size_t>(na), ovaREAL);
    if (nb > 0) std::copy(x + 1, x + 1 + nb, ovaGetPr(numSections));
    if (na > 0) std::copy(x + 1 + nb, x + 1 + nb + na, ovaGetPr(denSections));
    plhs[0] = numSections;
    plhs[1] = denSections;
    plhs[2] = ovaCreateDoubleScalar(x[0]);
    plhs[3] = ovaCreateDoubleScalar(lpError);
}

}  // namespace iirp::module
