/*
 * Runs real test modules through orvana_call and checks results, recorded errors, printed text and
 * what stays allocated. The Calls fixture points the module path at the test modules, captures
 * output and notes the live counts before a test; expectNothingLeft later compares against them.
 * Arrays the test owns go into held, which frees them after TearDown has unloaded the modules.
 * Because modules are unloaded after each fixture test, the next one loads them again and sees
 * fresh module state.
 */
#include "orvana/host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// TEST_MODULE_DIR has to be defined by the build as a string literal.
std::string testModuleFolder()
{
    return TEST_MODULE_DIR;
}

// Owns the arrays a test passes to and receives from orvana_call.
struct Arrays {
    // The destructor destroys each entry once, so an array must not be added twice, and a field
    // value must not be added beside the structure that owns it.
    std::vector<ovaArray*> items;
    ~Arrays()
    {
        for (ovaArray* a : items) {
            ovaDestroyArray(a);
        }
    }
    ovaArray* add(ovaArray* a)
    {
        items.push_back(a);
        return a;
    }
};

// Holds at most 1023 characters plus the terminator; longer text comes back as the marker for a
// failed read.
std::string text(const ovaArray* a)
{
    char buf[1024];
    return ovaGetString(a, buf, sizeof buf) == 0 ? std::string(buf) : std::string("<not text>");
}

class Calls : public testing::Test {
protected:
    void SetUp() override
    {
        orvana_set_module_path(testModuleFolder().c_str());
        orvana_set_print_sink(&Calls::capture, this);
        // The baseline lets expectNothingLeft work with differences, so arrays left alive
        // elsewhere in the process do not disturb the counts.
        arraysBefore = orvana_live_arrays();
        blocksBefore = orvana_live_blocks();
    }
    void TearDown() override
    {
        // Unloading comes first because unload hooks may print, and their output still has to
        // reach this fixture's sink.
        orvana_unload_all();
        orvana_set_print_sink(nullptr, nullptr);
        orvana_set_module_path(nullptr);
    }
    static void capture(const char* text, void* ctx)
    {
        // The sink may be called several times for one test, so the pieces are joined.
        static_cast<Calls*>(ctx)->printed += text;
    }
    // Runs test_results with a command and extra arguments.
    int results(const char* command, int nlhs, ovaArray** plhs, std::vector<ovaArray*> extra = {})
    {
        // The command string goes into held, so each use of this helper adds one array to the
        // count a test passes to expectNothingLeft. Arrays in extra stay the responsibility of the
        // test.
        std::vector<ovaArray*> args{held.add(ovaCreateString(command))};
        args.insert(args.end(), extra.begin(), extra.end());
        return orvana_call("test_results", nlhs, plhs, static_cast<int>(args.size()), args.data());
    }
    void expectNothingLeft(size_t callerArrays)
    {
        // Arrays may outlive the call when the caller holds them, but memory blocks must return
        // exactly to the baseline.
        EXPECT_EQ(orvana_live_arrays(), arraysBefore + callerArrays);
        EXPECT_EQ(orvana_live_blocks(), blocksBefore);
    }
    Arrays held;
    std::string printed;
    size_t arraysBefore = 0;
    size_t blocksBefore = 0;
};

TEST_F(Calls, RaisingModuleLeaksNothingAndReportsIdAndText)
{
    // A junk pointer in the slot shows that a failed call really resets the result to nullptr and
    // does not just leave it alone.
    ovaArray* result[1] = {reinterpret_cast<ovaArray*>(0x1)};
    EXPECT_NE(orvana_call("test_leak", 1, result, 0, nullptr), 0);
    EXPECT_EQ(result[0], nullptr);
    EXPECT_STREQ(orvana_last_error_id(), "test:leak:raised");
    EXPECT_STREQ(orvana_last_error_message(), "raised after allocating");
    expectNothingLeft(0);

    ovaArray* plain = held.add(ovaCreateString("plain"));
    EXPECT_NE(orvana_call("test_leak", 0, result, 1, &plain), 0);
    // An error raised without an identifier must clear the one left by the call before.
    EXPECT_STREQ(orvana_last_error_id(), "");
    EXPECT_STREQ(orvana_last_error_message(), "plain error");
    expectNothingLeft(1);
}

