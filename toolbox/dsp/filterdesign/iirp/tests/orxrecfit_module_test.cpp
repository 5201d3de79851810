// orxrecfit through the host, exactly as a script calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design_cases.h"
#include "kit_testing/module_call.h"

namespace {

using iirp::testing::DesignCase;

using kit::testing::CallOutcome;

// The eleven inputs, editable one by one.
struct Inputs {
    // Slots follow the script's argument order: numOrder, denOrder, bandEdges, gridFreq,
    // gridDesired, gridWeight, pRange, density, initGain, B1, A1. The tests overwrite args by slot
    // number, so a reordering here would make them spoil the wrong input. Slots count from 0 but
    // the module's messages count from 1: slot 7, the density, is "Argument 8". The last two are
    // empty, so no starting sections are given.
    explicit Inputs(const DesignCase& c)
        : args{{double(c.numOrder)}, {double(c.denOrder)}, c.bandEdges, c.freq, c.desired, c.weight, {2, 32}, {double(c.density)},
               {1.0},        {},           {}} {}
    std::vector<std::vector<double>> args;
};

// nrhs inputs, taken from the eleven in turn.
CallOutcome call(const Inputs& in, int nlhs = 4, int nrhs = 11) {
    std::vector<kit::testing::Value> arguments;
    // A count of 10 leaves out slot 10, A1. The modulo lets a count above eleven start again at
    // slot 0 instead of reading past the end.
    for (int i = 0; i < nrhs; ++i) arguments.emplace_back(in.args[static_cast<std::size_t>(i) % in.args.size()]);
    return kit::testing::callModule("orxrecfit", nlhs, arguments);
}

TEST(OrxrecfitModule, ChecksArgumentAndResultCounts) {
    const Inputs in(iirp::testing::lowpass(2, 2));
    const CallOutcome fewInputs = call(in, 4, 10);
    EXPECT_NE(fewInputs.rc, 0);
    EXPECT_EQ(fewInputs.errorId, "dsp:iirp:OrxErr");
    EXPECT_EQ(fewInputs.error, "C-orx function iirp requires eleven input arguments.");
    // All eleven inputs are present here, so only the result count can cause the error.
    const CallOutcome fewOutputs = call(in, 3, 11);
    EXPECT_EQ(fewOutputs.errorId, "dsp:iirp:OrxErr");
    EXPECT_EQ(fewOutputs.error, "C-orx function iirp requires four output arguments.");
}

TEST(OrxrecfitModule, RejectsBadInputsNamingTheArgument) {
    struct Case {
        int slot;
        std::vector<double> value;
        const char* argument;
    };
    // Each row spoils one slot of an otherwise accepted design, so the argument named in the
    // message must be the one replaced. The rows cover empty values, arrays that are too short and
    // values out of range, such as a p of 0.
    const std::vector<Case> cases = {
        {0, {}, "numOrder"},
        {1, {-1}, "denOrder"},
        {2, {0.4, 0.0}, "bandEdges"},  // reversed band
        {2, {}, "bandEdges"},
        {3, {0.1}, "gridFreq"},
        {4, {1.0, 1.0}, "gridDesired"},
        {5, {1.0}, "gridWeight"},
        {6, {2}, "pRange"},
        {6, {0, 8}, "pRange"},
        {7, {}, "density"},
        {8, {}, "initGain"},
        {9, {0.1}, "B1"},  // two numerator coefficients needed
    };
    for (const Case& c : cases) {
        // Built afresh in each pass, so one row's bad value cannot reach the next.
        Inputs in(iirp::testing::lowpass(2, 2));
        in.args[c.slot] = c.value;
        const CallOutcome result = call(in);
        EXPECT_NE(result.rc, 0) << c.argument;
        EXPECT_EQ(result.errorId, "dsp:iirp:OrxErr") << c.argument;
        EXPECT_NE(result.error.find(c.argument), std::string::npos) << result.error;
    }
    // Bad numbers are refused with the module's identifier, naming the argument.
    const double nan = std::nan(""), inf = HUGE_VAL;
    // The last column is searched for as a substring: a bare name leaves the wording free, a
    // longer phrase pins it. 1.0000000000000002 is the next double above 1, so that row demands a
    // limit without tolerance and a message with enough digits. With %g, 1000001 would likewise
    // read 1e+06.
    const std::vector<Case> numbers = {
        {0, {1e6}, "numOrder"},         // beyond the largest order
        {1, {nan}, "denOrder"},
        {2, {0.0, nan}, "bandEdges"},
        {2, {0.0, 0.5, 0.4, 1.0}, "bandEdges"},  // bands out of order
        // Outside 0..1, and a band between the grid's points: designed
        // before, with an error far below the filter's real one.
        {2, {0.0, 0.4, 0.5, 2.0}, "bandEdges"},
        {2, {-0.5, 0.4, 0.5, 1.0}, "bandEdges"},
        {2, {0.0, 0.4, 0.42, 0.48, 0.5, 1.0}, "band 2 from 0.42 to 0.48 holds no grid point"},
        {3, {0.0, 0.2, 1.5}, "gridFreq"},
        // Printed with %g these read as the limit they exceed.
        {3, {0.0, 0.2, 1.0000000000000002}, "holds 1.0000000000000002; frequencies lie from 0 to 1"},
        {7, {1000001}, "Argument 8 ('density') is 1000001; it must be a whole number from 0 to 1000000."},
        {3, {0.0, inf}, "gridFreq"},
        {6, {2, nan}, "pRange"},
        {8, {nan}, "initGain"},
        {8, {inf}, "initGain"},
    };
    for (const Case& c : numbers) {
        Inputs in(iirp::testing::lowpass(2, 2));
        in.args[c.slot] = c.value;
        const CallOutcome result = call(in);
        EXPECT_EQ(result.errorId, "dsp:iirp:OrxErr") << c.argument;
        EXPECT_NE(result.error.find(c.argument), std::string::npos) << result.error;
    }
    // The point counts from 0 while the messages count from 1: point 3 is reported as "grid point
    // 4" and point 2 as "element 3".
    struct GridCase {
        int slot;
        std::size_t point;
        double value;
        const char* argument;
    };
    // The fourth power of 1e100 is 1e400, beyond the largest double of about 1.8e308, while the
    // limit 1e50 gives 1e200, which still fits. 1e-320 is a subnormal number: greater than 0, yet
    // far below the smallest accepted weight of 1e-75.
    for (const GridCase& c : {GridCase{4, 3, nan, "gridDesired"}, GridCase{4, 0, -inf, "gridDesired"},
                              GridCase{4, 5, -0.5, "gridDesired"},  // the gain's sign would fit it
                              GridCase{5, 7, inf, "gridWeight"}, GridCase{5, 2, -0.5, "gridWeight"},
                              GridCase{5, 9999, 0.0, "gridWeight"},
                              // Its fourth power overflowed in the root allocation.
                              GridCase{4, 3, 1e100, "Argument 5 ('gridDesired') is 1e+100 at grid point 4; a desired "
                                                    "magnitude is from 0 to 1e+50."},
                              GridCase{5, 2, 1e-320, "Argument 6 ('gridWeight') holds 1e-320 at element 3; a weight is "
                                                     "0 or from 1e-75 to 1e+75."}}) {
        Inputs in(iirp::testing::lowpass(2, 2));
        // 9999 is a marker, not an index, and must be caught before the subscript below. It fills
        // the whole array because a single weight of 0 is allowed; only a grid without any
        // positive weight is refused.
        if (c.point == 9999)
            std::fill(in.args[c.slot].begin(), in.args[c.slot].end(), c.value);  // all weights 0
        else
            in.args[c.slot][c.point] = c.value;
        const CallOutcome result = call(in);
        EXPECT_EQ(result.errorId, "dsp:iirp:OrxErr") << c.argument << " " << c.value;
        EXPECT_NE(result.error.find(c.argument), std::string::npos) << result.error;
    }
    // Orders the grid cannot determine are refused at once, whatever their size.
    Inputs tooHigh(iirp::testing::lowpass(2, 2));
    tooHigh.args[0] = {100};
    tooHigh.args[1] = {100};
    // Matching "grid points" ties the refusal to the size of the grid rather than to the limit on
    // the order itself.
    EXPECT_NE(call(tooHigh).error.find("grid points"), std::string::npos);
    // A non-ascending grid, and A1 too short once B1 is given.
    Inputs grid(iirp::testing::lowpass(2, 2));
    // Swapping two neighbours keeps every frequency in range, so the order is the only thing
    // wrong.
    std::swap(grid.args[3][5], grid.args[3][6]);
    EXPECT_NE(call(grid).error.find("gridFreq"), std::string::npos);
    Inputs sections(iirp::testing::lowpass(2, 2));
    // B1 has the two coefficients that order 2 needs, which leaves the single coefficient of A1 as
    // the only fault.
    sections.args[9] = {0.0, 0.5};
    sections.args[10] = {0.1};
    EXPECT_NE(call(sections).error.find("A1"), std::string::npos);
}

// A start that overflows the optimisation: NaN or infinite results came back
// with lpError 0, which means "no optimisation ran".
TEST(OrxrecfitModule, AnOverflowedDesignIsAnErrorNotAResult) {
    struct Case {
        const char* name;
        double initGain;
        std::vector<double> B1, A1;
    };
    // Every starting value is itself finite, so the check that refuses an infinite initGain does
    // not apply. The overflow arises in the computation, as when 1e308 meets coefficients of
    // 1e200.
    for (const Case& c : {Case{"huge_gain", 1e300, {}, {}}, Case{"huge_sections", 1e308, {1e200, 1e200}, {0.0, 0.5}}}) {
        SCOPED_TRACE(c.name);
        Inputs in(iirp::testing::lowpass(2, 2));
        in.args[8] = {c.initGain};
        in.args[9] = c.B1;
        in.args[10] = c.A1;
        const CallOutcome result = call(in);
        EXPECT_EQ(result.errorId, "dsp:iirp:OrxErr") << result.error;
        EXPECT_NE(result.error.find("The design overflowed"), std::string::npos) << result.error;
        // The work memory has to be released on the error path as well.
        EXPECT_EQ(result.liveBlocks, 0u);
    }
}

TEST(OrxrecfitModule, OddEdgeCountAndLongerGridArraysUseWhatTheGridNeeds) {
    const Inputs plain(iirp::testing::lowpass(3, 3));
    Inputs extended = plain;
    extended.args[2].push_back(0.75);                      // a fifth edge: still two bands
    extended.args[4].insert(extended.args[4].end(), {5.0, 6.0});  // desired and weights past the grid
    extended.args[5].insert(extended.args[5].end(), {7.0, 8.0});
    const CallOutcome a = call(plain);
    const CallOutcome b = call(extended);
    ASSERT_EQ(a.rc, 0) << a.error;
    ASSERT_EQ(b.rc, 0) << b.error;
    // The outputs are compared exactly, without tolerance: the surplus values must not enter the
    // computation at all.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.numbers(k), b.numbers(k)) << "output " << k;
}

TEST(OrxrecfitModule, ReportsInitialisationFailures) {
    Inputs in(iirp::testing::lowpass(2, 2));
    // A density of 0 lies within the accepted range of 0 to 1000000, so it passes the argument
    // checks and fails later, in the initialisation. That is why the identifier differs from the
    // other tests.
    in.args[7] = {0};  // no samples in any band
    const CallOutcome result = call(in);
    EXPECT_EQ(result.errorId, "dsp:pinit:OrxErr");
    EXPECT_EQ(result.error, "Initialization failed.  Check that the specifications are valid.");
    EXPECT_EQ(result.liveBlocks, 0u);
}

TEST(OrxrecfitModule, FinalPBelowInitialReflectsTheGivenSectionsOnly) {
    struct Case {
        std::vector<double> B1, A1;
        std::vector<double> num, den;
        double gain;
    };
    // Moving a root from r to 1/r scales its factor's magnitude evenly over the unit circle, and
    // the gain makes up for it. A pole pair with r² = 1.5625 becomes r² = 0.64, so the gain 2
    // becomes 1.28. A zero moved from 2 to 0.5 doubles the gain to 4. Real poles contribute signed
    // factors, so 2 and -3 turn the gain into -1/3.
    const std::vector<Case> cases = {
        {{0.0, 0.25}, {0.0, 1.5625}, {0.0, 0.25}, {0.0, 0.64}, 2.0 * 0.64},  // pole pair r 1.25 -> 0.8
        {{-2.5, 1.0}, {0.0, 0.25}, {-1.0, 0.25}, {0.0, 0.25}, 2.0 * 2.0},    // zeros 2, 0.5 -> 0.5, 0.5
        // Real poles 2 and -3 -> 0.5 and -1/3; the gain takes both factor values.
        {{0.0, 0.25}, {1.0, -6.0}, {0.0, 0.25}, {-1.0 / 6.0, -1.0 / 6.0}, 2.0 * 0.5 * (-1.0 / 3.0)},
    };
    for (const Case& c : cases) {
        Inputs in(iirp::testing::lowpass(2, 2));
        // The final p, 4, is below the initial 8, so no p is run and the outputs show the
        // reflected start alone.
        in.args[6] = {8, 4};
        in.args[8] = {2.0};
        in.args[9] = c.B1;
        in.args[10] = c.A1;
        const CallOutcome result = call(in);
        ASSERT_EQ(result.rc, 0) << result.error;
        const std::vector<double> num = result.numbers(0);
        const std::vector<double> den = result.numbers(1);
        ASSERT_EQ(num.size(), 2u);
        ASSERT_EQ(den.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(num[i], c.num[i], 1e-15);
            EXPECT_NEAR(den[i], c.den[i], 1e-15);
        }
        EXPECT_NEAR(ovaGetScalar(result.results[2].get()), c.gain, 1e-14);
        // An lpError of exactly 0 is how the module reports that no optimisation ran.
        EXPECT_EQ(ovaGetScalar(result.results[3].get()), 0.0);
    }
}

TEST(OrxrecfitModule, DesignsALowpassWithStableSections) {
    DesignCase lowpass = iirp::testing::lowpass(5, 4);
    const Inputs in(lowpass);
    const CallOutcome result = call(in);
    ASSERT_EQ(result.rc, 0) << result.error;
    // The coefficient count equals the order, even for the odd order 5; it is not padded to full
    // pairs.
    ASSERT_EQ(ovaGetN(result.results[0].get()), 5u);
    ASSERT_EQ(ovaGetN(result.results[1].get()), 4u);
    const std::vector<double> num = result.numbers(0);
    const std::vector<double> den = result.numbers(1);
    const double gain = ovaGetScalar(result.results[2].get());
    const double lpError = ovaGetScalar(result.results[3].get());
    EXPECT_GT(lpError, 0.0);
    EXPECT_LT(lpError, 0.1);
    EXPECT_EQ(result.liveBlocks, 0u) << "the design context released its work arrays";
    EXPECT_LT(iirp::testing::largestRootModulus(den), 1.0);
    // Grid frequencies run from 0 to 1, where 1 stands for the angle pi.
    const double pi = 4.0 * std::atan(1.0);
    for (std::size_t i = 0; i < lowpass.freq.size(); ++i) {
        const double mag = iirp::testing::sectionMagnitude(num, den, gain, pi * lowpass.freq[i]);
        // The p-norm error bounds the largest deviation on the grid, so rebuilding the magnitude
        // from the returned sections and gain checks that all four outputs belong together. The
        // factor 1.05 leaves a margin of 5 %.
        EXPECT_LE(std::fabs(mag - lowpass.desired[i]), 1.05 * lpError) << "f " << lowpass.freq[i];
    }
}

}  // namespace
