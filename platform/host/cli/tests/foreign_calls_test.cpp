// Foreign calls from scripts: the stand-in DSP library called through the
// thunks, and the refusals of bad declarations, names and arguments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interpreter.h"

using namespace orvana::script;

namespace {

// Runs scripts inside the test process that load a shared library, declare its C functions by
// their signatures and call them. A successful script is checked by what it prints; the table of
// refusals is checked by the start of each error message. Table scripts run behind kDeclare, so
// they find the library loaded as lib with its functions declared. The constants build on each
// other and are initialized from top to bottom, so kDsplink has to stay ahead of kDeclare and
// kRefusals.
const std::string kDsplink = std::string(BENCHKIT_BUILD_DIR) + "/lib/libdsplink.so";

// The declarations of the stand-in library, as a script writes them.
const std::string kDeclare =
    "lib = loadlib('" + kDsplink + "');\n"
    "libdeclare(lib, 'uint32 dsplink_probe(cstring name)');\n"
    "libdeclare(lib, 'voidPtr dsplink_open(cstring name, bool readOnly, voidPtr reserved);');\n"
    "libdeclare(lib, 'cstring dsplink_version(voidPtr dsp)');\n"
    "libdeclare(lib, 'uint32 dsplink_read_word(voidPtr dsp, int32 address)');\n"
    "libdeclare(lib, 'voidPtr dsplink_write_word(voidPtr dsp, uint32 address, uint16 value)');\n"
    "libdeclare(lib, 'cstring dsplink_last_error(voidPtr)');\n"
    "libdeclare(lib, 'void dsplink_close(voidPtr dsp)');\n";

struct Outcome {
    // An empty error means that the script ran to its end; out keeps whatever was printed up to a
    // failure.
    std::string out, error;
};

Outcome run(const std::string& script) {
    std::ostringstream out, err;
    Interpreter in(out, err);
    Outcome r;
    try {
        in.runText(script, "t.orv");
    } catch (const ScriptError& e) {
        // Only message and identifier, without the places in the script, so that a refusal can be
        // matched from its first character and its line in the script doesn't matter.
        r.error = e.message + " [" + e.identifier + "]";
    }
    r.out = out.str();
    return r;
}

TEST(ForeignCalls, ScriptDrivesTheDspLibraryThroughTheThunks) {
    // The calls follow one handle through its life, and the results depend on their order. The
    // largest uint16 is written to the last address, 4095, and read back. Reading address -1 gives
    // 4294967295, the uint32 with all bits set, and leaves a message to fetch. The reserved
    // pointer is passed once as 0 and once as [], both accepted for voidPtr. The second handle is
    // opened read-only, so its write yields 0, as does opening the unknown dsp9.
    Outcome r = run(kDeclare +
                    "disp(calllib(lib, 'dsplink_probe', 'dsp1'))\n"
                    "dsp = calllib(lib, 'dsplink_open', 'dsp0', false, 0);\n"
                    "disp(dsp ~= 0)\n"
                    "disp(calllib(lib, 'dsplink_version', dsp))\n"
                    "disp(calllib(lib, 'dsplink_write_word', dsp, 4095, 65535) == dsp)\n"
                    "disp(calllib(lib, 'dsplink_read_word', dsp, 4095))\n"
                    "disp(calllib(lib, 'dsplink_read_word', dsp, -1))\n"
                    "disp(calllib(lib, 'dsplink_last_error', dsp))\n"
                    "disp(calllib(lib, 'dsplink_write_word', dsp, 0, 1))\n"
                    "ro = calllib(lib, 'dsplink_open', 'dsp0', true, []);\n"
                    "disp(calllib(lib, 'dsplink_write_word', ro, 1, 1))\n"
                    "disp(calllib(lib, 'dsplink_last_error', ro))\n"
                    "calllib(lib, 'dsplink_close', ro);\n"
                    "calllib(lib, 'dsplink_close', dsp);\n"
                    "disp(calllib(lib, 'dsplink_open', 'dsp9', false, 0))\n"
                    "unloadlib(lib);\n");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out,
              "65536\n1\ndsplink dsp0 1.2.0, 4096 words\n1\n65535\n4294967295\n"
              "address -1 is outside the DSP's memory (0 to 4095)\n0\n0\nthe DSP was opened read-only\n0\n");
}

