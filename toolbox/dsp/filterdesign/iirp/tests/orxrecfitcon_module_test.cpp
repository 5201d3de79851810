// orxrecfitcon through the host, as a script calls it, beside orxrecfit and
// the best elliptic designs of the same order and edges.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "design_cases.h"
#include "kit_testing/module_call.h"

namespace {

using iirp::testing::DesignCase;

struct Result {
    int status = 0;
    std::string id, message;
    std::vector<double> num, den;
    double gain = 0.0, lpError = 0.0;
    std::size_t liveBlocks = 0;
};

// Calls module with the given inputs (rows); four outputs unless nlhs says otherwise.
Result call(const char* module, const std::vector<std::vector<double>>& inputs, int nlhs = 4) {
    const kit::testing::CallOutcome outcome =
        kit::testing::callModule(module, nlhs, std::vector<kit::testing::Value>(inputs.begin(), inputs.end()));
    Result r{outcome.rc, outcome.errorId, outcome.error, {}, {}, 0.0, 0.0, outcome.liveBlocks};
    if (r.status == 0 && nlhs == 4) {
        r.num = outcome.numbers(0);
        r.den = outcome.numbers(1);
        r.gain = outcome.numbers(2).at(0);
        r.lpError = outcome.numbers(3).at(0);
    }
    return r;
}

std::vector<std::vector<double>> recfitInputs(const DesignCase& c, const std::vector<double>& pRange = {2, 128}) {
    return {{double(c.numOrder)}, {double(c.denOrder)}, c.bandEdges, c.freq, c.desired, c.weight,
            pRange,               {double(c.density)},  {1.0},       {},     {}};
}
std::vector<std::vector<double>> conInputs(const DesignCase& c, double maxRadius,
                                           const std::vector<double>& pRange = {2, 128}) {
    std::vector<std::vector<double>> in = recfitInputs(c, pRange);
    in.insert(in.begin() + 6, {maxRadius});
    return in;
}

// Largest weighted magnitude error of sections on the case's grid.
double gridError(const DesignCase& c, const Result& r) {
    const double pi = 4.0 * std::atan(1.0);
    double largest = 0.0;
    for (std::size_t i = 0; i < c.freq.size(); ++i) {
        const double mag = iirp::testing::sectionMagnitude(r.num, r.den, r.gain, pi * c.freq[i]);
        largest = std::max(largest, c.weight[i] * std::fabs(mag - c.desired[i]));
    }
    return largest;
}

std::map<std::string, double> ellipticReference() {
    std::ifstream in(ELLIPTIC_REFERENCE);
    std::map<std::string, double> table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        double error = 0.0;
        if (fields >> name >> error) table[name] = error;
    }
    return table;
}

TEST(OrxrecfitconModule, ChecksCountsAndArgumentsWithItsOwnIdentifier) {
    const DesignCase c = iirp::testing::lowpass(2, 2);
    std::vector<std::vector<double>> in = conInputs(c, 1.0);
    std::vector<std::vector<double>> eleven(in.begin(), in.begin() + 11);
    const Result few = call("orxrecfitcon", eleven);
    EXPECT_EQ(few.id, "dsp:iirc:OrxErr");
    EXPECT_EQ(few.message, "C-orx function iirc requires twelve input arguments.");
    const Result outputs = call("orxrecfitcon", in, 3);
    EXPECT_EQ(outputs.id, "dsp:iirc:OrxErr");
    EXPECT_EQ(outputs.message, "C-orx function iirc requires four output arguments.");
    struct Case {
        int slot;
        std::vector<double> value;
        const char* argument;
    };
    std::vector<double> hugeDesired = in[4];
    hugeDesired[3] = 1e100;  // its fourth power overflowed in the root allocation
    for (const Case& bad : {Case{6, {0.0}, "maxRadius"}, Case{6, {std::nan("")}, "maxRadius"}, Case{6, {}, "maxRadius"},
                            Case{7, {2}, "pRange"}, Case{4, {1.0, 1.0}, "gridDesired"}, Case{9, {HUGE_VAL}, "initGain"},
                            Case{2, {0.5, 0.4}, "bandEdges"},
                            Case{4, hugeDesired, "Argument 5 ('gridDesired') is 1e+100 at grid point 4; a desired "
                                                 "magnitude is from 0 to 1e+50."}}) {
        std::vector<std::vector<double>> args = in;
        args[static_cast<std::size_t>(bad.slot)] = bad.value;
        const Result r = call("orxrecfitcon", args);
        EXPECT_EQ(r.id, "dsp:iirc:OrxErr") << bad.argument;
        EXPECT_NE(r.message.find(bad.argument), std::string::npos) << r.message;
    }
}

// At R = 1 the bounds barely bind: no worse than orxrecfit by more than 1 %,
// and within 2 % of the best elliptic design of the same order and edges.
TEST(OrxrecfitconModule, MatchesOrxrecfitAndTheEllipticOptimumAtRadiusOne) {
    const std::map<std::string, double> elliptic = ellipticReference();
    for (const DesignCase& c : {iirp::testing::lowpass(4, 4), iirp::testing::lowpass(6, 6), iirp::testing::bandpass(8, 8)}) {
        const Result con = call("orxrecfitcon", conInputs(c, 1.0));
        const Result rec = call("orxrecfit", recfitInputs(c));
        ASSERT_EQ(con.status, 0) << c.name << ": " << con.message;
        ASSERT_EQ(rec.status, 0) << c.name << ": " << rec.message;
        EXPECT_EQ(con.liveBlocks, 0u);
        EXPECT_GT(con.lpError, 0.0) << c.name;
        EXPECT_LE(con.lpError, 1.01 * rec.lpError) << c.name;
        ASSERT_EQ(elliptic.count(c.name), 1u) << c.name;
        EXPECT_LE(gridError(c, con), 1.02 * elliptic.at(c.name)) << c.name;
        EXPECT_LE(gridError(c, con), con.lpError * (1 + 1e-9)) << c.name << ": the p-norm bounds the largest error";
        EXPECT_LT(iirp::testing::largestRootModulus(con.den), 1.0) << c.name;
        EXPECT_LT(iirp::testing::largestRootModulus(con.num), 1.0) << c.name;
    }
}

