/*
 * Checks the numeric functions that the host offers by name (eps, rcond, inv, eig) against known
 * results, return codes and warning texts. Calls go through orxCallOrvana, mainly by way of a
 * fixture that collects printed text in a sink and holds the arrays until TearDown destroys them.
 * A table drives the numeric cases, while separate tests cover result shape, warnings, refused
 * calls and a call made from inside a module.
 */
#include "orvana/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The list must hold exactly m * n values, since the copy has no bound of its own and a longer one
// would write past the array. {1, 3, 2, 4} with m = n = 2 gives the rows 1 2 and 3 4.
ovaArray* matrix(size_t m, size_t n, std::vector<double> columnMajor)
{
    ovaArray* a = ovaCreateDoubleMatrix(m, n, ovaREAL);
    std::copy(columnMajor.begin(), columnMajor.end(), ovaGetPr(a));
    return a;
}

std::vector<double> values(const ovaArray* a)
{
    const double* pr = ovaGetPr(a);
    return pr != nullptr ? std::vector<double>(pr, pr + ovaGetNumberOfElements(a)) : std::vector<double>{};
}

class HostFunctions : public testing::Test {
protected:
    void SetUp() override { orvana_set_print_sink(&HostFunctions::capture, this); }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, which dies after the test, so it is cleared
        // before anything else can print through it.
        orvana_set_print_sink(nullptr, nullptr);
        for (ovaArray* a : owned) {
            ovaDestroyArray(a);
        }
    }
    static void capture(const char* text, void* ctx) { static_cast<HostFunctions*>(ctx)->printed += text; }

    // Runs a host function with at most one argument; nullptr on failure.
    ovaArray* run(const char* name, ovaArray* arg)
    {
        ovaArray* args[1] = {arg};
        ovaArray* out[1] = {nullptr};
        // Recorded before the call, so the argument is freed even when the call is refused.
        // Callers can pass a fresh matrix() and must not add it to `owned` themselves, or it would
        // be destroyed twice.
        if (arg != nullptr) {
            owned.push_back(arg);
        }
        if (orxCallOrvana(1, out, arg != nullptr ? 1 : 0, args, name) != 0) {
            return nullptr;
        }
        owned.push_back(out[0]);
        return out[0];
    }
    std::vector<ovaArray*> owned;
    std::string printed;
};

struct NumericCase {
    const char* name;
    const char* function;
    size_t n;
    std::vector<double> input; // n-by-n, column-major; empty with n 0 means no argument
    // Column-major too: invKnown's {0.6, -0.2, -0.7, 0.4} means the rows 0.6 -0.7 and -0.2 0.4.
    std::vector<double> expect;
    // Absolute difference allowed; 0.0 demands the exact value.
    double tolerance;
    bool sortResult;           // eigenvalue order is LAPACK's for general matrices
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be shown
// as raw bytes.
void PrintTo(const NumericCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}


class KnownMatrices : public HostFunctions, public testing::WithParamInterface<NumericCase> {};

TEST_P(KnownMatrices, MatchReferenceValues)
{
    const NumericCase& c = GetParam();
    // rcondEmpty has the same empty input and n 0 as the plain eps case but must pass a real
    // 0-by-0 matrix, hence the test on the function name.
    ovaArray* arg = c.input.empty() && c.n == 0 && std::string(c.function) == "eps" ? nullptr
                                                                                     : matrix(c.n, c.n, c.input);
    ovaArray* result = run(c.function, arg);
    ASSERT_NE(result, nullptr);
    std::vector<double> got = values(result);
    // Sorting would hide a wrong order, so the symmetric cases, which promise ascending
    // eigenvalues, leave it off.
    if (c.sortResult) {
        std::sort(got.begin(), got.end());
    }
    ASSERT_EQ(got.size(), c.expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // inf - inf is NaN, so a difference cannot judge infinities; equality can, and it checks
        // the sign as well.
        if (std::isinf(c.expect[i])) {
            EXPECT_EQ(got[i], c.expect[i]) << "element " << i;
        } else {
            EXPECT_NEAR(got[i], c.expect[i], c.tolerance) << "element " << i;
        }
    }
    // No case may print, not even rcondSingular: rcond reports singularity by its value 0 alone,
    // unlike inv.
    EXPECT_EQ(printed, "");
}

const double inf = INFINITY;

// epsOf1024: 1024 is 2^10, so the spacing is 2^-52 * 2^10 = 2^-42. The last two cases have the
// eigenvalues ±i and 1 ± i√2, of which only the real parts are expected.
INSTANTIATE_TEST_SUITE_P(Cases, KnownMatrices,
    testing::Values(
        NumericCase{"eps", "eps", 0, {}, {0x1p-52}, 0.0, false},
        NumericCase{"epsOf1024", "eps", 1, {1024.0}, {0x1p-42}, 0.0, false},
        NumericCase{"rcondIdentity", "rcond", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1.0}, 1e-15, false},
        // ||A||1 = 6, ||inv(A)||1 = 3.5
        NumericCase{"rcond2x2", "rcond", 2, {1, 3, 2, 4}, {1.0 / 21.0}, 1e-12, false},
        NumericCase{"rcondSingular", "rcond", 2, {1, 2, 2, 4}, {0.0}, 0.0, false},
        NumericCase{"rcondEmpty", "rcond", 0, {}, {inf}, 0.0, false},
        NumericCase{"invKnown", "inv", 2, {4, 2, 7, 6}, {0.6, -0.2, -0.7, 0.4}, 1e-14, false},
        NumericCase{"inv3x3", "inv", 3, {2, 0, 0, 0, 4, 0, 0, 0, 0.5}, {0.5, 0, 0, 0, 0.25, 0, 0, 0, 2}, 1e-15, false},
        NumericCase{"eigSymmetricAscending", "eig", 3, {2, -1, 0, -1, 2, -1, 0, -1, 2},
                    {2 - std::sqrt(2.0), 2.0, 2 + std::sqrt(2.0)}, 1e-13, false},
        NumericCase{"eigSymmetricNegative", "eig", 2, {5, 0, 0, -3}, {-3, 5}, 1e-14, false},
        NumericCase{"eigUpperTriangular", "eig", 2, {1, 0, 2, 3}, {1, 3}, 1e-14, true},
        NumericCase{"eigRotationRealParts", "eig", 2, {0, 1, -1, 0}, {0, 0}, 1e-14, true},
        NumericCase{"eigComplexPair", "eig", 2, {1, 1, -2, 1}, {1, 1}, 1e-14, true}),
    [](const testing::TestParamInfo<NumericCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The table compares flat lists of values and could not tell a 3-by-1 result from a 1-by-3 one.
TEST_F(HostFunctions, EigResultIsAColumn)
{
    ovaArray* result = run("eig", matrix(3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 3}));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ovaGetM(result), 3u);
    EXPECT_EQ(ovaGetN(result), 1u);
}

