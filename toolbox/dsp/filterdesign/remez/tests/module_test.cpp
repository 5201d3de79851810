// orxequirip through the host: argument errors, band merge, result shapes
// and the outputs of a finished design.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "equirip_call.h"

namespace remez::testing {
namespace {

// Exercises the module by building a valid lowpass argument set, changing one aspect of it,
// calling it through callEquirip and inspecting the ModuleResult. Faulty arguments must give a
// non-zero rc with the identifier below, or the design's own identifier for an unknown filter
// type. A design that runs but fails numerically still returns rc 0 and reports a negative status
// in the fourth output. Inputs are rebuilt for every case, so no change leaks into the next one.
// Outputs are indexed from 0 here, while messages and comments count them from 1.
constexpr const char* kInputError = "dsp:remez2c:OrxErr";

// Two bands: edges holds a start and an end per band in cycles/sample, so 0.5 is half the sampling
// rate, while desired and weight hold one value per band. Type 1 goes with an odd tap count, so a
// caller passing an even one must change the type too.
BandSpec lowpassSpec(int taps = 31) {
    BandSpec s;
    s.taps = taps;
    s.type = 1;
    s.edges = {0, 0.2, 0.25, 0.5};
    s.desired = {1, 0};
    s.weight = {1, 1};
    return s;
}

// The grid is derived from the same tap count that is passed as the filter length, so the two
// agree until a test alters one of them. The final 1 repeats the type set in lowpassSpec.
ModuleInputs lowpassInputs(int taps = 31) { return ModuleInputs::from(classicGrid(lowpassSpec(taps)), taps, 1); }

TEST(OrxequiripArguments, WrongCountsRaiseTheirTexts) {
    struct Case {
        int nrhs, nlhs;
        const char* text;
    };
    // Each row is off by one in a single count, on either side of the accepted 11 inputs and 7
    // outputs, so the text shows which of the two checks fired.
    const Case cases[] = {
        {10, 7, "C-orx function remez2 requires eleven input arguments."},
        {12, 7, "C-orx function remez2 requires eleven input arguments."},
        {11, 6, "C-orx function remez2 requires seven output arguments."},
        {11, 8, "C-orx function remez2 requires seven output arguments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nrhs << " in, " << c.nlhs << " out");
        ModuleInputs in = lowpassInputs();
        const ModuleResult r = callEquirip(in, c.nrhs, c.nlhs);
        EXPECT_NE(r.rc, 0);
        EXPECT_EQ(r.errorId, kInputError);
        EXPECT_EQ(r.errorText, c.text);
    }
}

TEST(OrxequiripArguments, MissingOptionFieldIsNamed) {
    for (const char* field : {"dof", "fast", "ftype", "check", "minOrder", "newFeatures", "minPhase"}) {
        SCOPED_TRACE(field);
        ModuleInputs in = lowpassInputs();
        // The inputs are rebuilt on each pass, so exactly one field is absent when the module is
        // called.
        in.options.erase(field);
        const ModuleResult r = callEquirip(in);
        EXPECT_NE(r.rc, 0);
        EXPECT_EQ(r.errorId, kInputError);
        // The quotes are part of the search, so the name has to appear as a quoted field and not
        // merely inside some other word of the message.
        EXPECT_NE(r.errorText.find(std::string("'") + field + "'"), std::string::npos) << r.errorText;
    }
}

// Every row applies one spoiler to fresh valid inputs and expects the message to name the argument
// at fault. A new row must leave the other arguments acceptable, or a different check may answer
// first.
TEST(OrxequiripArguments, ShortOrBadInputsAreNamedBeforeAnyDesign) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; they read sizes
        // from the inputs they are given.
        void (*spoil)(ModuleInputs&);
        // Matched as a substring: either the bare argument name or, where wording or printed
        // digits matter, a longer piece of the message.
        const char* named;
    };
    // Spoilers index from 0 but messages count from 1, so gridWeight[3] is reported as element 4.
    // Frequencies at this level run from 0 to 1, not to 0.5 as in BandSpec, which is why an edge
    // of 1.5 is out of range.
    const Case cases[] = {
        {"desired short", [](ModuleInputs& in) { in.gridDesired.pop_back(); }, "gridDesired"},
        {"weight short", [](ModuleInputs& in) { in.gridWeight.resize(3); }, "gridWeight"},
        {"group short", [](ModuleInputs& in) { in.gridGroup.pop_back(); }, "gridGroup"},
        {"lower short", [](ModuleInputs& in) { in.gridLower.assign(in.gridFreq.size() - 1, 0); }, "gridLower"},
        {"upper short", [](ModuleInputs& in) { in.gridUpper.assign(2, 5); }, "gridUpper"},
        {"band weights short", [](ModuleInputs& in) { in.bandWeights.pop_back(); }, "bandWeights"},
        {"edge codes short", [](ModuleInputs& in) { in.edgeCodes.resize(3); }, "edgeCodes"},
        {"group beyond dof", [](ModuleInputs& in) { in.gridGroup[4] = 2; }, "gridGroup"},
        {"group zero", [](ModuleInputs& in) { in.gridGroup[0] = 0; }, "gridGroup"},
        {"no band", [](ModuleInputs& in) { in.bandEdges.resize(1); }, "bandEdges"},
        {"empty grid", [](ModuleInputs& in) { in.gridFreq.clear(); }, "gridFreq"},
        {"no length", [](ModuleInputs& in) { in.filterLength.clear(); }, "filterLength"},
        {"length NaN", [](ModuleInputs& in) { in.filterLength = {std::nan("")}; }, "filterLength"},
        {"dof zero", [](ModuleInputs& in) { in.options["dof"] = 0; }, "dof"},
        {"desired NaN", [](ModuleInputs& in) { in.gridDesired[7] = std::nan(""); }, "gridDesired"},
        {"weight infinite", [](ModuleInputs& in) { in.gridWeight[3] = INFINITY; }, "gridWeight"},
        {"weight negative", [](ModuleInputs& in) { in.gridWeight[3] = -1; }, "gridWeight"},
        {"weights all zero", [](ModuleInputs& in) { in.gridWeight.assign(in.gridWeight.size(), 0); }, "gridWeight"},
        // Ratios beyond the double range made NaN shares of the extremals.
        {"weight below the range", [](ModuleInputs& in) { in.gridWeight[3] = 1e-320; },
         "Argument 5 ('gridWeight') holds 1e-320 at element 4; a weight is 0 or from 1e-75 to 1e+75."},
        {"weight above the range", [](ModuleInputs& in) { in.gridWeight[3] = 1e80; }, "a weight is 0 or from 1e-75"},
        {"band weight below the range", [](ModuleInputs& in) { in.bandWeights[1] = 1e-320; },
         "Argument 6 ('bandWeights') holds 1e-320 at element 2; a weight is from 1e-75 to 1e+75."},
        {"edges reversed", [](ModuleInputs& in) { std::swap(in.bandEdges[0], in.bandEdges[1]); }, "bandEdges"},
        {"edge above 1", [](ModuleInputs& in) { in.bandEdges[3] = 1.5; }, "bandEdges"},
        {"edge NaN", [](ModuleInputs& in) { in.bandEdges[2] = std::nan(""); }, "bandEdges"},
        // Printed with %g it read "holds 1 ...; frequencies run from 0 to 1".
        {"grid just above 1", [](ModuleInputs& in) { in.gridFreq.back() = 1.0000000000000002; },
         "Argument 3 ('gridFreq') holds 1.0000000000000002 at element"},
        {"grid descending", [](ModuleInputs& in) { std::swap(in.gridFreq[4], in.gridFreq[5]); }, "gridFreq"},
        {"grid repeated", [](ModuleInputs& in) { in.gridFreq[5] = in.gridFreq[4]; }, "gridFreq"},
        {"grid NaN", [](ModuleInputs& in) { in.gridFreq[0] = std::nan(""); }, "gridFreq"},
        {"band weight zero", [](ModuleInputs& in) { in.bandWeights[1] = 0; }, "bandWeights"},
        {"band weight NaN", [](ModuleInputs& in) { in.bandWeights[0] = std::nan(""); }, "bandWeights"},
        {"edge code NaN", [](ModuleInputs& in) { in.edgeCodes[1] = std::nan(""); }, "edgeCodes"},
        {"lower NaN", [](ModuleInputs& in) { in.gridLower.assign(in.gridFreq.size(), std::nan("")); }, "gridLower"},
        {"upper -Inf", [](ModuleInputs& in) { in.gridUpper.assign(in.gridFreq.size(), -INFINITY); }, "gridUpper"},
        {"lower above upper",
         [](ModuleInputs& in) {
             // Both bounds get full grid length so that the length checks pass. Then -1 <= 2 holds
             // at every point except index 9, where 3 > 2 leaves the crossing as the one fault.
             in.gridLower.assign(in.gridFreq.size(), -1);
             in.gridUpper.assign(in.gridFreq.size(), 2);
             in.gridLower[9] = 3;
         },
         "gridLower"},
        {"lower just above upper",
         [](ModuleInputs& in) {
             in.gridLower.assign(in.gridFreq.size(), -1);
             in.gridUpper.assign(in.gridFreq.size(), 0.3);
             // This is the next double above 0.3. The message must print enough digits to tell the
             // two apart, or it would claim that 0.3 is above 0.3. Index 9 is reported as grid
             // point 10.
             in.gridLower[9] = 0.30000000000000004;
         },
         "holds 0.30000000000000004 at grid point 10, above the upper bound 0.3 there."},
        {"even length for type 1", [](ModuleInputs& in) { in.filterLength = {30}; }, "filterLength"},
        {"odd length for type 2",
         [](ModuleInputs& in) {
             // Length 31 is fine for type 1, so changing the type is what makes this length wrong.
             in.options["ftype"] = 2;
             in.filterLength = {31};
         },
         "filterLength"},
        // More extremals than grid points: refused at once, not designed.
        {"grid smaller than the filter", [](ModuleInputs& in) { in.filterLength = {999999}; }, "gridFreq"},
        {"grid smaller with groups",
         [](ModuleInputs& in) {
             // An odd length keeps the type 1 parity check quiet. With N grid points, 2N - 1 taps
             // have N cosine coefficients, and two ripple groups raise the extremals needed to N +
             // 2, more than the grid can supply.
             in.filterLength = {2 * static_cast<double>(in.gridFreq.size()) - 1};
             in.options["dof"] = 2;
         },
         "gridFreq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleInputs in = lowpassInputs();
        // Runs after the inputs are complete, so spoilers can rely on valid sizes and contents
        // when they index, swap or resize.
        c.spoil(in);
        const ModuleResult r = callEquirip(in);
        EXPECT_NE(r.rc, 0);
        EXPECT_EQ(r.errorId, kInputError);
        EXPECT_NE(r.errorText.find(c.named), std::string::npos) << r.errorText;
    }
}

TEST(OrxequiripArguments, UnknownFilterTypeIsADesignError) {
    // Values just outside the types 1 to 4, plus a negative one. The error comes from the design,
    // so its identifier differs from kInputError even though the cause is an argument.
    for (double type : {0.0, 5.0, -1.0}) {
        ModuleInputs in = lowpassInputs();
        in.options["ftype"] = type;
        const ModuleResult r = callEquirip(in);
        EXPECT_NE(r.rc, 0);
        EXPECT_EQ(r.errorId, "Signal:remez");
        EXPECT_EQ(r.errorText, "Unknown filter type");
    }
}

TEST(OrxequiripDesign, LowpassFillsSevenOutputs) {
    const ModuleResult r = callEquirip(lowpassInputs(31));
    // Fatal on failure, because the lines below index into outputs and shapes that a refused call
    // need not have filled.
    ASSERT_EQ(r.rc, 0) << r.errorText;
    ASSERT_EQ(r.outputs.size(), 7u);
    EXPECT_EQ(r.shapes[0], std::make_pair(std::size_t(1), std::size_t(31)));
    EXPECT_EQ(r.shapes[1], std::make_pair(std::size_t(1), std::size_t(1)));
    // One row per extremal: 31 taps of type 1 have (31 + 1) / 2 = 16 cosine coefficients, and each
    // ripple group adds one, here 1, giving 17.
    EXPECT_EQ(r.shapes[2], std::make_pair(std::size_t(16 + 1), std::size_t(1)));
    EXPECT_EQ(r.outputs[3], std::vector<double>{0});
    EXPECT_EQ(r.outputs[4], (std::vector<double>{-1, -1, -1, -1}));
    EXPECT_EQ(r.shapes[5], std::make_pair(std::size_t(1), std::size_t(2)));
    EXPECT_GT(r.outputs[5][0], 0);
    EXPECT_GT(r.outputs[5][1], r.outputs[5][0]);
    EXPECT_EQ(r.outputs[6], std::vector<double>{0});
    // The ripple may come back with either sign, so its magnitude is what gets compared.
    const double ripple = std::fabs(r.outputs[1][0]);
    ASSERT_GT(ripple, 0);
    const DesignArrays grid = classicGrid(lowpassSpec(31));
    // Measures the error from the returned taps on a grid rebuilt from the same spec. This ties
    // the first output to the second: the taps must really reach the reported ripple, within one
    // part in a million.
    EXPECT_NEAR(maxWeightedError(r.outputs[0], 1, grid), ripple, 1e-6 * ripple);
    // Extremal indices are 1-based grid indices in ascending order.
    for (std::size_t p = 1; p < r.outputs[2].size(); ++p) EXPECT_LT(r.outputs[2][p - 1], r.outputs[2][p]);
}

// A ripple group that no grid point belongs to cannot be solved: status -4,
// with the outputs still filled from the state reached.
TEST(OrxequiripDesign, EmptyRippleGroupReportsStatusMinusFour) {
    ModuleInputs in = lowpassInputs(31);
    // Only the group count is raised; the grid's group numbers stay as they were, so group 2 is
    // valid but has no members.
    in.options["dof"] = 2;
    const ModuleResult r = callEquirip(in);
    ASSERT_EQ(r.rc, 0) << r.errorText;
    EXPECT_EQ(r.outputs[3], std::vector<double>{-4});
    EXPECT_EQ(r.shapes[1], std::make_pair(std::size_t(2), std::size_t(1)));
    EXPECT_EQ(r.shapes[2], std::make_pair(std::size_t(16 + 2), std::size_t(1)));
    // A non-zero index shows that the extremals were written, unlike the status -3 case, where the
    // outputs stay 0.
    EXPECT_NE(r.outputs[2][0], 0);
    EXPECT_EQ(r.outputs[4], (std::vector<double>{-1, -1, -1, -1}));
}

TEST(OrxequiripDesign, EdgeCheckMarksTestedEdges) {
    ModuleInputs in = lowpassInputs(31);
    // With this option off, the same design returns -1 for all four edges, as
    // LowpassFillsSevenOutputs expects.
    in.options["check"] = 1;
    const ModuleResult r = callEquirip(in);
    ASSERT_EQ(r.rc, 0) << r.errorText;
    // Lowpass: falling at the passband's upper edge and the stopband's lower
    // edge; the outer edges are not tested.
    EXPECT_EQ(r.outputs[4], (std::vector<double>{-1, 1, 1, -1}));
}

TEST(OrxequiripDesign, TooManyGroupsLeavesOutputsZero) {
    ModuleInputs in = lowpassInputs(31);
    in.options["dof"] = 5;
    // Keeps every group number within 1 to dof, so the argument check passes and the group count
    // itself is what gets refused, as status -3 rather than an error.
    for (double& g : in.gridGroup) g = 1;
    const ModuleResult r = callEquirip(in);
    ASSERT_EQ(r.rc, 0) << r.errorText;
    EXPECT_EQ(r.outputs[3], std::vector<double>{-3});
    // Index 3 is left out because it holds the status, the one output that is not zero here.
    for (int k : {0, 1, 2, 4, 5, 6})
        for (double v : r.outputs[k]) EXPECT_EQ(v, 0) << "output " << k + 1;
}

TEST(OrxequiripDesign, MinPhaseWithoutBoundsGivesEmptyColumn) {
    ModuleInputs in = lowpassInputs(31);
    in.options["minPhase"] = 1;
    const ModuleResult r = callEquirip(in);
    ASSERT_EQ(r.rc, 0) << r.errorText;
    // Zero rows by one column, in contrast to the single 0 that this output holds when minPhase is
    // off.
    EXPECT_EQ(r.shapes[6], std::make_pair(std::size_t(0), std::size_t(1)));
}

// Band merge: output 5 has two rows after a merge, E rows otherwise.
TEST(OrxequiripDesign, BandMergeRules) {
    struct Case {
        const char* name;
        int taps;
        std::vector<double> edges;  // cycles/sample
        double newFeatures;
        std::size_t edgeRows;
    };
    // Rows isolate one rule each. Six edges exceed 11 / 2 = 5.5. Transitions of 0.05 and 0.002
    // give ratio 25 and merge, while 0.036 and 0.002 give 18 and do not, so the limit lies between
    // them. Setting newFeatures turns the ratio rule off. In the last row the middle band is
    // 0.000004 wide, below 0.001 / 100 = 0.00001.
    const Case cases[] = {
        {"more edges than half the length", 11, {0, 0.1, 0.15, 0.25, 0.3, 0.5}, 0, 2},
        {"transition ratio 25", 61, {0, 0.1, 0.15, 0.25, 0.252, 0.5}, 0, 2},
        {"transition ratio 18", 61, {0, 0.1, 0.136, 0.25, 0.252, 0.5}, 0, 6},
        {"ratio 25 with newFeatures", 61, {0, 0.1, 0.15, 0.25, 0.252, 0.5}, 1, 6},
        {"band narrower than 0.001/N", 100, {0, 0.2, 0.25, 0.250004, 0.3, 0.5}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandSpec s;
        s.taps = c.taps;
        // The type must suit the parity of the length, otherwise the call is refused over
        // filterLength before any merge is tried.
        s.type = c.taps % 2 ? 1 : 2;
        s.edges = c.edges;
        s.desired.assign(c.edges.size() / 2, 0);
        // Six edges make three bands; raising the middle one gives a bandpass with desired values
        // 0, 1, 0.
        s.desired[1] = 1;
        s.weight.assign(c.edges.size() / 2, 1);
        ModuleInputs in = ModuleInputs::from(classicGrid(s), c.taps, s.type);
        in.options["newFeatures"] = c.newFeatures;
        const ModuleResult r = callEquirip(in);
        ASSERT_EQ(r.rc, 0) << r.errorText;
        EXPECT_EQ(r.shapes[4].first, c.edgeRows);
        // The edge check is not requested, so the entries stay -1 whether or not bands were
        // merged; only the row count tells the cases apart.
        for (double v : r.outputs[4]) EXPECT_EQ(v, -1);
    }
}

}  // namespace
}  // namespace remez::testing

namespace remez::testing {
namespace {

// The minimum-order test fails a design whose first ripple exceeds 1.1
// (status -6) and still returns the taps of the last solve.
TEST(OrxequiripDesign, MinimumOrderTestFailsLargeRipple) {
    // The same design runs with the test off and on, so the status is the only expected difference
    // between the passes.
    for (double minOrder : {0.0, 1.0}) {
        ModuleInputs in = lowpassInputs(11);
        for (double& w : in.gridWeight) w = 100;  // weighted ripple far above 1.1
        in.options["minOrder"] = minOrder;
        const ModuleResult r = callEquirip(in);
        ASSERT_EQ(r.rc, 0) << r.errorText;
        // Confirms the premise in both passes: the ripple really is over the limit, so status 0 in
        // the first pass means the test was not applied.
        EXPECT_GT(std::fabs(r.outputs[1][0]), 1.1);
        EXPECT_EQ(r.outputs[3][0], minOrder != 0 ? -6 : 0);
        // A sum of squares above 0 proves that at least one tap is non-zero, so the taps were
        // written despite status -6.
        double energy = 0;
        for (double t : r.outputs[0]) energy += t * t;
        EXPECT_GT(energy, 0);
    }
}

}  // namespace
}  // namespace remez::testing