// Designs whose Newton direction points beyond a bound that a parameter
// already sits on; a step cut to length zero there must not end the
// optimisation.  Stopped there, the 4/4 lowpass on the grid of
// examples/iir_lowpass.orv (density 10, p = 8 only) ended at 0.247 where
// orxrecfit reaches 0.0404, and the three-band 6/6 bandpass at 0.0389
// against 0.0320.
struct RadiusOneCase {
    DesignCase spec;
    std::vector<double> pRange;
};
void PrintTo(const RadiusOneCase& c, std::ostream* os) { *os << c.spec.name; }

class OrxrecfitconAtRadiusOne : public ::testing::TestWithParam<RadiusOneCase> {};

TEST_P(OrxrecfitconAtRadiusOne, IsWithinOnePercentOfOrxrecfit) {
    const RadiusOneCase& c = GetParam();
    const Result con = call("orxrecfitcon", conInputs(c.spec, 1.0, c.pRange));
    const Result rec = call("orxrecfit", recfitInputs(c.spec, c.pRange));
    ASSERT_EQ(con.status, 0) << con.message;
    ASSERT_EQ(rec.status, 0) << rec.message;
    EXPECT_GT(con.lpError, 0.0);
    EXPECT_GT(rec.lpError, 0.0);
    EXPECT_LE(con.lpError, 1.01 * rec.lpError);
    EXPECT_LE(iirp::testing::largestRootModulus(con.den), 1.0);
    EXPECT_EQ(con.liveBlocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(StepsOntoBounds, OrxrecfitconAtRadiusOne,
                         ::testing::Values(RadiusOneCase{iirp::testing::lowpass(4, 4, 100), {8, 8}},
                                           RadiusOneCase{iirp::testing::bandpass(6, 6), {2, 128}}),
                         [](const auto& caseInfo) { return caseInfo.param.spec.name; });

TEST(OrxrecfitconModule, KeepsPolesWithinTheRadiusEvenFromInitialSectionsBeyondIt) {
    const DesignCase c = iirp::testing::lowpass(6, 6);
    std::vector<std::vector<double>> in = conInputs(c, 0.9);
    const Result automatic = call("orxrecfitcon", in);
    ASSERT_EQ(automatic.status, 0) << automatic.message;
    EXPECT_LE(iirp::testing::largestRootModulus(automatic.den), 0.9 + 1e-12);
    in[10] = {0.0, 0.5, 0.0, 0.5, 0.0, 0.5};
    in[11] = {-1.0, 0.9801, 0.0, 0.25, 0.5, 0.06};  // first pole pair r = 0.99
    const Result given = call("orxrecfitcon", in);
    ASSERT_EQ(given.status, 0) << given.message;
    EXPECT_LE(iirp::testing::largestRootModulus(given.den), 0.9 + 1e-12);
    EXPECT_GT(given.lpError, 0.0);
}

// A denser grid makes the unit-gain magnitude large and the gain small; the
// Hessian's gain row then dwarfs the others by 1e13 although the problem is
// sound.  Such a design must not be refused as poorly conditioned.  Along
// the way the step limit puts a pole on the unit circle, where the objective
// is far above the line search's last (out of bounds) trial value: judged by
// that trial value the run ended at 14 times orxrecfit's error.
TEST(OrxrecfitconModule, BadlyScaledButSoundHessianIsNotRefused) {
    DesignCase c = iirp::testing::lowpass(6, 6);
    c.density = 20;
    const Result r = call("orxrecfitcon", conInputs(c, 1.0));
    const Result rec = call("orxrecfit", recfitInputs(c));
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(rec.status, 0) << rec.message;
    EXPECT_GT(r.lpError, 0.0);
    EXPECT_LE(r.lpError, 1.01 * rec.lpError);
    EXPECT_LE(gridError(c, r), r.lpError * (1 + 1e-9));
    EXPECT_LE(iirp::testing::largestRootModulus(r.den), 1.0);
    EXPECT_EQ(r.liveBlocks, 0u);
}

TEST(OrxrecfitconModule, DegenerateSpecificationRaisesThePoorlyConditionedHessianError) {
    // Equal numerator and denominator sections fit a flat response exactly:
    // the error and its Hessian vanish.
    DesignCase c = iirp::testing::lowpass(2, 2);
    std::fill(c.desired.begin(), c.desired.end(), 1.0);
    std::vector<std::vector<double>> in = conInputs(c, 1.0);
    in[10] = {0.0, 0.25};
    in[11] = {0.0, 0.25};
    const Result r = call("orxrecfitcon", in);
    EXPECT_EQ(r.id, "dsp:newton:OrxErr");
    EXPECT_EQ(r.message,
              "Poorly conditioned Hessian matrix. Cannot accurately compute the optimization because either the "
              "approximation error is extremely small (try reducing the number of poles or zeros) or the filter "
              "specifications yield huge magnitude variations, such as mag=[1 1e9 0 0].");
    EXPECT_EQ(r.liveBlocks, 0u);
}

}  // namespace