TEST(ForeignCalls, RelativeLibraryPathIsTakenFromTheScriptsFolder) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("orvana_foreign_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // The link gives the library a short path below the script's folder. It also decides the name
    // the script sees: libdsp.so is shown as dsp, without the prefix and the extension.
    fs::create_symlink(kDsplink, dir / "sub" / "libdsp.so");
    std::ofstream(dir / "t.orv") << "lib = loadlib('sub/libdsp.so');\n"
                                    "libdeclare(lib, 'uint32 dsplink_probe(cstring)');\n"
                                    "disp(lib), disp(calllib(lib, 'dsplink_probe', 'dsp0'))\n";
    std::ostringstream out, err;
    Interpreter in(out, err);
    std::string error;
    try {
        // Uses runFile instead of the run() helper, because run() passes only text with a bare
        // name and so has no folder from which 'sub' could be found.
        in.runFile((dir / "t.orv").string());
    } catch (const ScriptError& e) {
        error = e.message;
    }
    // Comes before the checks and after the catch, so the folder is removed whether or not the
    // script failed.
    fs::remove_all(dir);
    EXPECT_EQ(error, "");
    EXPECT_EQ(out.str(), "dsp\n4096\n");
}

TEST(ForeignCalls, LibthunksListsTheTwentySixCoveredSignatures) {
    // The list is a character matrix with one signature per row, so size(t, 1) counts the
    // signatures, and strtrim takes off the blanks that pad a shorter row. Adding or removing a
    // thunk changes the 26 and perhaps the last row.
    Outcome r = run("t = libthunks(); disp(size(t, 1)); disp(strtrim(t(end, :)))");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out, "26\nvoidPtr (voidPtr, voidPtr, uint32)\n");
}

struct Refusal {
    const char* name;
    // May use lib, which the declarations in front of it have set.
    std::string script;  // after kDeclare
    std::string error;   // the start of the message
};

// Cases show as their names in test output.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, SayWhatIsWrong) {
    Outcome r = run(kDeclare + GetParam().script);
    // Cuts the actual message to the length of the expected start, so a mismatch shows both texts
    // side by side. What follows, such as the system's reason for a failed load, may vary.
    EXPECT_EQ(r.error.substr(0, GetParam().error.size()), GetParam().error) << r.error;
    EXPECT_NE(r.error.find("[orvana:foreign]"), std::string::npos) << r.error;
}