TEST_F(HostFunctions, SingularInverseIsInfiniteWithAWarning)
{
    // The determinant is 1 * 4 - 2 * 2 = 0. The call still succeeds; singularity shows only in the
    // values and the warning.
    ovaArray* result = run("inv", matrix(2, 2, {1, 2, 2, 4}));
    ASSERT_NE(result, nullptr);
    for (double v : values(result)) {
        EXPECT_TRUE(std::isinf(v) && v > 0);
    }
    EXPECT_EQ(printed, "Warning: Matrix is singular to working precision.\n");
}

TEST_F(HostFunctions, NearlySingularInverseWarnsOfBadScaling)
{
    // The determinant is 2^-52, so an inverse exists, but the reciprocal condition number is about
    // 2^-54, below eps.
    ASSERT_NE(run("inv", matrix(2, 2, {1, 1, 1, 1 + 0x1p-52})), nullptr);
    EXPECT_NE(printed.find("Warning: Matrix is close to singular or badly scaled."), std::string::npos);
}

TEST_F(HostFunctions, RefusedRequestsReturnNonZero)
{
    // Starts as nulls so that the checks at the end prove that no refused call stored a result.
    ovaArray* out[2] = {};
    ovaArray* square = matrix(2, 2, {1, 0, 0, 1});
    ovaArray* wide = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    ovaArray* text = ovaCreateString("ab");
    // These calls bypass run(), so the arrays have to be registered for TearDown by hand.
    owned.insert(owned.end(), {square, wide, text});
    // Refused in turn: an unknown name, a null name, a non-square matrix, text instead of numbers,
    // a missing argument and one output too many.
    EXPECT_NE(orxCallOrvana(1, out, 1, &square, "det"), 0);
    EXPECT_NE(orxCallOrvana(1, out, 1, &square, nullptr), 0);
    EXPECT_NE(orxCallOrvana(1, out, 1, &wide, "inv"), 0);
    EXPECT_NE(orxCallOrvana(1, out, 1, &text, "rcond"), 0);
    EXPECT_NE(orxCallOrvana(1, out, 0, nullptr, "eig"), 0);
    EXPECT_NE(orxCallOrvana(2, out, 1, &square, "eig"), 0);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], nullptr);
}

// The same functions run from inside a module; the warning reaches the sink
// and the module's unused results are freed with the call.
TEST_F(HostFunctions, WorkFromInsideAModule)
{
    orvana_set_module_path(TEST_MODULE_DIR);
    // Taken before the arguments are created, which is why the final count adds three arguments
    // and two results.
    size_t before = orvana_live_arrays();
    ovaArray* args[3] = {ovaCreateString("call_host"), ovaCreateString("inv"), matrix(2, 2, {0, 0, 0, 0})};
    owned.insert(owned.end(), args, args + 3);
    ovaArray* out[2] = {};
    ASSERT_EQ(orvana_call("test_results", 2, out, 3, args), 0) << orvana_last_error_message();
    owned.insert(owned.end(), out, out + 2);
    // The module returns the host call's status first and the inverse second.
    EXPECT_EQ(ovaGetScalar(out[0]), 0.0);
    EXPECT_TRUE(std::isinf(ovaGetScalar(out[1])));
    EXPECT_EQ(printed, "Warning: Matrix is singular to working precision.\n");
    EXPECT_EQ(orvana_live_arrays(), before + 3 + 2); // arguments and results
    orvana_set_module_path(nullptr);
}

} // namespace
