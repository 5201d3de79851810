// Design core on plain memory: band plan, samples, initial parameters,
// error and gradient, section conversion and the p continuation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "design_cases.h"
#include "iirp/lpnorm_design.h"

namespace iirp {
namespace {

using testing::Band;
using testing::DesignCase;

// Band edges are given as fractions of pi, so multiplying by this turns them into the angular
// frequencies the design stores.
constexpr double kPi = 3.14159265358979323846;

// Counts allocations so the tests can see every work array handed back.
class CountingMemory final : public WorkMemory {
public:
    // live is the balance of allocations and releases, so zero means that each array handed out
    // has come back.
    void* allocate(std::size_t n, std::size_t size) override {
        ++live;
        return heap.allocate(n, size);
    }
    void release(void* p) noexcept override {
        --live;
        heap.release(p);
    }
    int live = 0;
    HeapWorkMemory heap;
};

// A design case together with the memory and context built from it, already initialised with empty
// sections so that the roots are placed automatically. Tests check status first, because a failed
// initialisation is reported there and not thrown.
struct Initialised {
    explicit Initialised(const DesignCase& c) : spec(c), design(memory, spec.spec()) {
        status = design.initialise(1.0, {}, {}, kZeroRadiusScale, kPoleRadiusScale);
    }
    DesignCase spec;
    HeapWorkMemory memory;
    // Must stay declared after spec and memory: it is constructed from both, and members are
    // destroyed in reverse order, so it hands its arrays back while the memory still exists.
    DesignContext design;
    InitStatus status;
};

TEST(DesignContextMemory, ReleasesEveryWorkArrayOnSuccessAndFailure) {
    for (int density : {10, 0}) {  // density 0 fails initialisation (empty bands)
        CountingMemory memory;
        DesignCase c = testing::lowpass(4, 4);
        c.density = density;
        {
            // The inner block ends the context's life before the final count is taken.
            DesignContext design(memory, c.spec());
            const InitStatus status = design.initialise(1.0, {}, {}, kZeroRadiusScale, kPoleRadiusScale);
            EXPECT_EQ(status, density == 0 ? InitStatus::emptyBand : InitStatus::ok);
            // Without this check a context that allocated nothing would pass the balance test
            // below and prove nothing.
            EXPECT_GT(memory.live, 0);
        }
        EXPECT_EQ(memory.live, 0) << "density " << density;
    }
}

TEST(BandPlan, LowpassPutsZerosInStopbandAndPolesInPassband) {
    Initialised d(testing::lowpass(5, 4));
    ASSERT_EQ(d.status, InitStatus::ok);
    const IirBand* bands = d.design.bands();
    EXPECT_EQ(bands[0].zeroCount, 0);
    EXPECT_EQ(bands[1].zeroCount, 5);
    EXPECT_EQ(bands[0].poleCount, 4);
    EXPECT_EQ(bands[1].poleCount, 0);
    // (zeros + 1 + poles + 1) * density per band.
    EXPECT_EQ(bands[0].sampleCount, (0 + 1 + 4 + 1) * 10);
    EXPECT_EQ(bands[1].sampleCount, (5 + 1 + 0 + 1) * 10);
    // Nine roots plus two extra per band, times density 10, gives 130, which equals the 60 and 70
    // samples of the two bands.
    EXPECT_EQ(d.design.sampleCapacity(), (9 + 4) * 10);
}

TEST(BandPlan, SingleBandMarksNothingAndLowpassShapePutsOddZeroAtPi) {
    // The response falls steadily from 1 at zero frequency to 1/9 at pi, which gives the single
    // band its lowpass shape.
    DesignCase c = testing::makeCase("one-band falling", 3, 2, 80, Band{0.0, 1.0, [](double f) {
                                         return 1.0 / (1.0 + 8.0 * f * f);
                                     }, 1.0});
    Initialised d(c);
    ASSERT_EQ(d.status, InitStatus::ok);
    EXPECT_EQ(d.design.bands()[0].zeroCount, 3);
    EXPECT_EQ(d.design.bands()[0].poleCount, 2);
    const ParamKind* kinds = d.design.kinds();
    const double* x = d.design.params();
    // One pair of zeros, then the real zero at pi (negative); one pair of poles.
    EXPECT_EQ(kinds[1].kind, kPairCosine);
    EXPECT_EQ(kinds[2].kind, kPairRadius);
    EXPECT_EQ(kinds[3].kind, kRealRoot);
    EXPECT_LT(x[3], 0.0);
    // The magnitude of the placed root lies between 0.6 and 1 times the radius scale passed to
    // initialise.
    EXPECT_GE(std::fabs(x[3]), 0.6 * kZeroRadiusScale);
    EXPECT_LE(std::fabs(x[3]), kZeroRadiusScale);
    // Root ids count from 1 and continue from zeros to poles.
    EXPECT_EQ(kinds[1].rootId, 1);
    EXPECT_EQ(kinds[2].rootId, 1);
    EXPECT_EQ(kinds[3].rootId, 2);
    EXPECT_EQ(kinds[4].rootId, 3);
    EXPECT_EQ(kinds[5].rootId, 3);
}

// Several bands: an odd count in band 0 puts a real root at omega = 0 (positive),
// in the last band at pi (negative); each follows its kind's pairs.  In these
// lowpass designs zeros go to the stopband (last band), poles to the passband.
TEST(BandPlan, OddCountsPutRealRootsAtTheBandEnds) {
    struct Case {
        int nb, na;
        std::vector<int> realParams;
        std::vector<double> signs;
    };
    // Index 0 is the gain. With orders 5 and 4 the two zero pairs take 1 to 4 and the real zero 5;
    // with 4 and 5 the pole pairs end at 8 and the real pole is 9; with 3 and 3 the real roots are
    // 3 and 6.
    const std::vector<Case> cases = {{5, 4, {5}, {-1.0}}, {4, 5, {9}, {1.0}}, {3, 3, {3, 6}, {-1.0, 1.0}}};
    for (const Case& c : cases) {
        Initialised d(testing::lowpass(c.nb, c.na));
        ASSERT_EQ(d.status, InitStatus::ok);
        std::vector<int> realParams;
        for (int i = 1; i < d.design.paramCount(); ++i)
            if (d.design.kinds()[i].kind == kRealRoot) realParams.push_back(i);
        EXPECT_EQ(realParams, c.realParams) << c.nb << "/" << c.na;
        // Bounded by both lengths, so a mismatch already reported above does not lead to reading
        // past the shorter list.
        for (std::size_t k = 0; k < c.realParams.size() && k < realParams.size(); ++k)
            EXPECT_GT(d.design.params()[c.realParams[k]] * c.signs[k], 0.0) << c.nb << "/" << c.na;
    }
}

TEST(BandPlan, NegativeLastBandCountIsAnInitialisationError) {
    // No poles: the allocation weight is the grid spacing, so the bands get
    // 35 %, 54 % and 11 % of two zeros: 1 (rounded) + 2 (even) > 2.
    auto grid = [](double lo, double hi) { return Band{lo, hi, testing::one, 1.0}; };
    DesignCase c =
        testing::makeCase("crowded", 2, 0, 2, grid(0.0, 0.25), grid(0.3125, 0.875), grid(0.9375, 1.0));
    Initialised d(c);
    // The first two bands take 1 and 2 of the two zeros, which leaves 2 - 1 - 2 = -1 for the last
    // one.
    EXPECT_EQ(d.status, InitStatus::numeratorAllocation);
    EXPECT_NE(std::string(initFailureMessage(d.status)).find("numerator order"), std::string::npos);
    // The same bands now have to share two poles and no zeros. Initialised keeps its own copy of
    // the case, so changing c does not disturb d.
    c.numOrder = 0;
    c.denOrder = 2;
    Initialised poles(c);
    EXPECT_EQ(poles.status, InitStatus::denominatorAllocation);
}

TEST(BandPlan, FlatResponseGivesAutomaticPlacementNothingToGoBy) {
    // A constant desired magnitude over the whole range, with two zeros to place.
    Initialised d(testing::makeCase("flat", 2, 0, 20, Band{0.0, 1.0, testing::one, 1.0}));
    EXPECT_EQ(d.status, InitStatus::noPlacementDensity);
    EXPECT_NE(std::string(initFailureMessage(d.status)).find("did not converge"), std::string::npos);
}

class SamplePlacement : public ::testing::TestWithParam<DesignCase> {};

// Samples of all bands lie in one array in band order, so s runs on from one band to the next and
// must end at the total count.
TEST_P(SamplePlacement, FillsEachBandWithinItsEdgesAndCount) {
    Initialised d(GetParam());
    ASSERT_EQ(d.status, InitStatus::ok);
    const DesignContext& design = d.design;
    // Asserted before the loops because they index the sample arrays up to this count.
    ASSERT_LE(design.sampleCount(), design.sampleCapacity());
    int s = 0;
    for (int b = 0; b < design.bandCount(); ++b) {
        const double lo = kPi * d.spec.bandEdges[2 * b];
        const double hi = kPi * d.spec.bandEdges[2 * b + 1];
        ASSERT_LT(s, design.sampleCount());
        EXPECT_DOUBLE_EQ(design.sampleOmega()[s], lo) << "band " << b << " starts at its lower edge";
        const int first = s;
        // The small allowance accepts a last sample that rounding put just above the upper edge.
        while (s < design.sampleCount() && design.sampleOmega()[s] <= hi + 1e-12) {
            EXPECT_GE(design.sampleOmega()[s], lo);
            if (s > first) {
                EXPECT_GE(design.sampleOmega()[s], design.sampleOmega()[s - 1]);
            }
            ++s;
        }
        EXPECT_LE(s - first, design.bands()[b].sampleCount);
        // A band may hold one sample fewer than planned, but not more than planned.
        EXPECT_GE(s - first, design.bands()[b].sampleCount - 1);
    }
    // Anything left over here would be a sample outside the bands or out of order.
    EXPECT_EQ(s, design.sampleCount());
    // Desired magnitude and weight follow the grid by linear interpolation.
    for (int i = 0; i < design.sampleCount(); ++i) {
        const double f = design.sampleOmega()[i] / kPi;
        // Only the sloped case has a known line to compare with, 1 + 2f up to f = 0.4, so f = 0.2
        // expects 1.4. Linear interpolation reproduces a straight line, which leaves rounding as
        // the only difference.
        if (d.spec.name.rfind("sloped", 0) == 0 && f <= 0.4) {
            EXPECT_NEAR(design.sampleDesired()[i], 1.0 + 2.0 * f, 1e-9);
        }
        EXPECT_DOUBLE_EQ(design.sampleWeight()[i], 1.0);
    }
}

// The last case, one zero and no poles, covers an empty denominator and a design without any pair.
INSTANTIATE_TEST_SUITE_P(Designs, SamplePlacement,
                         ::testing::Values(testing::lowpass(4, 4), testing::bandpass(6, 6),
                                           testing::slopedPassband(5, 3), testing::lowpass(1, 0)),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(InitialSections, ConvertsPairsRealRootsAndOddCoefficient) {
    DesignCase c = testing::lowpass(5, 4);
    HeapWorkMemory memory;
    DesignContext design(memory, c.spec());
    // 1 - 2.5 z^-1 + z^-2 (roots 2, 0.5); 1 - 2 z^-1 + z^-2 (double root 1: a pair with
    // gamma = 1); lone 0.3 (root -0.3).  Poles: r = 1.25 at 90 degrees; 1 + 2 z^-1 + z^-2.
    const std::vector<double> num = {-2.5, 1.0, -2.0, 1.0, 0.3};
    const std::vector<double> den = {0.0, 1.5625, 2.0, 1.0};
    ASSERT_EQ(design.initialise(3.0, num, den, kZeroRadiusScale, kPoleRadiusScale), InitStatus::ok);
    const double* x = design.params();
    const ParamKind* k = design.kinds();
    // The gain comes first. A pair is stored as cosine and radius, so 1 + 2 z^-1 + z^-2 becomes -1
    // and 1, and the middle coefficient 1.5625 becomes radius 1.25. Roots beyond the unit circle,
    // such as 2 and 1.25, are kept where they are.
    const std::vector<double> expectX = {3.0, 2.0, 0.5, 1.0, 1.0, -0.3, 0.0, 1.25, -1.0, 1.0};
    const std::vector<int> expectKind = {kRealRoot, kRealRoot, kPairCosine, kPairRadius, kRealRoot,
                                         kPairCosine, kPairRadius, kPairCosine, kPairRadius};
    // Both parameters of a pair share one id and each real root has its own; entry 0 belongs to
    // the gain and is not compared.
    const std::vector<int> expectId = {0, 1, 2, 2, 3, 4, 4, 5, 5};
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(x[i], expectX[i]) << "parameter " << i;
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(k[i].kind, expectKind[i - 1]) << "parameter " << i;
        EXPECT_EQ(k[i].rootId, expectId[i - 1]) << "parameter " << i;
    }
    // Back to sections: the same coefficients.
    std::vector<double> params(x + 1, x + 10);
    // params starts after the gain, so its kinds start at k + 1. The denominator follows five
    // numerator parameters later, at k + 6.
    toSections(params.data(), 5, k + 1);
    toSections(params.data() + 5, 4, k + 6);
    const std::vector<double> expectSections = {-2.5, 1.0, -2.0, 1.0, 0.3, 0.0, 1.5625, 2.0, 1.0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(params[i], expectSections[i], 1e-15) << "coefficient " << i;
}

TEST(ErrorModel, MagnitudeMatchesSectionResponse) {
    DesignCase c = testing::bandpass(5, 4);
    HeapWorkMemory memory;
    DesignContext design(memory, c.spec());
    const std::vector<double> num = {-0.4, 0.81, 0.3, -0.2, 0.7};  // pair, two reals, lone real
    // A complex pair of radius 0.8, as 1.21 - 2.56 is negative, and the real roots -0.2 and -0.3.
    const std::vector<double> den = {-1.1, 0.64, 0.5, 0.06};
    ASSERT_EQ(design.initialise(0.7, num, den, kZeroRadiusScale, kPoleRadiusScale), InitStatus::ok);
    for (int s = 0; s < design.sampleCount(); ++s) {
        // The call stores magnitude and error for sample s, so it has to come before the two are
        // read.
        design.errorAtSample(design.params(), s);
        const double expected = testing::sectionMagnitude(num, den, 0.7, design.sampleOmega()[s]);
        EXPECT_NEAR(design.sampleMagnitude()[s], expected, 1e-13 * expected) << "sample " << s;
        // The error can be close to zero where the response meets the target, so the tolerance has
        // an absolute part beside the relative one.
        EXPECT_NEAR(design.sampleError()[s], std::fabs(expected - design.sampleDesired()[s]), 1e-13 * (1 + expected));
    }
}

// Central differences, relative agreement 1e-6, on random parameters.
TEST(ErrorModel, GradientsAgreeWithFiniteDifferences) {
    // A fixed seed repeats the same sequence of parameters on each run with the same library.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> uniform(-0.9, 0.9);
    for (const DesignCase& c : {testing::lowpass(5, 4), testing::bandpass(4, 6), testing::slopedPassband(3, 3)}) {
        HeapWorkMemory memory;
        DesignContext design(memory, c.spec());
        ASSERT_EQ(design.initialise(1.0, {}, {}, kZeroRadiusScale, kPoleRadiusScale), InitStatus::ok);
        const int n = design.paramCount();
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<double> x(design.params(), design.params() + n);
            // The gain is kept at 0.5 or more, away from zero, where the response would vanish and
            // the gradient of the other parameters with it.
            x[0] = 0.5 + std::fabs(uniform(rng));
            for (int i = 1; i < n; ++i) x[i] = uniform(rng);
            for (int p : {2, 8, 32}) {
                std::vector<double> gradient(n);
                design.pNorm(x.data(), p, gradient.data());
                for (int i = 0; i < n; ++i) {
                    // The step grows with the parameter once its size exceeds 1, which keeps the
                    // relative change near 1e-6.
                    const double h = 1e-6 * std::max(1.0, std::fabs(x[i]));
                    std::vector<double> up = x, down = x;
                    up[i] += h;
                    down[i] -= h;
                    const double numeric = (design.pNorm(up.data(), p) - design.pNorm(down.data(), p)) / (2 * h);
                    // The floor of 1e-3 turns the relative tolerance into an absolute one of 1e-9
                    // for components that are nearly zero.
                    EXPECT_NEAR(gradient[i], numeric, 1e-6 * std::max(std::fabs(numeric), 1e-3))
                        << c.name << " p " << p << " parameter " << i;
                }
            }
            // The per-sample gradient as well.
            std::vector<double> de(n);
            // Every seventeenth sample is enough to reach different parts of the bands at a
            // fraction of the cost.
            for (int s = 0; s < design.sampleCount(); s += 17) {
                // errorAtSample leaves the values of sample s in the design, so it is called at x
                // directly before the gradient is taken there.
                design.errorAtSample(x.data(), s);
                design.errorGradient(x.data(), s, de.data());
                for (int i = 0; i < n; ++i) {
                    const double h = 1e-6;
                    std::vector<double> up = x, down = x;
                    up[i] += h;
                    down[i] -= h;
                    const double numeric = (design.errorAtSample(up.data(), s) - design.errorAtSample(down.data(), s)) / (2 * h);
                    EXPECT_NEAR(de[i], numeric, 1e-6 * std::max(std::fabs(numeric), 1e-3))
                        << c.name << " sample " << s << " parameter " << i;
                }
                // The differences above left the values of the last shifted point behind; this
                // puts those of x back.
                design.errorAtSample(x.data(), s);
            }
        }
    }
}

TEST(ErrorModel, PNormApproachesLargestErrorAndIsZeroForPerfectFit) {
    Initialised d(testing::lowpass(4, 4));
    ASSERT_EQ(d.status, InitStatus::ok);
    std::vector<double> x(d.design.params(), d.design.params() + d.design.paramCount());
    double emax = 0.0;
    for (int s = 0; s < d.design.sampleCount(); ++s) emax = std::max(emax, d.design.errorAtSample(x.data(), s));
    // Starts at infinity so that the first norm passes the comparison with its predecessor.
    double previous = INFINITY;
    for (int p : {2, 4, 16, 128}) {
        const double value = d.design.pNorm(x.data(), p);
        // A p-norm without averaging is at least the largest error and falls towards it as p
        // grows: errors 3 and 4 give 5 for p = 2 and about 4.28 for p = 4. An averaged norm would
        // rise with p instead.
        EXPECT_GE(value, emax);
        EXPECT_LE(value, previous);
        previous = value;
    }
    // A zero desired response met exactly by a zero gain: value and gradient 0, no NaN.
    DesignCase flat = testing::makeCase("flat", 2, 2, 20, Band{0.0, 1.0, testing::zero, 1.0});
    HeapWorkMemory memory;
    DesignContext design(memory, flat.spec());
    const std::vector<double> sections = {0.1, 0.2, 0.1, 0.2};
    ASSERT_EQ(design.initialise(0.0, std::span(sections).first(2), std::span(sections).last(2), 0.97, 0.95),
              InitStatus::ok);
    // Filled with ones so that the zeros expected below must have been written by pNorm.
    std::vector<double> gradient(design.paramCount(), 1.0);
    // The exact comparison also fails for NaN, which dividing by a zero norm would produce.
    EXPECT_EQ(design.pNorm(design.params(), 4, gradient.data()), 0.0);
    for (double g : gradient) EXPECT_EQ(g, 0.0);
}

TEST(ErrorModel, GainOnlyFlagIsSetOncePerInitialisation) {
    Initialised d(testing::lowpass(2, 2));
    // Reading the flag clears it, so a second Newton run on the same design starts with the full
    // Hessian.
    EXPECT_TRUE(d.design.takeGainOnlyFlag());
    EXPECT_FALSE(d.design.takeGainOnlyFlag());
}

TEST(Sections, PairsRealRootsAndLoneRoot) {
    struct Case {
        std::vector<double> params;
        std::vector<ParamKind> kinds;
        std::vector<double> sections;
    };
    // A pair gives -2 r cos and r squared: cosine 0.5 and radius 0.8 become -0.8 and 0.64. Two
    // real roots give minus their sum and their product, so 0.5 and -0.25 become -0.25 and -0.125.
    // A lone root is only negated.
    const std::vector<Case> cases = {
        {{0.5, 0.8}, {{1, kPairCosine}, {1, kPairRadius}}, {-0.8, 0.64}},
        {{0.5, -0.25}, {{1, kRealRoot}, {2, kRealRoot}}, {-0.25, -0.125}},
        {{0.4}, {{1, kRealRoot}}, {-0.4}},
        {{-1.0, 0.9, 0.3}, {{1, kPairCosine}, {1, kPairRadius}, {2, kRealRoot}}, {1.8, 0.81, -0.3}},
    };
    for (const Case& c : cases) {
        std::vector<double> p = c.params;
        // The conversion overwrites its input, hence the working copy of the parameters.
        toSections(p.data(), static_cast<int>(p.size()), c.kinds.data());
        for (std::size_t i = 0; i < p.size(); ++i) EXPECT_DOUBLE_EQ(p[i], c.sections[i]);
    }
}

TEST(Continuation, DoublesPUntilSettledOrFinal) {
    struct Case {
        int p0, p1;
        std::vector<double> results;  // returned by successive optimisations
        std::vector<int> expectedP;
        double expected;
    };
    // In the first row p reaches 128 on the seventh run and the eighth result stays unused. In the
    // second the change from 6 to 6.001 is about 0.017 %, so p = 16 is not tried. In the third 12
    // would double to 24 and is cut to 20.
    const std::vector<Case> cases = {
        {2, 128, {7, 6, 5, 4, 3, 2, 1, 0.5}, {2, 4, 8, 16, 32, 64, 128}, 1},
        {2, 128, {7, 6, 6.001, 5}, {2, 4, 8}, 6.001},      // change below 0.1 % stops
        {3, 20, {9, 8, 7, 6}, {3, 6, 12, 20}, 6},          // capped at the final p
        {4, 2, {}, {}, 0},                                 // final below initial: nothing runs
        {2, 8, {5, 4, -1}, {2, 4, 8}, -1},                 // evaluation limit at the last p
        {2, 16, {5, -1, 4, 3.9999}, {2, 4, 8, 16}, 3.9999}, // -1 does not settle anything
        {5, 5, {2}, {5}, 2},
    };
    for (const Case& c : cases) {
        std::vector<int> seen;
        const double result = pContinuation(c.p0, c.p1, [&](int p) {
            seen.push_back(p);
            // The stub returns the listed results in order, and at() throws if more optimisations
            // run than the row provides for.
            return c.results.at(seen.size() - 1);
        });
        EXPECT_EQ(seen, c.expectedP) << c.p0 << ".." << c.p1;
        EXPECT_EQ(result, c.expected) << c.p0 << ".." << c.p1;
    }
}

TEST(SpecChecks, NameTheOffendingArgument) {
    const DesignCase good = testing::lowpass(4, 4);
    EXPECT_EQ(specProblem(good.spec()), "");
    struct Case {
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(DesignCase&);
        const char* argument;
    };
    const std::vector<Case> cases = {
        {[](DesignCase& c) { c.numOrder = -1; }, "numOrder"},
        {[](DesignCase& c) { c.denOrder = -2; }, "denOrder"},
        {[](DesignCase& c) { std::swap(c.bandEdges[1], c.bandEdges[2]); }, "bandEdges"},  // not ascending
        {[](DesignCase& c) { c.bandEdges.clear(); }, "bandEdges"},
        {[](DesignCase& c) { c.freq.resize(1); c.desired.resize(1); c.weight.resize(1); }, "gridFreq"},
        {[](DesignCase& c) { c.desired.pop_back(); }, "gridDesired"},
        {[](DesignCase& c) { c.weight.pop_back(); }, "gridWeight"},
        {[](DesignCase& c) { std::swap(c.freq[3], c.freq[4]); }, "gridFreq"},
        {[](DesignCase& c) { c.freq[4] = c.freq[3]; }, "gridFreq"},
        {[](DesignCase& c) { c.density = 1000000000; }, "density"},
    };
    for (const Case& c : cases) {
        // A fresh copy of the valid case for each row, so that only one argument is wrong at a
        // time.
        DesignCase bad = good;
        c.spoil(bad);
        const std::string problem = specProblem(bad.spec());
        // Searching backwards from position 0 matches only at the start, so the message has to
        // open with the argument's name.
        EXPECT_EQ(problem.rfind(c.argument, 0), 0u) << problem;
    }
    // An odd last edge is left unused, and desired values and weights past the
    // grid are ignored.
    DesignCase extended = good;
    // The two bands use four edges, and 0.9 becomes a fifth without a partner.
    extended.bandEdges.push_back(0.9);
    extended.desired.push_back(3.0);
    extended.weight.push_back(-1.0);
    EXPECT_EQ(specProblem(extended.spec()), "");
}

}  // namespace
}  // namespace iirp