// Limits are tried one step beyond the range: 2^31 for int32, whose largest value is 2147483647,
// 65536 for uint16 and -1 for uint32. Pointers are script numbers too, which are doubles, so they
// end at 2^53, up to which a double holds every whole number. The name of a missing thunk is built
// from the result type followed by the parameter types, as in int32int32Thunk. The name_taken row
// clashes with the library that kDeclare has already loaded as dsplink.
const Refusal kRefusals[] = {
    {"missing_file", "loadlib('/no/such/libx.so')", "loadlib: cannot load '/no/such/libx.so': "},
    {"unusable_name", "loadlib('" + kDsplink + "', '9x')", "loadlib: '9x' is not a usable library name"},
    {"name_taken", "loadlib('libdsplink_thunk64.so', 'dsplink')", "loadlib: the name 'dsplink' is taken by '"},
    {"unknown_library", "calllib('nolib', 'f')", "calllib: no library 'nolib' is loaded"},
    {"unloaded_library", "unloadlib(lib); calllib(lib, 'dsplink_probe', 'dsp0')", "calllib: no library 'dsplink' is loaded"},
    {"unknown_type", "libdeclare(lib, 'double dsplink_probe(cstring)')",
     "libdeclare: unknown type 'double' in the declaration 'double dsplink_probe(cstring)'; the types are void, voidPtr"},
    {"uncovered_signature", "libdeclare(lib, 'int32 dsplink_probe(int32)')",
     "libdeclare: no call adaptor covers 'int32 dsplink_probe(int32)' (there is no int32int32Thunk)"},
    {"seven_parameters", "libdeclare(lib, 'void f(voidPtr, voidPtr, voidPtr, voidPtr, voidPtr, voidPtr, voidPtr)')",
     "libdeclare: no call adaptor covers"},
    {"missing_symbol", "libdeclare(lib, 'uint32 dsplink_nothing(cstring)')",
     "libdeclare: '" + std::string(kDsplink) + "' has no function 'dsplink_nothing'"},
    {"unclosed_declaration", "libdeclare(lib, 'uint32 dsplink_probe(cstring')", "libdeclare: missing ')'"},
    {"void_parameter", "libdeclare(lib, 'uint32 dsplink_probe(void x)')", "libdeclare: parameter 1 cannot be void"},
    {"stray_character", "libdeclare(lib, 'uint32 *dsplink_probe(cstring)')", "libdeclare: unexpected '*'"},
    // Taken as a parameter name, the second type would leave a shorter
    // signature that a thunk covers, and the function would read junk.
    {"missing_comma", "libdeclare(lib, 'voidPtr dsplink_write_word(voidPtr, uint32 uint16)')",
     "libdeclare: 'uint16' after parameter 2 is a type, not a name: a ',' is missing"},
    {"undeclared_function", "calllib(lib, 'dsplink_reset')", "calllib: 'dsplink_reset' of library 'dsplink' is not declared"},
    {"argument_count", "calllib(lib, 'dsplink_probe', 'dsp0', 1)", "calllib: uint32 dsplink_probe(cstring) takes 1 arguments, not 2"},
    {"number_for_text", "calllib(lib, 'dsplink_probe', 7)",
     "calllib: argument 1 of dsplink_probe (cstring) must be text (a character row) or [] for none, not 1x1 double"},
    {"int32_fraction", "calllib(lib, 'dsplink_read_word', 0, 1.5)",
     "calllib: argument 2 of dsplink_read_word (int32) must be a whole number from -2147483648 to 2147483647, not 1.5"},
    {"int32_too_large", "calllib(lib, 'dsplink_read_word', 0, 2^31)", "calllib: argument 2 of dsplink_read_word (int32) must be a whole number"},
    {"uint16_too_large", "calllib(lib, 'dsplink_write_word', 0, 1, 65536)",
     "calllib: argument 3 of dsplink_write_word (uint16) must be a whole number from 0 to 65535, not 65536"},
    {"uint32_negative", "calllib(lib, 'dsplink_write_word', 0, -1, 1)", "calllib: argument 2 of dsplink_write_word (uint32) must be a whole number from 0 to 4294967295, not -1"},
    {"bool_two", "calllib(lib, 'dsplink_open', 'dsp0', 2, 0)", "calllib: argument 2 of dsplink_open (bool) must be true, false, 0 or 1, not 2"},
    {"pointer_nan", "calllib(lib, 'dsplink_version', NaN)", "calllib: argument 1 of dsplink_version (voidPtr) must be a whole number from 0 to 2^53"},
    {"complex_number", "calllib(lib, 'dsplink_read_word', 0, 1 + 2i)", "calllib: argument 2 of dsplink_read_word (int32) cannot be complex"},
    {"pointer_text", "calllib(lib, 'dsplink_version', 'x')", "calllib: argument 1 of dsplink_version (voidPtr) must be a number"},
    {"void_result", "x = calllib(lib, 'dsplink_close', 0)", "calllib: dsplink_close returns nothing"},
};

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Refusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
