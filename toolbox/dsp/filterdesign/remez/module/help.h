// orxequirip's help, answered for orxequirip('help'): its inputs and
// results with size, unit and range.  The argument reader names the inputs
// in its messages from the same list.
#ifndef REMEZ_MODULE_HELP_H
#define REMEZ_MODULE_HELP_H

#include <array>

#include "kit/module.h"

namespace remez::module {

// Holds the text a script author sees about the design call, as compile-time tables with no logic
// of their own. The entry function hands kHelp to the kit's help answer before it counts
// arguments, so a help request with a single argument is not turned away for lacking eleven. kHelp
// draws on the input table, the output table and this error id, so an edit to any of them changes
// the printed help. The input table also supplies the names for argument messages, which makes a
// renamed entry visible in errors as well.
inline constexpr const char* kInputErrorId = "dsp:remez2c:OrxErr";

// The order is the call's argument order, the same as in the usage text, and the eleven entries
// match the count orxFunction insists on. An input added here needs the usage text and that count
// changed with it. std::to_array deduces the length, so no size has to be kept in step.
inline constexpr auto kInputs = std::to_array<kit::Entry>({
    {"filterLength",
     "1 number: N taps, a whole number (truncated) from 1 to 1000000; filter types 1 and 3 need an odd N, 2 "
     "and 4 an even N (type 3 at least 3, type 4 at least 2)"},
    {"bandEdges",
     "1 by E, E >= 2: band edges [lo1 hi1 lo2 hi2 ...], normalised frequency 0 to 1, ascending (lo = hi is a "
     "single-frequency band); B = trunc(E/2) bands"},
    {"gridFreq",
     "1 by G: the dense grid, normalised frequency 0 to 1, strictly ascending; at least M + D points for M "
     "cosine terms of the length and type and D ripple groups (1 for one band), at most 100000000"},
    {"gridDesired", "1 by G or more: desired amplitude per grid point, linear, finite"},
    {"gridWeight", "1 by G or more: error weight per grid point, 0 or from 1e-75 to 1e75, not all 0"},
    {"bandWeights", "1 by B or more: one figure per band, from 1e-75 to 1e75; shares out the first extremals"},
    {"edgeCodes",
     "1 by 2B or more: one finite code per edge: 0 an ordinary edge; non-zero no extremal there; -1 also a "
     "forced point; 1 on an upper edge carries the band's error sign up to the next band"},
    {"gridLower", "1 by G or more, or []: lower bound on the amplitude per grid point, finite or -Inf"},
    {"gridUpper", "1 by G or more, or []: upper bound per grid point, finite or Inf, not below gridLower"},
    {"gridGroup", "1 by G or more: ripple group of each grid point, 1 to dof"},
    {"options",
     "structure with every one of these fields: dof, the ripple groups D, 1 to 1000; fast, non-zero for the "
     "divided-difference solve; ftype, the filter type 1 to 4 (1 symmetric odd N, 2 symmetric even, 3 "
     "antisymmetric odd, 4 antisymmetric even); check, non-zero runs the edge slope check; minOrder, non-zero "
     "gives status -6 when the first ripple exceeds 1.1; newFeatures, non-zero merges the bands only when E > "
     "trunc(N/2); minPhase, above 0 asks for boundZeros"},
});

// Derived from kInputs at compile time, so names and help text cannot drift apart and position k
// here is entry k there.
inline constexpr auto kInputNames = kit::entryNames(kInputs);

// In the order of the result slots plhs[0] to plhs[6]. When the initial placement fails, only
// designStatus is filled in and the other results keep the zeros they were created with.
// boundZeros can be empty: minPhase above 0 with no lower bound gives 0 by 1.
inline constexpr kit::Entry kOutputs[] = {
    {"taps", "1 by N: the impulse response h(0..N-1)"},
    {"ripples", "D by 1: the signed ripple of each group; after a merge into one band only the first counts"},
    {"extIndex", "R by 1: the 1-based grid index of each final extremal"},
    {"designStatus",
     "1 by 1: 0 converged with checked taps; above 0 extremals still moving after 50 exchanges; below 0 a "
     "failure code from -1 to -8 (the filter design README lists them); -7, warned about, means the taps "
     "miss the designed response: try fewer taps, wider transition bands or a denser grid"},
    {"edgeCheck",
     "E by 1 (2 by 1 after a merge): per edge 1 when the response moves the right way, 0 when not, -1 not "
     "checked"},
    {"counters", "1 by 2: [exchanges, amplitude evaluations at grid points]"},
    {"boundZeros",
     "n by 1 with minPhase above 0: the frequencies in radians (0 to pi) of the extremals resting on a zero "
     "lower bound; otherwise a 1 by 1 zero"},
};

// The example is a valid call in numbers: f1 has 52 points and f2 has 180, so G = 232, far above
// the M + D = 17 needed for N = 31 and one group. Its 4 edges do not exceed trunc(31/2) = 15 and
// newFeatures is 1, so the two bands are not merged and edges comes back 4 by 1.
inline constexpr kit::FunctionHelp kHelp = {
    .moduleName = "orxequirip",
    .summary = "equiripple linear-phase FIR design by the Remez exchange",
    .errorId = kInputErrorId,
    .help = {.usage = "[taps, ripples, extIndex, designStatus, edgeCheck, counters,\n"
                      "    boundZeros] = orxequirip(filterLength, bandEdges, gridFreq,\n"
                      "    gridDesired, gridWeight, bandWeights, edgeCodes, gridLower,\n"
                      "    gridUpper, gridGroup, options)\n"
                      "Exactly eleven inputs and seven results.  Frequencies are normalised:\n"
                      "1 is half the sampling rate.  Most scripts call firequiripple, which\n"
                      "builds the grid.",
             .inputs = kInputs,
             .outputs = kOutputs,
             .example = "step = 1 / 256; f1 = 0:step:0.2; f1(end) = 0.2;\n"
                        "f2 = 0.3:step:1; f2(end) = 1;\n"
                        "F = [f1 f2]; D = [ones(1, numel(f1)) zeros(1, numel(f2))];\n"
                        "W = [ones(1, numel(f1)) 10 * ones(1, numel(f2))];\n"
                        "o = struct('dof', 1, 'fast', 0, 'ftype', 1, 'check', 1, ...\n"
                        "           'minOrder', 0, 'newFeatures', 1, 'minPhase', 0);\n"
                        "[h, r, ext, st, edges, n, z] = orxequirip(31, [0 0.2 0.3 1], F, D, ...\n"
                        "    W, [1 10], [0 0 0 0], [], [], ones(1, numel(F)), o)"},
};

}  // namespace remez::module

#endif
