// Every script module of the toolkit answers MODULE('help') with a help of
// its own, and the orvana program's `help MODULE` prints that same text.
// The filter designers, whose first argument is otherwise numeric, answer
// a first argument 'help' and leave every other call as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kit_testing/help_text.h"
#include "kit_testing/module_call.h"
#include "kit_testing/script_run.h"

namespace kit::testing {
namespace {

// Lets a tree that builds only some modules skip the others' tests instead of failing them.
bool built(const std::string& module) {
    return std::filesystem::exists(std::string(BENCHKIT_BUILD_DIR) + "/lib/" + module + ".so");
}

struct ModuleCase {
    const char* module;
    const char* opening;  // the help's first line that is not blank
};

class EveryModule : public ::testing::TestWithParam<ModuleCase> {};

// Gets the help in two ways, by a direct call in this process and through the separate orvana
// program, and requires the same text character for character.
TEST_P(EveryModule, AnswersHelpAndTheProgramsHelpCommandShowsTheSameText) {
    const std::string module = GetParam().module;
    if (!built(module)) GTEST_SKIP() << module << " is not built in this tree";
    const CallOutcome help = callModule(module.c_str(), 0, {std::string("help")});
    ASSERT_EQ(help.rc, 0) << help.error;
    const std::string opening = std::string(GetParam().opening) + "\n";
    // Leading newlines are skipped, since some helps begin with an empty line. The newline added
    // to the expected opening makes the whole first line count, not just its beginning.
    EXPECT_EQ(help.console.substr(help.console.find_first_not_of('\n'), opening.size()), opening);

    const ScriptRun shown = runOrvana("help " + module);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, help.console);
}

// The module name becomes part of the test name, so it must be unique in the list and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kit, EveryModule,
    ::testing::Values(
        ModuleCase{"orxvormak", "    This is Vormak for Orvana help. The following commands are available:"},
        ModuleCase{"orxbrisel", "    This is Brisel for Orvana help. The following commands are available:"},
        ModuleCase{"orxbuslink", " ORXBUSLINK exposes the SPI debug interface to Orvana."},
        ModuleCase{"orxequirip", "    orxequirip - equiripple linear-phase FIR design by the Remez exchange"},
        ModuleCase{"orxrecfit", "    orxrecfit - least-p-norm IIR magnitude design, quasi-Newton optimiser"},
        ModuleCase{"orxrecfitcon", "    orxrecfitcon - bounded-root least-p-norm IIR design, Newton optimiser"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.module); });

// What is expected of a module that has one numeric call form instead of commands. The names must
// match the help's entries exactly, order included.
struct FunctionCase {
    const char* module;
    const char* errorId;
    std::vector<std::string> inputs, outputs;  // in call order
    const char* countError;                    // the answer to a call of one text that is not 'help'
};

class FunctionModules : public ::testing::TestWithParam<FunctionCase> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
    // help holding a successful answer.
    void SetUp() override {
        if (!built(GetParam().module)) GTEST_SKIP() << GetParam().module << " is not built in this tree";
        help = callModule(GetParam().module, 0, {std::string("help")});
        ASSERT_EQ(help.rc, 0) << help.error;
    }
    CallOutcome help;
};

// Compares whole lists, so an argument that is added, dropped or moved in the help without a
// change here fails. The width counts bytes without the newline: 78 passes and 79 does not.
TEST_P(FunctionModules, HelpListsEveryInputAndResultInCallOrderWithin78Columns) {
    EXPECT_EQ(helpEntryNames(help.console, "Arguments"), GetParam().inputs);
    EXPECT_EQ(helpEntryNames(help.console, "Results"), GetParam().outputs);
    EXPECT_FALSE(helpSection(help.console, "Usage").empty());
    std::istringstream lines(help.console);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 78u) << line;
}

// Joins the example's lines and runs them as a user would, so the printed example has to be
// complete in itself. Anything on standard error fails the test, even with exit status 0.
TEST_P(FunctionModules, HelpExampleRuns) {
    std::string example;
    for (const std::string& line : helpSection(help.console, "Example")) example += line + "\n";
    ASSERT_FALSE(example.empty());
    const ScriptRun run = runOrvana(example);
    EXPECT_EQ(run.status, 0) << example << run.err;
    EXPECT_EQ(run.err, "");
}

TEST_P(FunctionModules, HelpInAnyCaseHasNoTopicsAndOtherTextIsANumericCall) {
    const char* module = GetParam().module;
    EXPECT_EQ(callModule(module, 0, {std::string("HELP")}).console, help.console);

    // Names a real input on purpose: even that is refused as a topic, with the module's own error
    // identifier and nothing printed.
    const CallOutcome topic = callModule(module, 0, {std::string("help"), std::string("gridFreq")});
    EXPECT_NE(topic.rc, 0);
    EXPECT_EQ(topic.errorId, GetParam().errorId);
    EXPECT_EQ(topic.error, std::string(module) + " 'help' takes no argument 2: the module has one call form, which " +
                               module + "('help') describes in full.");
    EXPECT_EQ(topic.console, "");

    // Any other text makes answerHelpCall return false, so the module's usual check of the
    // argument count answers, just as it would without the help feature.
    const CallOutcome other = callModule(module, 0, {std::string("design")});
    EXPECT_EQ(other.errorId, GetParam().errorId);
    EXPECT_EQ(other.error, GetParam().countError);
}

// The eleven inputs of orxrecfit in call order; orxrecfitcon takes the same ones plus maxRadius.
const std::vector<std::string> kIirInputs = {"numOrder",   "denOrder", "bandEdges", "gridFreq",
                                              "gridDesired", "gridWeight", "pRange",  "density",
                                              "initGain",   "B1",       "A1"};
const std::vector<std::string> kIirOutputs = {"numSections", "denSections", "gain", "lpError"};

// Index 6 is where pRange stands, so maxRadius lands between gridWeight and pRange and makes
// twelve inputs, the number that orxrecfitcon's count error names. The list is taken by value, so
// kIirInputs stays as it is.
std::vector<std::string> withMaxRadius(std::vector<std::string> inputs) {
    inputs.insert(inputs.begin() + 6, "maxRadius");
    return inputs;
}

// The error identifiers and count messages name the functions remez2, iirp and iirc rather than
// the modules, so they cannot be derived from the module name and are written out for each case.
INSTANTIATE_TEST_SUITE_P(
    Kit, FunctionModules,
    ::testing::Values(
        FunctionCase{"orxequirip", "dsp:remez2c:OrxErr",
                     {"filterLength", "bandEdges", "gridFreq", "gridDesired", "gridWeight", "bandWeights", "edgeCodes",
                      "gridLower", "gridUpper", "gridGroup", "options"},
                     {"taps", "ripples", "extIndex", "designStatus", "edgeCheck", "counters", "boundZeros"},
                     "C-orx function remez2 requires eleven input arguments."},
        FunctionCase{"orxrecfit", "dsp:iirp:OrxErr", kIirInputs, kIirOutputs,
                     "C-orx function iirp requires eleven input arguments."},
        FunctionCase{"orxrecfitcon", "dsp:iirc:OrxErr", withMaxRadius(kIirInputs), kIirOutputs,
                     "C-orx function iirc requires twelve input arguments."}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.module); });

}  // namespace
}  // namespace kit::testing