TEST_F(Calls, ResultsBelongToTheCallerAndTemporariesAreFreed)
{
    ovaArray* out[3] = {};
    ASSERT_EQ(results("scalars", 3, out), 0) << orvana_last_error_message();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ovaGetScalar(held.add(out[i])), i + 1.0);
    }
    ASSERT_EQ(results("keep_memory", 0, out), 0);
    // The slot held the first scalar until now; even with no result requested, orvana_call resets
    // one slot before running the module.
    EXPECT_EQ(out[0], nullptr);
    expectNothingLeft(3 + 2); // three results, two command strings
}

// The slot count is max(nlhs, 1), so a module asked for 0 results can still set the first one, and
// the caller receives it if it passed an array.
TEST_F(Calls, OneResultSlotExistsWhenNoneIsRequested)
{
    ovaArray* out[1] = {};
    ASSERT_EQ(results("scalars", 0, out), 0);
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(ovaGetScalar(held.add(out[0])), 1.0);
    // Without a slot array the unclaimed result is freed.
    ASSERT_EQ(results("scalars", 0, nullptr), 0);
    // One held result and two command strings; the result of the call without a slot array must
    // not show up here.
    expectNothingLeft(1 + 2);
}

TEST_F(Calls, StructureResultKeepsItsFields)
{
    ovaArray* out[1] = {};
    ASSERT_EQ(results("struct", 1, out), 0);
    ovaArray* s = held.add(out[0]);
    EXPECT_EQ(ovaGetN(s), 2u);
    EXPECT_EQ(text(ovaGetField(s, 0, "name")), "first");
    EXPECT_EQ(ovaGetScalar(ovaGetField(s, 1, "value")), 2.5);
    // An unset field reads as nullptr, and that has to survive the hand-over to the caller.
    EXPECT_EQ(ovaGetField(s, 0, "value"), nullptr);
}

// Slots holding an argument, a stored value or a repeated array get copies,
// so destroying every result and argument frees each array exactly once.
TEST_F(Calls, SharedResultsAreCopiesTheCallerCanDestroy)
{
    // Adding the three results to held is itself part of the test: if two slots shared an array,
    // it would be destroyed twice.
    ovaArray* out[3] = {};
    ASSERT_EQ(results("shared", 3, out), 0);
    for (ovaArray* a : out) {
        held.add(a);
    }
    EXPECT_EQ(ovaGetScalar(out[0]), 7.0);
    // The first slot held a value stored inside the structure. It has a parent, so the caller must
    // get a separate copy of it.
    EXPECT_NE(out[0], ovaGetField(out[1], 0, "x"));
    // The structure was returned twice; the first slot keeps the original and the repeat is
    // duplicated, fields included.
    EXPECT_NE(out[1], out[2]);
    EXPECT_EQ(ovaGetScalar(ovaGetField(out[2], 0, "x")), 7.0);

    ovaArray* arg = held.add(ovaCreateDoubleScalar(3.0));
    ASSERT_EQ(results("argument", 1, out, {arg}), 0);
    EXPECT_NE(out[0], arg);
    EXPECT_EQ(ovaGetScalar(held.add(out[0])), 3.0);

    ASSERT_EQ(results("destroy_argument", 0, out, {arg}), 0);
    EXPECT_EQ(ovaGetScalar(arg), 3.0) << "a module cannot free its caller's argument";
}

TEST_F(Calls, NestedCallsKeepTheirOwnFrames)
{
    ovaArray* out[3] = {};
    ASSERT_EQ(results("nested", 3, out), 0) << orvana_last_error_message();
    for (ovaArray* a : out) {
        held.add(a);
    }
    EXPECT_EQ(ovaGetScalar(out[0]), 2.0);   // the inner call's second result
    EXPECT_EQ(ovaGetScalar(out[1]), 1.0);   // the inner failing call returned non-zero
    EXPECT_EQ(text(out[2]), "test:leak:raised");
    // Three results and the outer command string; whatever the inner calls allocated must be gone
    // with their own frames.
    expectNothingLeft(3 + 1);
}

TEST_F(Calls, MisuseInsideACallRaisesAnError)
{
    ovaArray* out[1] = {};
    EXPECT_NE(results("bad_field_index", 0, out), 0);
    EXPECT_STREQ(orvana_last_error_id(), "orvana:badIndex");
    expectNothingLeft(1);
    // The slot count is at least 1 even for -1, so out needs one entry; the count is then refused
    // before the module is looked up.
    EXPECT_NE(orvana_call("test_results", -1, out, 0, nullptr), 0);
    EXPECT_STREQ(orvana_last_error_id(), "orvana:badArgument");
    EXPECT_NE(orvana_call("test_results", 1, nullptr, 0, nullptr), 0);
}

TEST_F(Calls, ForeignExceptionsBecomeErrors)
{
    ovaArray* out[1] = {};
    EXPECT_NE(results("throw", 1, out), 0);
    EXPECT_STREQ(orvana_last_error_id(), "orvana:moduleException");
    // Only part of the message is compared, because the host puts the module name in front of the
    // exception text.
    EXPECT_NE(std::string(orvana_last_error_message()).find("plain C++ failure"), std::string::npos);
}

TEST_F(Calls, PrintAndWarningGoToTheSink)
{
    ovaArray* out[1] = {};
    ASSERT_EQ(results("print", 0, out), 0);
    // The 5000 characters show that long output reaches the sink without being cut short.
    EXPECT_EQ(printed, std::string(5000, 'x') + "|17\nWarning: careful\n");
}

struct LoadFailure {
    const char* module;
    const char* id;
};

void PrintTo(const LoadFailure& c, std::ostream* os)
{
    *os << '"' << c.module << '"';
}


// Combines the Calls fixture with a parameter, so these cases also start with the test module path
// set.
class LoadFailures : public Calls, public testing::WithParamInterface<LoadFailure> {};

// Names with a dot or slash, an empty name or a leading digit fail the identifier check before the
// path is searched. The other two pass it and fail later, one in the search and one for want of
// orxFunction.
TEST_P(LoadFailures, AreReportedWithoutOpeningAnything)
{
    ovaArray* out[1] = {};
    EXPECT_NE(orvana_call(GetParam().module, 0, out, 0, nullptr), 0);
    EXPECT_STREQ(orvana_last_error_id(), GetParam().id);
    EXPECT_NE(std::string(orvana_last_error_message()), "");
}

INSTANTIATE_TEST_SUITE_P(Names, LoadFailures,
    testing::Values(LoadFailure{"missing_module", "orvana:undefinedFunction"},
                    LoadFailure{"../modules/test_leak", "orvana:badModuleName"},
                    LoadFailure{"/tmp/test_leak", "orvana:badModuleName"},
                    LoadFailure{"..", "orvana:badModuleName"},
                    LoadFailure{"", "orvana:badModuleName"},
                    LoadFailure{"test_leak.so", "orvana:badModuleName"},
                    LoadFailure{"1abc", "orvana:badModuleName"},
                    LoadFailure{"test_noentry", "orvana:noEntryPoint"}),
    [](const testing::TestParamInfo<LoadFailure>& caseInfo) {
        // GoogleTest allows only letters, digits and underscores in case names, and no empty name:
        // ".." becomes "__" and the empty module name becomes "empty".
        std::string name = caseInfo.param.module;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name.empty() ? std::string("empty") : name;
    });

TEST_F(Calls, ModulePathIsSearchedInOrder)
{
    ovaArray* out[1] = {};
    // Empty entries between colons are skipped, so this path has one folder and no module is
    // found. It relies on test_results not being loaded yet, since loaded modules are found
    // without a search.
    orvana_set_module_path("/nonexistent-folder::");
    EXPECT_NE(results("scalars", 1, out), 0);
    EXPECT_STREQ(orvana_last_error_id(), "orvana:undefinedFunction");
    orvana_set_module_path(("/nonexistent-folder:" + testModuleFolder()).c_str());
    ASSERT_EQ(results("scalars", 1, out), 0);
    held.add(out[0]);
}

TEST_F(Calls, DefaultPathComesFromTheEnvironment)
{
    const char* saved = std::getenv("ORVANA_PATH");
    std::string restore = saved != nullptr ? saved : "";
    setenv("ORVANA_PATH", ("/nonexistent-folder:" + testModuleFolder()).c_str(), 1);
    // Passing nullptr drops the explicit path set by SetUp; while one is set, the environment is
    // not consulted.
    orvana_set_module_path(nullptr);
    ovaArray* out[1] = {};
    EXPECT_EQ(results("scalars", 1, out), 0) << orvana_last_error_message();
    held.add(out[0]);
    // Without ORVANA_PATH the host library's own folder is searched.
    unsetenv("ORVANA_PATH");
    // test_results is still loaded from the call above, so the path is not searched here and it is
    // the module that rejects the command. The direct call below does search the path.
    EXPECT_NE(results("missing_module", 1, out), 0);
    EXPECT_NE(orvana_call("missing_module", 0, out, 0, nullptr), 0);
    std::string libFolder = HOST_LIBRARY_DIR;
    // The closing parenthesis matters: it proves that the library folder was the only one
    // searched.
    EXPECT_NE(std::string(orvana_last_error_message()).find("(searched " + libFolder + ")"), std::string::npos)
        << orvana_last_error_message();
    setenv("ORVANA_PATH", restore.c_str(), 1);
}

TEST_F(Calls, ModuleLoadsOnceAndItsLatestHookRunsOnceAtUnload)
{
    ovaArray* out[1] = {};
    ovaArray* replace = held.add(ovaCreateString("replace"));
    ASSERT_EQ(orvana_call("test_atexit", 1, out, 0, nullptr), 0) << orvana_last_error_message();
    EXPECT_EQ(ovaGetScalar(held.add(out[0])), 1.0);
    ASSERT_EQ(orvana_call("test_atexit", 1, out, 1, &replace), 0);
    EXPECT_EQ(ovaGetScalar(held.add(out[0])), 2.0);
    // Replacing the hook must not run the first one; nothing is printed until the unload.
    EXPECT_EQ(printed, "");
    orvana_unload_all();
    EXPECT_EQ(printed, "test_atexit: second hook after 2 calls\n");
    // The first unload emptied the module list, so a second one must find no hook to run again.
    orvana_unload_all();
    EXPECT_EQ(printed, "test_atexit: second hook after 2 calls\n");
    // Unloaded: the next call starts a fresh copy.
    ASSERT_EQ(orvana_call("test_atexit", 1, out, 0, nullptr), 0);
    // A count starting again at 1 shows that the library was really closed and its static data
    // reset.
    EXPECT_EQ(ovaGetScalar(held.add(out[0])), 1.0);
}

TEST(AtExitOutsideACall, IsRefused)
{
    // With no module loading and no call in progress there is no module to attach the hook to. The
    // plus sign turns the lambda into a plain function pointer.
    EXPECT_NE(orxAtExit(+[] {}), 0);
}

TEST(MemoryOutsideACall, BelongsToTheCaller)
{
    size_t before = orvana_live_blocks();
    // A request for zero bytes must still give a real block, one that is counted and has to be
    // freed.
    auto* p = static_cast<unsigned char*>(ovaCalloc(0, 8));
    ASSERT_NE(p, nullptr);
    double* d = static_cast<double*>(ovaCalloc(4, sizeof(double)));
    EXPECT_EQ(d[3], 0.0);
    EXPECT_EQ(orvana_live_blocks(), before + 2);
    ovaFree(p);
    ovaFree(d);
    ovaFree(nullptr);
    EXPECT_EQ(orvana_live_blocks(), before);
}

} // namespace
