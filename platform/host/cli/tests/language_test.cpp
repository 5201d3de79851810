// Script text in, expected output or error out: one case per grammar rule,
// built-in and trap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bytes_testing/scratch_dir.h"
#include "interpreter.h"
#include "session.h"

using namespace orvana::script;

namespace {

// One row of a table for the Output fixture. The script runs in an interpreter of its own, so a
// row can't lean on variables or functions set up by the row before it. Since the text is compared
// exactly, padding blanks and the final line break belong to what is tested.
struct Case {
    const char* name;
    const char* script;
    const char* expected;  // standard output, exactly
};

// What one script run leaves behind. An empty error means that no ScriptError reached the top; an
// error which the script itself caught with try leaves no trace here. Warnings land in err and not
// in error, so a script that warns still counts as one that ran to its end.
struct Outcome {
    std::string out, err, error;  // error: describeError of an uncaught error
};

// Runs the text in a new interpreter and gathers what it wrote. Only ScriptError is turned into a
// result; the ScriptExit of a successful exit() is for the test itself to catch, which is why the
// exit test builds its own interpreter. The module host is borrowed for the call, and null means
// the script runs without modules.
Outcome run(const std::string& script, ModuleHost* modules = nullptr) {
    std::ostringstream out, err;
    Interpreter in(out, err, modules);
    Outcome r;
    try {
        // The name given here comes back in the place lines of errors, so the expected texts below
        // say "at t.orv:" and a line number counted from 1. Renaming it would break the error
        // tables.
        in.runText(script, "t.orv");
    } catch (const ScriptError& e) {
        r.error = Interpreter::describeError(e);
    }
    // Read after the catch, not inside the try, so that output printed before an error is kept.
    // The tests need this to tell a script that printed and then failed from one that was refused
    // before it ran.
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Several tables share this fixture, each under its own prefix. The prefix keeps equal case names
// apart: struct_array is in both the Grammar and the Display table and gives
// Grammar/Output.Matches/struct_array and Display/Output.Matches/struct_array.
class Output : public testing::TestWithParam<Case> {};

// Both checks are EXPECT, so a script that fails half way shows its error and also the output it
// got to. The error stream is not compared here: warning_goes_to_errors passes because its warning
// is absent from standard output, and the Warnings test further down looks at the warning text.
TEST_P(Output, Matches) {
    Outcome r = run(GetParam().script);
    EXPECT_EQ(r.error, "") << GetParam().script;
    EXPECT_EQ(r.out, GetParam().expected) << GetParam().script;
}

// Supplies the last part of the test name. GoogleTest takes only letters, digits and underscores
// there and wants the names unique within one instantiation, so a new row needs a name of that
// form which its table does not use yet.
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Matrix columns share one width, three blanks plus the widest entry: 5 beside 25 is padded to
// five places. One fraction gives the entries four decimals, except a zero, which stays a bare 0.
// The arithmetic row fixes precedence: 2^3^2 is (2^3)^2 = 64, -2^2 is -(2^2) = -4. In x(y(end)-5)
// the end belongs to y, so the index is 8-5 = 3. Blanks decide inside brackets: [a -1] holds two
// elements, [a - 1] holds one.
const Case kGrammar[] = {
    {"number_forms", "disp([3 1e-3 0x1F .5])", "    3.0000    0.0010   31.0000    0.5000\n"},
    {"text_with_quote", "s = 'it''s'", "s = 'it''s'\n"},
    {"double_quoted_text", "disp(\"a 'b'\")", "a 'b'\n"},
    {"matrix_rows", "m = [1 2; 3 4]", "m =\n   1   2\n   3   4\n"},
    {"matrix_newline_rows", "m = [1 2\n3 4];\ndisp(size(m))", "   2   2\n"},
    {"constants", "disp([pi eps>0 true false]); disp([NaN Inf -Inf])", "   3.1416   1.0000   1.0000        0\n    NaN    Inf   -Inf\n"},
    {"arithmetic", "disp([1+2*3, (1+2)*3, 2^3^2, -2^2, 2^-1, 7/2])", "    7.0000    9.0000   64.0000   -4.0000    0.5000    3.5000\n"},
    {"element_wise", "a = [1 2 3]; disp(a .* a); disp(a ./ [2 2 2]); disp(a .^ 2)",
     "   1   4   9\n   0.5000   1.0000   1.5000\n   1   4   9\n"},
    {"matrix_product_transpose", "a = [1 2; 3 4]; disp(a * a'); disp([1 2]')", "    5   11\n   11   25\n   1\n   2\n"},
    {"comparison_and_logic", "disp([1<2, 2<=1, 3>2, 2>=3, 1==1, 1~=1, ~0, 1&&0, 0||1])",
     "   1   0   1   0   1   0   1   0   1\n"},
    {"short_circuit_skips_right_side", "x = 0 && undefined_thing; y = 1 || undefined_thing; disp([x y])", "   0   1\n"},
    {"precedence_range_below_plus", "disp(1:2+1)", "   1   2   3\n"},
    {"precedence_compare_below_range", "disp(1:3 == 1:3)", "   1   1   1\n"},
    {"range_with_step", "disp(10:-3:1); disp(0:0.25:1)", "   10    7    4    1\n        0   0.2500   0.5000   0.7500   1.0000\n"},
    {"empty_range", "r = 3:1", "r = [](1x0)\n"},
    {"index_forms", "x = [10 20 30; 40 50 60]; disp(x(2)); disp(x(2,3)); disp(x(end)); disp(x(end,1)); disp(x(:,2)')",
     "40\n60\n60\n40\n   20   50\n"},
    {"end_inside_nested_index", "x = 1:5; y = [7 8]; disp(x(y(end)-5)); disp(x(end-1:end)); disp(x([1 end]))", "3\n   4   5\n   1   5\n"},
    {"logical_mask", "x = [5 -1 3 -7]; disp(x(x > 0)); x(x < 0) = 0; disp(x)", "   5   3\n   5   0   3   0\n"},
    {"indexed_assignment_grows", "x = []; x(3) = 1; disp(x); m = zeros(1,2); m(2,3) = 9; disp(m)",
     "   0   0   1\n   0   0   0\n   0   0   9\n"},
    {"delete_elements", "x = 1:5; x([2 4]) = []; disp(x); m = [1 2; 3 4]; m(1,:) = []; disp(m)", "   1   3   5\n   3   4\n"},
    {"fields", "s.a = 1; s.b.c = 'x'; s.a = s.a + 1; disp(s.a); disp(s.b.c)", "2\nx\n"},
    {"struct_array", "s(2).v = 5; s(1).v = 4; disp(size(s)); disp(s(2).v + s(1).v); n = s(2)", "   1   2\n9\nn = struct with fields:\n    v: 5\n"},
    {"dynamic_field", "name = 'k'; s.(name) = 3; disp(s.k)", "3\n"},
    {"multi_assign", "[r, c] = size(zeros(2, 3)); disp([r c]); [~, i] = max([4 9 2]); disp(i)", "   2   3\n2\n"},
    {"if_chain", "for x = [-1 0 1]\n if x < 0\n  disp('neg')\n elseif x == 0\n  disp('zero')\n else\n  disp('pos')\n end\nend",
     "neg\nzero\npos\n"},
    {"one_line_blocks", "if 1, disp('a'), end; for k = 1:2, disp(k), end", "a\n1\n2\n"},
    {"for_over_matrix_columns", "for c = [1 2; 3 4], disp(c'), end", "   1   3\n   2   4\n"},
    {"while_break_continue", "k = 0;\nwhile true\n k = k + 1;\n if k == 2, continue, end\n if k > 3, break, end\n disp(k)\nend",
     "1\n3\n"},
    {"try_catch", "try\n error('bench:fail', 'code %d', 7);\ncatch err\n disp(err.identifier); disp(err.message)\nend",
     "bench:fail\ncode 7\n"},
    {"try_without_error", "try, x = 1; catch, x = 2; end; disp(x)", "1\n"},
    {"comments", "% whole line\nx = 1; % after code\n%{\nblock\n%}\ndisp(x)", "1\n"},
    {"continuation", "x = 1 + ...\n    2;\ndisp(x)", "3\n"},
    {"statement_separators", "a = 1, b = 2; c = 3", "a = 1\nc = 3\n"},
    {"ans", "3 + 4\nans * 2", "ans = 7\nans = 14\n"},
    {"local_function", "disp(twice(4))\nfunction y = twice(x)\n  y = 2 * x;\nend", "8\n"},
    {"local_function_two_outputs",
     "[s, d] = sd(5, 3); disp([s d])\nfunction [s, d] = sd(a, b)\n s = a + b;\n d = a - b;\nend", "   8   2\n"},
    {"function_workspace_is_private", "x = 1; f(); disp(x)\nfunction f()\n x = 2;\nend", "1\n"},
    {"matrix_sign_spacing", "disp([1 -2]); disp([1 - 2]); disp([1 , -2]); a = 3; disp([a -1]); disp([a - 1])",
     "    1   -2\n-1\n    1   -2\n    3   -1\n2\n"},
    {"text_concatenation", "s = ['ab' 'cd', 'e']; disp(s); disp(['x' ; 'y'])", "abcde\nx\ny\n"},
    {"transpose_vs_text", "a = [1 2]; b = a'; c = [a' a']; disp(size(b)); disp(size(c)); disp(['a' 'b'])", "   2   1\n   2   2\nab\n"},
    {"empty_matrices", "e = []; disp(isempty(e)); disp(size([e 1 2])); disp(numel(zeros(0, 3))); z = zeros(0, 3)",
     "1\n   1   2\n0\nz = [](0x3)\n"},
};
// ValuesIn copies the rows into one test per row, so a single case can be run by name, for example
// with the filter Grammar/Output.Matches/ans.
INSTANTIATE_TEST_SUITE_P(Grammar, Output, testing::ValuesIn(kGrammar), caseName);

// How a statement without a semicolon shows its value. Negative zero prints as 0, and very small
// or large fractions change to an exponent with four decimals, so 123456.5 becomes 1.2346e+05.
// Field names are set flush right to the longest one plus four blanks: beside name, gain and taps,
// the field m gets seven blanks. Within a struct a short row is written out, while a matrix or
// another struct shows just its size and class.
const Case kDisplay[] = {
    {"integer_scalar", "x = -0", "x = 0\n"},
    {"fraction", "x = 0.5", "x = 0.5000\n"},
    {"tiny_and_huge", "a = 1e-6, b = 123456.5", "a = 1.0000e-06\nb = 1.2346e+05\n"},
    {"mixed_matrix", "m = [1 2.5; -3 4]", "m =\n    1.0000    2.5000\n   -3.0000    4.0000\n"},
    {"struct_fields",
     "s = struct('name', 'dut', 'gain', 2.5, 'taps', [1 2 3], 'm', zeros(2), 'sub', struct())",
     "s = struct with fields:\n    name: 'dut'\n    gain: 2.5000\n    taps: [1 2 3]\n       m: [2x2 double]\n     sub: [1x1 struct]\n"},
    {"struct_array", "s(3).a = 1; s(1).b = 2; s", "s = 1x3 struct array with fields:\n    a\n    b\n"},
    {"empty_text", "t = ''", "t = ''\n"},
    {"char_matrix", "c = ['ab'; 'cd']", "c =\n  'ab'\n  'cd'\n"},
    {"logical", "b = 3 > 2", "b = 1\n"},
};
INSTANTIATE_TEST_SUITE_P(Display, Output, testing::ValuesIn(kDisplay), caseName);

// The doubled backslash in the C++ text hands \n to the script as two characters, and the script's
// own formatting turns them into a line break. Formatting stops at the first conversion that has
// no value left, so 'a=%d b=%d\n' with 1 gives "a=1 b=" without the line break. With no values at
// all the conversion prints nothing and the rest still follows. %d falls back to exponent form for
// 1.5. fieldnames returns a text matrix padded to the longest name, here 2x5, hence the strtrim
// around 'b'.
const Case kBuiltins[] = {
    {"fprintf_conversions", "fprintf('%d|%5.2f|%e|%g|%s|%x|%c|%-4d|%04i|%u\\n', 42, pi, 1234.5, 0.0001, 'txt', 255, 65, 7, 3, 9)",
     "42| 3.14|1.234500e+03|0.0001|txt|ff|A|7   |0003|9\n"},
    {"fprintf_repeats_format", "fprintf('%d,', [1 2 3]); fprintf('\\n')", "1,2,3,\n"},
    {"fprintf_stops_when_values_end", "fprintf('a=%d b=%d\\n', 1); fprintf('|\\n')", "a=1 b=|\n"},
    {"fprintf_non_integer_d", "fprintf('%d %d\\n', 1.5, NaN)", "1.500000e+00 NaN\n"},
    {"fprintf_percent_and_no_args", "fprintf('100%% done %d\\n')", "100% done \n"},
    {"printf_alias", "printf('%s\\n', 'same')", "same\n"},
    {"sprintf", "s = sprintf('%3d:%s', 5, 'x')", "s = '  5:x'\n"},
    {"sprintf_c_every_code", "s = sprintf('%c', 0:255); disp(numel(s)); disp(all(s + 0 == 0:255))", "256\n1\n"},
    {"sprintf_c_out_of_range_as_numbers", "disp(sprintf('%c|', [-1 256 1.5 200.5 NaN -Inf]))", "-1|256|1.5|200.5|NaN|-Inf|\n"},
    {"sprintf_c_width", "disp(['[' sprintf('%3c', 200) ']'] + 0)", "    91    32    32   200    93\n"},
    {"num2str", "disp(num2str(42)); disp(num2str(pi)); disp(num2str(123.456)); disp(num2str([1 2 3])); disp(num2str(pi, 8)); disp(num2str(2, '%5.1f'))",
     "42\n3.1416\n123.456\n1  2  3\n3.1415927\n  2.0\n"},
    {"sizes", "x = zeros(2, 5); disp([numel(x) length(x) size(x, 1) size(x, 2)]); disp(length([]))", "   10    5    2    5\n0\n"},
    {"zeros_ones_linspace", "disp(ones(2, 3)); disp(zeros([1 2])); disp(linspace(0, 1, 5))",
     "   1   1   1\n   1   1   1\n   0   0\n        0   0.2500   0.5000   0.7500   1.0000\n"},
    {"elementary_math",
     "disp([abs(-2) sqrt(16) exp(0) log10(1000) floor(-1.5) ceil(-1.5) fix(-1.5) round(-1.5) round(2.5) cos(0) sin(0)])",
     "    2    4    1    3   -2   -1   -1   -2    3    1    0\n"},
    {"mod", "disp([mod(7, 3) mod(-7, 3) mod(5, 0) mod(5.5, 2)])", "   1.0000   2.0000   5.0000   1.5000\n"},
    {"max_min_sum",
     "[m, i] = max([3 NaN 9 1]); disp([m i]); disp(min([4 2 8])); disp(max([1 5], [3 2])); disp(max([1 2; 3 0])); disp(sum([1 2; 3 4])); disp(sum([1 2 3])); disp(sum([1 2; 3 4], 2)')",
     "   9   3\n2\n   3   5\n   3   2\n   4   6\n6\n   3   7\n"},
    {"bits", "disp([bitand(12, 10) bitor(12, 10) bitshift(1, 4) bitshift(255, -4)])", "    8   14   16   15\n"},
    {"hex", "disp(dec2hex(255)); disp(dec2hex(10, 4)); disp(hex2dec('1F')); disp(hex2dec('ff'))", "FF\n000A\n31\n255\n"},
    {"class_tests",
     "s.a = 1; disp([isempty([]) isnan(NaN) ischar('a') isnumeric(1) isnumeric('a') isstruct(s) isfield(s, 'a') isfield(s, 'b')])",
     "   1   1   1   1   0   1   1   0\n"},
    {"fieldnames", "s = struct('alpha', 1, 'b', 2); f = fieldnames(s); disp(size(f)); disp(strtrim(f(2, :)))", "   2   5\nb\n"},
    {"text_functions",
     "disp([strcmp('a', 'a') strcmp('a', 'ab') strcmp('a', 1) strcmpi('ABC', 'abc')]); disp(strfind('abcabc', 'bc')); disp(upper('Mix3d')); disp(lower('Mix3D'))",
     "   1   0   0   1\n   2   5\nMIX3D\nmix3d\n"},
    {"warning_goes_to_errors", "warning('careful %d', 3); disp('on')", "on\n"},
    {"empty_error_raises_nothing", "error(''); disp('still here')", "still here\n"},
    {"rethrow", "try\n try, error('a:b', 'inner'), catch e, rethrow(e), end\ncatch e2\n disp(e2.identifier)\nend", "a:b\n"},
};
INSTANTIATE_TEST_SUITE_P(Builtins, Output, testing::ValuesIn(kBuiltins), caseName);

// The counterpart of Case for scripts that must fail. The expected text covers the message, the
// identifier in brackets where the error has one, and the whole list of places with the final line
// break, so a script edited by one line also needs new line numbers here.
struct ErrorCase {
    const char* name;
    const char* script;
    const char* expected;  // describeError text, exactly
};

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to stay in the same
// namespace as ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Serves the table tests alone. The plain TEST(Errors, ...) blocks below don't derive from it;
// they form a suite called Errors, while the table rows run under a prefix, as in
// Language/Errors.Reported/nan_condition.
class Errors : public testing::TestWithParam<ErrorCase> {};

// Compares the error and nothing else, so a row may print something before it fails without having
// to list that output.
TEST_P(Errors, Reported) {
    Outcome r = run(GetParam().script);
    EXPECT_EQ(r.error, GetParam().expected) << GetParam().script;
}

// Does the work of caseName again because the parameter type differs; the same naming rules hold
// for these tables.
std::string errorName(const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; }

const ErrorCase kErrors[] = {
    {"undefined_name", "x = 1;\ny = z + 1;", "Error: undefined function or variable 'z' [orvana:undefined]\n  at t.orv:2\n"},
    {"index_out_of_range", "x = [1 2 3];\n\nx(4)", "Error: index 4 exceeds the number of elements of 'x' (3)\n  at t.orv:3\n"},
    {"index_zero", "x = 1:3; x(0)", "Error: index into 'x' must be a positive integer, not 0\n  at t.orv:1\n"},
    {"size_mismatch", "[1 2] + [1 2 3]", "Error: sizes do not match for '+': 1x2 and 1x3\n  at t.orv:1\n"},
    {"concat_mismatch", "[1 2; 3]", "Error: vertical concatenation of mismatched sizes: 1x2 and 1x1\n  at t.orv:1\n"},
    {"missing_field", "s.a = 1; s.b", "Error: 's' has no field 'b' (fields: a)\n  at t.orv:1\n"},
    {"field_of_struct_array", "s(2).a = 1; s.a", "Error: 's' is a 1x2 struct array; read a field of one element, as in s(k).a\n  at t.orv:1\n"},
    {"error_with_identifier", "error('dut:timeout', 'no answer after %d ms', 500)",
     "Error: no answer after 500 ms [dut:timeout]\n  at t.orv:1\n"},
    {"error_one_argument_is_literal", "error('50%d done')", "Error: 50%d done\n  at t.orv:1\n"},
    {"error_inside_function_names_both_places", "x = 1;\ny = inner(x);\nfunction r = inner(v)\n  r = v;\n  error('in:side', 'bad %d', v);\nend",
     "Error: bad 1 [in:side]\n  at t.orv:5 in inner()\n  at t.orv:2\n"},
    {"nested_functions_error", "outer()\nfunction outer()\n  middle();\nend\nfunction middle()\n  [1 2] * [3 4];\nend",
     "Error: inner dimensions do not agree for '*': 1x2 times 1x2 (use .* for element-wise)\n  at t.orv:6 in middle()\n  at t.orv:3 in outer()\n  at t.orv:1\n"},
    {"output_not_assigned", "y = f();\nfunction y = f()\nend", "Error: output 'y' of 'f' was not assigned\n  at t.orv:1\n"},
    {"too_many_arguments", "f(1, 2)\nfunction f(a)\nend", "Error: too many arguments for 'f': 2 given, at most 1 accepted\n  at t.orv:1\n"},
    {"end_outside_index", "x = end", "Error: unexpected keyword 'end' in an expression [orvana:syntax]\n  at t.orv:1\n"},
    {"missing_end", "if 1\n  x = 1;\n", "Error: missing 'end' for 'if' opened at line 1 [orvana:syntax]\n  at t.orv:3\n"},
    {"unclosed_text", "x = 'abc", "Error: text literal is not closed before the end of the line [orvana:syntax]\n  at t.orv:1\n"},
    {"break_outside_loop", "break", "Error: 'break' outside a loop [orvana:syntax]\n  at t.orv:1\n"},
    {"bad_assignment_target", "1 = x", "Error: the left side of '=' must be a variable, an indexed variable or a field [orvana:syntax]\n  at t.orv:1\n"},
    {"nan_condition", "if NaN, end", "Error: NaN cannot be used as a condition\n  at t.orv:1\n"},
    {"cannot_grow_matrix_linearly", "m = zeros(2); m(7) = 1", "Error: cannot grow 'm' (2x2) through one index; use m(row, column)\n  at t.orv:1\n"},
    {"bad_format", "sprintf('%q', 1)", "Error: invalid conversion \"%q\" in format text\n  at t.orv:1\n"},
    {"growth_cap", "x(1e12) = 1", "Error: 'x' would grow to 1x1000000000000, more than 100000000 elements\n  at t.orv:1\n"},
    {"assign_count_mismatch", "x = 1:3; x(1:2) = [1 2 3]", "Error: cannot assign 3 values (1x3) to 2 positions of 'x'\n  at t.orv:1\n"},
};
INSTANTIATE_TEST_SUITE_P(Language, Errors, testing::ValuesIn(kErrors), errorName);

// Three values don't fit two positions, so the assignment throws and the catch swallows the error.
// The later disp(x) must show 1 2 3: had the 7 and 8 been written before the sizes were compared,
// they would appear here.
TEST(Errors, FailedAssignmentLeavesVariableAlone) {
    Outcome r = run("x = [1 2 3];\ntry, x(1:2) = [7 8 9]; catch, end\ndisp(x)\ntry, y(2) = [1 2]; catch, end\ndisp(exist_y())\n"
                "function r = exist_y()\n r = 0;\nend");
    EXPECT_EQ(r.out, "   1   2   3\n0\n");
}

TEST(Errors, CatchStackListsPlaces) {
    Outcome r = run("try\n  f();\ncatch e\n  disp(numel(e.stack)); disp(e.stack(1).line); disp(e.stack(1).name);\nend\n"
                "function f()\n  error('x:y', 'deep');\nend");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out, "2\n7\nf\n");
}

// rfind with position 0 can match only at the very start, so the first check is a prefix test that
// doesn't search the long trace. The trace shows places from both ends and a count for the middle,
// so the 187 depends on the call limit of 200 and on how many places are shown. Changing either
// one means changing this number.
TEST(Errors, RunawayRecursionStopsWithAShortTrace) {
    Outcome r = run("f(1)\nfunction f(n)\n f(n + 1);\nend");
    EXPECT_EQ(r.error.rfind("Error: calls nested deeper than 200 in 'f' [orvana:recursion]\n  at t.orv:3 in f()\n", 0), 0u);
    EXPECT_NE(r.error.find("  ... 187 more\n"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("  at t.orv:1\n"), std::string::npos);
}

// Brackets are not the only thing that nests. A run of minus signs is nested too, since each sign
// applies to the expression after it, so 5000 of them must meet the same limit of 256 as 5000
// parentheses.
TEST(Errors, AbsurdNestingIsASyntaxError) {
    std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_NE(run(deep).error.find("nesting deeper than 256 levels [orvana:syntax]"), std::string::npos);
    EXPECT_NE(run("x = " + std::string(5000, '-') + "1").error.find("nesting deeper"), std::string::npos);
}

// Half-finished or malformed texts, one fault in each. The searched text joins the identifier to
// the first place line, so an error of another kind, or one without a place, does not pass. Output
// must be empty because a text that fails to parse is refused before any of it runs.
TEST(Errors, HostileTextGivesSyntaxErrors) {
    const char* const inputs[] = {"[", "(", "a(", "s.", "x = ;", "'", "\"abc", "%{\nnever closed", "0x", "2pi", "function",
                                  "function [a", "[a, b] =", "if", "for = 1", "x = [1 2", "end end", "catch", "a = b c",
                                  "try\n", "x = 1 +", "@f", "x(:", "while 1\nfunction f\nend", "1..2", "elseif x"};
    for (const char* text : inputs) {
        Outcome r = run(text);
        EXPECT_NE(r.error.find("[orvana:syntax]\n  at t.orv:"), std::string::npos) << "input: " << text << "\n" << r.error;
        EXPECT_EQ(r.out, "") << text;
    }
}

// Long chains and deep recursion end in a script error with file and line,
// never in a stack overflow.  Each script is built from a repeated piece.
struct DeepCase {
    const char* name;
    // An owned string, unlike the literals in the other tables, because these scripts are put
    // together by repeat() and recursion() while the table is being set up.
    std::string script;
    // Matched as a part and not as the whole text, because a recursion error carries a long trace
    // that would tie the row to details it isn't about.
    const char* error;  // part of the error text
};

// Joins n copies, so repeat("+1", 3) gives "+1+1+1"; a count of 0 or less gives an empty text.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += piece;
    return out;
}

// A function calling itself `calls` times on a line that holds `minuses` signs.
std::string recursion(int calls, int minuses) {
    // The count starts at 1 and the call happens while n is below the limit, so recursion(150, 2)
    // enters f 150 times and the last one returns 0. The first line has no semicolon, which is why
    // a run that succeeds prints "ans = 0". The signs are still waiting to be applied while the
    // inner call runs, so each level of calls adds its signs to the depth.
    return "f(1)\nfunction r = f(n)\n  r = 0;\n  if n < " + std::to_string(calls) + "\n    r = " + repeat("-", minuses) +
           "f(n + 1);\n  end\nend\n";
}

// Matters more here than for the other tables, since a DeepCase script can hold over a hundred
// thousand characters.
void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class Deep : public testing::TestWithParam<DeepCase> {};

// The second check makes sure that even an error about depth names a place in the script. A run
// that overflowed the stack would end the whole test program, so reaching these lines at all is
// part of the test.
TEST_P(Deep, IsAScriptError) {
    Outcome r = run(GetParam().script);
    EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("  at t.orv:"), std::string::npos) << r.error;
}

// The limit met while parsing: nothing of the script has run when this is reported, and it applies
// to a single expression however few calls are involved.
const char* const kTooDeep = "nesting deeper than 256 levels [orvana:syntax]";
// The limit met while running, for calls and expressions that are each acceptable alone but too
// deep together.
const char* const kBudget = "calls and expressions nested too deeply";

// Chains without brackets are deep as well, because 1+1+1 is read as (1+1)+1 and each further term
// wraps the earlier ones. unary_in_deep_nesting has 200 parentheses and 200 signs: either count is
// below 256, but together they make 400 levels. The two recursion rows with signs stay below 200
// calls and 256 levels, yet would hold about 29,000 and 11,600 pending signs at their deepest, so
// they must meet the combined limit instead.
const DeepCase kDeep[] = {
    {"plus_chain", "x = 1" + repeat("+1", 50000), kTooDeep},
    {"andand_chain", "x = 1" + repeat(" && 1", 50000), kTooDeep},
    {"equals_chain", "x = 1" + repeat(" == 1", 50000), kTooDeep},
    {"transposes", "x = 1" + repeat("'", 50000), kTooDeep},
    {"index_chain", "x = 1; y = x" + repeat("(1)", 50000), kTooDeep},
    {"field_chain", "s.a = 1; y = s" + repeat(".a", 50000), kTooDeep},
    {"matrix_nesting", "x = " + repeat("[", 5000) + "1" + repeat("]", 5000), kTooDeep},
    {"unary_in_deep_nesting", "x = " + repeat("(-", 200) + "1" + repeat(")", 200), kTooDeep},
    {"recursion_196_calls_150_minuses", recursion(196, 150), kBudget},
    {"recursion_195_calls_60_minuses", recursion(195, 60), kBudget},
    {"plain_recursion", "f(1)\nfunction f(n)\n f(n + 1);\nend", "calls nested deeper than 200"},
};
// A lambda takes the place of caseName because the parameter is a DeepCase.
INSTANTIATE_TEST_SUITE_P(Limits, Deep, testing::ValuesIn(kDeep),
                         [](const testing::TestParamInfo<DeepCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Guards the other side of the limits, so that tightening them can't refuse ordinary scripts
// unnoticed. A chain of 200 additions is below 256 levels, and 150 calls with two signs each are
// below 200 calls with about 300 signs pending. The sum prints 200 and the recursion returns 0.
TEST(Limits, ChainsWithinTheBudgetRun) {
    Outcome r = run("x = 0" + repeat("+1", 200) + "; disp(x)\n" + recursion(150, 2));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out, "200\nans = 0\n");
}

// One-line scripts found by random testing: each ends in a script error.
const ErrorCase kFaults[] = {
    {"struct_as_third_index", "x = 1; s.a = 1; x(1, 1, s)",
     "Error: 'x' has two dimensions; index 3 must be 1 or ':', not a 1x1 struct\n  at t.orv:1\n"},
    {"struct_as_size_of_zeros", "s(2).a = 1; zeros(s)", "Error: zeros needs sizes as real numbers, not a 1x2 struct\n  at t.orv:1\n"},
    {"struct_as_size_of_nan", "s(2).a = 1; NaN(s)", "Error: NaN needs sizes as real numbers, not a 1x2 struct\n  at t.orv:1\n"},
    {"struct_as_size_of_true", "s(2).a = 1; true(s)", "Error: true needs sizes as real numbers, not a 1x2 struct\n  at t.orv:1\n"},
    {"struct_index_of_field_assignment", "t.a = 1; u(t).f = 1",
     "Error: 'u(...).f' needs a number as index, selecting one element\n  at t.orv:1\n"},
    {"matrix_power_infinite", "[1 2; 3 4]^Inf",
     "Error: a matrix power needs a whole exponent from 0 up, not inf; use .^ for element-wise powers\n  at t.orv:1\n"},
    {"matrix_power_fraction", "[1 2; 3 4]^0.5",
     "Error: a matrix power needs a whole exponent from 0 up, not 0.5; use .^ for element-wise powers\n  at t.orv:1\n"},
    {"product_too_large", "x = zeros(1, 1e5)' * zeros(1, 1e5)",
     "Error: an array of 100000 by 100000 elements is larger than the limit of 100000000 elements\n  at t.orv:1\n"},
    {"range_too_long", "x = 1:1e9", "Error: range 1:1:1000000000 has more than 100000000 elements\n  at t.orv:1\n"},
    {"text_joined_with_300", "x = ['a' 300]",
     "Error: joining numbers with text: text holds character codes, whole numbers from 0 to 255, not 300\n  at t.orv:1\n"},
    {"text_joined_with_fraction", "x = ['a' 1.5]",
     "Error: joining numbers with text: text holds character codes, whole numbers from 0 to 255, not 1.5\n  at t.orv:1\n"},
    {"number_assigned_into_text", "x = 'abc'; x(2) = -1",
     "Error: assigning numbers into the text 'x': text holds character codes, whole numbers from 0 to 255, not -1\n  at t.orv:1\n"},
    // Found by a review: wrong or silently dropped input.
    {"index_a_hair_above_one", "x = 1:3; x(1.0000000001)",
     "Error: index into 'x' must be a positive integer, not 1.0000000001\n  at t.orv:1\n"},
    {"index_past_the_limit", "x = 1:3; x(1e20)",
     "Error: index into 'x' must be a positive integer, not 1e+20: indices go up to 9e15\n  at t.orv:1\n"},
    {"linspace_to_infinity", "x = linspace(0, Inf, 3)",
     "Error: linspace: the start and the end must be finite numbers, not 0 and Inf\n  at t.orv:1\n"},
    {"hex2dec_two_numbers", "hex2dec('1 2')", "Error: hex2dec: a row holds one number; blanks may only pad it\n  at t.orv:1\n"},
    {"warning_off", "warning('off', 'all')",
     "Error: warning('off', ...): warnings cannot be switched on or off; every warning is printed\n  at t.orv:1\n"},
    {"exit_with_text", "exit('a')", "Error: exit needs a status from 0 to 255 as a number, not text\n  at t.orv:1\n"},
    {"svgplot_grid_word", "svgplot('/dev/null', 1:3, 1:3, 't', 'grid', 'OFF')",
     "Error: svgplot: grid is 'on' or 'off', not 'OFF'\n  at t.orv:1\n"},
};
// The rows above go through the same exact comparison as the Language table. The size rows expect
// the limit to speak before the array is built: a 100000x1 column times a 1x100000 row would have
// 1e10 elements, a hundred times the 1e8 allowed.
INSTANTIATE_TEST_SUITE_P(Faults, Errors, testing::ValuesIn(kFaults), errorName);

const Case kFaultsMended[] = {
    {"matrix_power_by_squaring", "disp([1 1; 0 1]^1000000000); disp([2 0; 0 1]^10)", "            1   1000000000\n            0            1\n   1024      0\n      0      1\n"},
    {"empty_matrix_power", "x = []^1e12", "x = [](0x0)\n"},
    {"zero_power_is_identity", "disp([5 6; 7 8]^0)", "   1   0\n   0   1\n"},
    {"svgplot_tiny_step_ends", "svgplot('/dev/null', [1e16 1e16+2], [1 2], 't'); disp('done')", "done\n"},
    {"text_with_codes", "disp(['ab' 99 0x64])", "abcd\n"},
    // A range counts only the elements it reaches, whatever its length.
    {"range_stop_short_of_an_element", "x = 0:1:99999.99999; disp(numel(x)); disp(x(end))", "100000\n99999\n"},
    {"range_stop_a_hair_short", "n = 3*(1-1e-11); disp(numel(1:n)); disp(numel(0:0.1:0.3))", "2\n4\n"},
    {"mod_by_infinity", "disp([mod(5, Inf) mod(-5, Inf) mod(0, -Inf)])", "     5   Inf     0\n"},
    {"integer_conversions_to_2_53", "fprintf('%d %u %x %i\\n', 1e15, 2^53, 2^52, -2^53)",
     "1000000000000000 9007199254740992 10000000000000 -9007199254740992\n"},
    {"beyond_2_53_is_exponent", "fprintf('%d\\n', 2^60)", "1.152922e+18\n"},
    {"wide_fields_not_truncated", "s = sprintf('%999.999f', 1e300); disp(numel(s))", "1301\n"},
};
// Shares the prefix Faults with the error table above; the two don't collide because the fixture
// name, Output or Errors, is part of the test name.
INSTANTIATE_TEST_SUITE_P(Faults, Output, testing::ValuesIn(kFaultsMended), caseName);

// s = [s x] grows s where it is; the results match the general path.
const Case kAppend[] = {
    {"row", "s = []; for k = 1:4, s = [s k]; end; disp(s)", "   1   2   3   4\n"},
    {"several_parts", "s = 1; s = [s 2 [3 4]]; disp(s)", "   1   2   3   4\n"},
    {"columns_of_a_matrix", "s = [1; 2]; s = [s [3; 4]]; disp(s)", "   1   3\n   2   4\n"},
    {"column_vector", "s = [1; 2]; s = [s; 3; 4]; disp(s')", "   1   2   3   4\n"},
    {"rows_of_a_matrix", "s = [1 2]; s = [s; 3 4]; disp(s)", "   1   2\n   3   4\n"},
    {"self_twice", "s = [1 2]; s = [s s]; disp(s)", "   1   2   1   2\n"},
    {"text", "s = 'ab'; s = [s 'cd' 101]; disp(s)", "abcde\n"},
    {"number_then_text_becomes_text", "s = 65; s = [s 'B']; disp(s)", "AB\n"},
    {"logical_stays_logical", "s = true; s = [s false]; disp(islogical(s))", "1\n"},
    {"logical_and_number", "s = true; s = [s 2]; disp(islogical(s)); disp(s)", "0\n   1   2\n"},
    {"complex", "s = 1; s = [s 2i]", "s =\n   1 + 0i   0 + 2i\n"},
    {"empty_part", "s = [1 2]; s = [s []]; disp(s)", "   1   2\n"},
    {"mismatch_leaves_s", "s = [1 2]; try, s = [s [1; 2]]; catch e, disp(e.message), end; disp(s)",
     "horizontal concatenation of mismatched sizes: 1x2 and 2x1\n   1   2\n"},
    {"shown_when_not_quiet", "s = 1; s = [s 2]", "s =\n   1   2\n"},
};
// Growing in place must not change s before the parts are known to fit: mismatch_leaves_s tries to
// join a 2x1 to a 1x2, catches the error and still expects 1 2. self_twice reads s while s is the
// target. The class can change on the way too, as when 65 joined with 'B' becomes the text AB, or
// a logical joined with 2 stops being logical.
INSTANTIATE_TEST_SUITE_P(Append, Output, testing::ValuesIn(kAppend), caseName);

// Complex values and freqz.
const Case kComplex[] = {
    {"literals_and_display", "z = 3 + 4i, w = [1 2.5j], q = 2i - 2i", "z = 3 + 4i\nw =\n   1.0000 + 0.0000i   0.0000 + 2.5000i\nq = 0\n"},
    {"parts", "z = [3+4i, -1-2i]; disp(abs(z)); disp(real(z)); disp(imag(z)); disp(conj(z)); disp(angle(1i))",
     "   5.0000   2.2361\n    3   -1\n    4   -2\n    3 - 4i   -1 + 2i\n1.5708\n"},
    {"arithmetic", "a = 1 + 2i; b = 3 - 1i; disp([a + b, a - b, a * b, a / b]); disp([a b] .* [b a]); disp([a b] ./ 2)",
     "    4.0000 + 1.0000i   -2.0000 + 3.0000i    5.0000 + 5.0000i    0.1000 + 0.7000i\n"
     "   5 + 5i   5 + 5i\n   0.5000 + 1.0000i   1.5000 - 0.5000i\n"},
    {"transposes", "z = [1+1i; 2]; disp(z'); disp(z.')", "   1 - 1i   2 - 0i\n   1 + 1i   2 + 0i\n"},
    {"exp_and_sum", "disp(abs(exp(1i * pi) + 1) < 1e-15); disp(sum([1i 2 3i]))", "1\n2 + 4i\n"},
    {"i_and_j", "disp(i * j); i = 5; disp(i)", "-1\n5\n"},
    {"index_and_grow", "z = [1 2 3]; z(2) = 1i; disp(z(2)); disp(isreal(z)); disp(isreal(real(z)))", "0 + 1i\n0\n1\n"},
    {"equality", "disp([1i == 1i, 1i ~= 1])", "   1   1\n"},
    {"freqz_points", "[H, w] = freqz([1 1], 1, 4); disp(size(H)); disp(w' / pi); disp(abs(H'))",
     "   4   1\n        0   0.2500   0.5000   0.7500\n   2.0000   1.8478   1.4142   0.7654\n"},
    {"freqz_given_frequencies", "H = freqz([1 0 -1], [1 -0.5], [0 pi/2 pi]); disp(size(H)); disp(round(abs(H) * 1e4) / 1e4)",
     "   1   3\n        0   1.7889        0\n"},
    {"freqz_decibels", "H = freqz(1, [1 -0.5], [0 pi]); disp(20*log10(abs(H)))", "    6.0206   -3.5218\n"},
    {"freqz_sections_match_polynomials",
     "sos = [1 2 1 1 -0.2 0.1; 1 -1 0 2 0.5 0];\n"
     "b = conv3(sos(1, 1:3), sos(2, 1:3)); a = conv3(sos(1, 4:6), sos(2, 4:6));\n"
     "[H1, w] = freqz(sos, 16); H2 = freqz(b, a, w); disp(max(abs(H1 - H2)) < 1e-12)\n"
     "function c = conv3(p, q)\n c = zeros(1, 5);\n for k = 1:3, c(k:k+2) = c(k:k+2) + p(k) * q; end\nend",
     "1\n"},
    {"freqz_default_points", "[H, w] = freqz([1 2 3]); disp(numel(H)); disp(w(2) * 512 / pi)", "512\n1\n"},
    // All-zero imaginary parts leave a real value that compares.
    {"real_after_index", "x = [1+2i 3]; y = x(2), y > 2", "y = 3\nans = 1\n"},
    {"real_after_delete", "x = [1+2i 3 4]; x(1) = []; disp(isreal(x)); disp(x > 3)", "1\n   0   1\n"},
    {"real_after_assign", "x = [1+2i 3]; x(1) = 5; disp(isreal(x)); disp(x > 4)", "1\n   1   0\n"},
    {"real_for_columns", "for c = [1+1i 2], disp(isreal(c)), end", "0\n1\n"},
    {"real_from_complex", "disp(isreal(complex(1, 0))); disp(isreal(complex([1 2], [0 1])))", "1\n0\n"},
    {"real_freqz", "H = freqz([1 1], 1, 4); disp(H(1) > 1); disp(isreal(freqz(1, 1, 3)))", "1\n1\n"},
    // A real operand scales each part alone: no NaN from 0*Inf.
    {"real_times_infinite", "z = 1i * Inf, w = Inf * [1i 2], v = 1i ./ 0, u = 0 \\ 1i", "z = 0 + Infi\nw =\n   0 + Infi   Inf + 0i\nv = 0 + Infi\nu = 0 + Infi\n"},
    {"complex_times_complex", "z = (1+2i) * (3-1i), w = (1+1i) ./ (1-1i)", "z = 5 + 5i\nw = 0 + 1i\n"},
    // freqz(x, y) with a 1x6 x: sections only for clear point counts or frequencies.
    {"freqz_one_section", "H = freqz([1 0 0 1 0 0], [0 pi/2 pi]); disp(H); [H, w] = freqz([1 1 0 1 0 0], 2); disp(w')",
     "   1   1   1\n        0   1.5708\n"},
    {"freqz_six_taps", "H = freqz([1 1 1 1 1 1], [1 -0.5], 2); disp(abs(H(1)))", "12\n"},
    {"freqz_many_sections_any_points", "disp(freqz([1 1 0 1 0 0; 1 1 0 1 0 0], 1))", "4\n"},
};
// The freqz values can be worked out by hand. Six taps of 1 over [1 -0.5] give 6/0.5 = 12 at
// frequency 0. For 1 over [1 -0.5] the gain is 1/0.5 = 2 at 0 and 1/1.5 at pi, which is 6.0206 and
// -3.5218 dB. Two sections that each have a gain of 2 at 0 multiply to 4. Comparisons such as y >
// 2 work after indexing only because a value whose imaginary parts have all become zero turns real
// again.
INSTANTIATE_TEST_SUITE_P(Complex, Output, testing::ValuesIn(kComplex), caseName);

const ErrorCase kComplexErrors[] = {
    {"ordering", "1i < 2", "Error: operator '<' does not take complex values; use abs(), real() or imag() first\n  at t.orv:1\n"},
    {"condition", "if 1i, end", "Error: a complex value cannot be used as a condition\n  at t.orv:1\n"},
    {"format", "fprintf('%f', 1i)", "Error: cannot format a complex value (1x1 complex double); format real() and imag() instead\n  at t.orv:1\n"},
    {"real_only_builtin", "sqrt(1i)", "Error: sqrt does not take complex values; use real(), imag() or abs() first\n  at t.orv:1\n"},
    {"max", "max([1i 2])", "Error: max does not take complex values; use real(), imag() or abs() first\n  at t.orv:1\n"},
    {"index", "x = 1:3; x(1i)", "Error: index into 'x' must be real numbers, not 1x1 complex double\n  at t.orv:1\n"},
    {"range", "1:2i", "Error: a range bound does not take complex values; use real(), imag() or abs() first\n  at t.orv:1\n"},
    {"power", "(1i)^2", "Error: operator '^' does not take complex values; use abs(), real() or imag() first\n  at t.orv:1\n"},
    {"into_text", "s = 'ab'; s(1) = 1i", "Error: assigning numbers into the text 's' does not take complex values; use real(), imag() or abs() first\n  at t.orv:1\n"},
    {"freqz_sections_a0", "freqz([1 0 0 0 1 0], 8)", "Error: freqz: a0 (column 4) of section 1 must not be 0\n  at t.orv:1\n"},
    {"freqz_leading_a", "freqz(1, [0 1], 8)", "Error: freqz: the first denominator coefficient a(1) must not be 0\n  at t.orv:1\n"},
    {"freqz_points", "freqz(1, 1, 0)", "Error: freqz needs a whole number of points from 1 to 1e8, not 0\n  at t.orv:1\n"},
    {"freqz_nan", "freqz([1 NaN], 1, 8)", "Error: freqz: the numerator b must be finite, not NaN\n  at t.orv:1\n"},
    {"freqz_infinite_frequency", "freqz(1, 1, [0 Inf])", "Error: freqz: frequencies must be finite, not Inf\n  at t.orv:1\n"},
    {"freqz_six_taps_over_a", "H = freqz([1 1 1 1 1 1], [1 -0.5])",
     "Error: freqz(x, y) with a 1x6 x and this y is ambiguous: for a six-tap filter b over a write freqz(b, a, n); "
     "for one second-order section write freqz(sos, w) with w rising within [0, pi], or freqz(sos, n) with n from 2\n  at t.orv:1\n"},
    {"freqz_six_taps_over_1", "freqz([1 1 1 1 1 1], 1)",
     "Error: freqz(x, y) with a 1x6 x and this y is ambiguous: for a six-tap filter b over a write freqz(b, a, n); "
     "for one second-order section write freqz(sos, w) with w rising within [0, pi], or freqz(sos, n) with n from 2\n  at t.orv:1\n"},
    {"freqz_complex_taps", "freqz([1 1i], 1, 8)", "Error: freqz does not take complex values; use real(), imag() or abs() first\n  at t.orv:1\n"},
};
// A 1x6 first argument can be a six-tap numerator or one second-order section, and the second
// argument has to settle it. Rising frequencies within [0, pi] or a point count from 2 mean a
// section; a lone 1 could also be the denominator, so it is refused with both spellings offered.
// With two rows there is no doubt, and the Complex output table accepts freqz(sos, 1) there.
INSTANTIATE_TEST_SUITE_P(Complex, Errors, testing::ValuesIn(kComplexErrors), errorName);

// Doc comments lose the percent sign and one blank after it, so deeper indentation survives: "%
// y = twice(3)" keeps two blanks. They are found on either side of the function line. help('half')
// returns its text with the final line break included, and disp adds another, hence the empty line
// in doc_above_function_line.
const Case kHelp[] = {
    {"builtin_usage", "help freqz", "[H, w] = freqz(b, a, n): complex response at w = pi*(0:n-1)/n (columns).\n"
                                    "H = freqz(b, a, w): at the frequencies of the vector w (radians per sample).\n"
                                    "[H, w] = freqz(sos, n), freqz(sos, w): sos is L-by-6, rows [b0 b1 b2 a0 a1 a2].\n"
                                    "Example: H = freqz([1 1], 1, 256); dB = 20*log10(abs(H));\n"},
    {"doc_under_function_line", "help twice\nfunction y = twice(x)\n  % Doubles x.\n  %   y = twice(3) gives 6.\n  y = 2 * x;\nend",
     "Doubles x.\n  y = twice(3) gives 6.\n"},
    {"doc_above_function_line", "t = help('half'); disp(t)\n% Halves x.\nfunction y = half(x)\n  y = x / 2;\nend", "Halves x.\n\n"},
    {"function_without_doc", "help f\nfunction f()\nend", "'f' is a function in t.orv without a doc comment.\n"},
    {"variable", "x = 1:3; help x", "'x' is a variable (1x3 double).\n"},
    {"builtin_without_usage", "help upper", "'upper' is a built-in function; LANGUAGE.md describes it.\n"},
};
INSTANTIATE_TEST_SUITE_P(Help, Output, testing::ValuesIn(kHelp), caseName);

// A module that answers 'help' with a text per command.
class HelpfulModule : public ModuleHost {
public:
    // Answers for two names, one module that has help and one that refuses it, so both paths of
    // the help command can be tested.
    bool has(const std::string& name) override { return name == "orxfake" || name == "orxmute"; }
    // The topic, when there is one, is the second argument; the number of wanted outputs goes
    // unused. Texts end with a line break because help prints them as they are.
    std::vector<Value> call(const std::string& name, int, const std::vector<Value>& args) override {
        // Refuses whatever it is asked, like a module that knows no help command. The test expects
        // this message to be quoted in ordinary output and not raised as an error.
        if (name == "orxmute") failId("orxmute:args", "unknown command 'help'");
        if (args.size() == 2 && args[1].str() == "connect") return {Value::text("connect(settings): opens the link.\n")};
        // The identifier given first shows up in brackets in the script's error, which lets the
        // test see that the module's own error came through unchanged.
        if (args.size() == 2 && args[1].str() == "nosuch") failId("orxfake:help", "orxfake has no command 'nosuch'");
        // Reached for help without a topic, and also for a topic that is neither connect nor
        // nosuch.
        return {Value::text("commands: connect")};
    }
};

// The command form and the call form must print the same text, so connect is asked for in both
// ways. A refusal is softened only when no topic was given: orxmute then gets a line of output
// that quotes its message, and the script goes on.
TEST(Help, ModulesGiveTheirOwnHelp) {
    HelpfulModule modules;
    Outcome r = run("help orxfake\nhelp orxfake connect\nhelp('orxfake', 'connect')\nhelp orxmute", &modules);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out,
              "commands: connect\nconnect(settings): opens the link.\nconnect(settings): opens the link.\n"
              "'orxmute' is a module without help of its own ('orxmute('help')' said: unknown command 'help').\n");
    // With a topic the module has help: its refusal is the script's error.
    EXPECT_EQ(run("help orxfake nosuch", &modules).error, "Error: orxfake has no command 'nosuch' [orxfake:help]\n  at t.orv:1\n");
    // Runs without a module host, so the lookup has to cope with having no modules to ask before
    // it reports the name as unknown.
    EXPECT_EQ(run("help nothing_here").error,
              "Error: help: no variable, function, built-in or module is named 'nothing_here' [orvana:undefined]\n  at t.orv:1\n");
}

// svgplot: the SVG text for awkward data, and the options.
std::string plotOf(const std::string& script) {
    // Plot scripts write to the variable f, which is defined in a line put in front of them; line
    // numbers in a failing script are therefore one higher than in its own text.
    std::string file = bytes_testing::processScratchFolder() + "orvana_plot_test.svg";
    Outcome r = run("f = '" + file + "';\n" + script);
    // A failed script doesn't end the helper. The result is then usually empty or incomplete,
    // which the callers notice through the parts they search for.
    EXPECT_EQ(r.error, "") << script;
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    // The same file name serves every plot, so it is removed after reading; otherwise a plot that
    // failed to write could be judged by the file of the one before.
    std::remove(file.c_str());
    return text.str();
}

// Data that tempts an axis into a division by zero or an overflow. The span from -1e308 to 1e308
// is 2e308, more than a double can hold; [5 5] has no height; and near 1e16 neighbouring doubles
// are 2 apart, so a smaller tick step would never move on.
TEST(Plot, NeverWritesNonFiniteNumbers) {
    const char* const scripts[] = {
        "svgplot(f, [1 2 3 4], [1 NaN Inf 2], 't')",
        "svgplot(f, [1e16 1e16+2], [1 2], 't')",
        "svgplot(f, [-1e308 1e308], [-1e308 1e308], 't')",
        "svgplot(f, [0 1], [5 5], 't')",
        "svgplot(f, [1 2], [1e-300 2e-300], 't')",
        "svgplot(f, 0:3, [0 1 2 3], 't', 'region', [-Inf Inf -Inf 1])",
    };
    for (const char* script : scripts) {
        std::string svg = plotOf(script);
        // The search covers the whole SVG text, labels included, so titles in this list must not
        // contain these letters themselves.
        EXPECT_EQ(svg.find("nan"), std::string::npos) << script;
        EXPECT_EQ(svg.find("inf"), std::string::npos) << script;
        // Without this check an empty file would pass the two searches above.
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << script;
        // At least two tick labels on each axis, all different.
        EXPECT_GE(std::count(svg.begin(), svg.end(), '\n'), 20) << script;
    }
    // The two x values differ only in the last of 17 digits, so labels rounded to fewer digits
    // would read the same.
    std::string tiny = plotOf("svgplot(f, [1e16 1e16+2], [1 2], 't')");
    EXPECT_NE(tiny.find(">10000000000000000<"), std::string::npos) << tiny;
    EXPECT_NE(tiny.find(">10000000000000002<"), std::string::npos) << tiny;
    // A stroke in an SVG path starts with an M, so point 1 and points 3 to 4 give two. The count
    // runs over the whole file, and a capital M in the title would be counted as well.
    std::string gap = plotOf("svgplot(f, [1 2 3 4], [1 NaN 3 4], 't')");
    EXPECT_EQ(std::count(gap.begin(), gap.end(), 'M'), 2) << "the NaN breaks the line in two";
}

// The matrix y has one row per line, so [x; x.^2] draws two lines and the legend needs two names
// split by a bar. The infinite region edge stands for an open side, and the angle brackets in the
// y label must come out escaped or the SVG would not be well-formed.
TEST(Plot, LinesLegendLabelsGridAndRegions) {
    std::string svg = plotOf(
        "x = 0:0.1:1; svgplot(f, x, [x; x.^2], 'Two', 'xlabel', 'frequency', 'ylabel', 'gain <dB>', 'legend', 'linear|square', "
        "'region', [0 0.2 0.9 1.1; 0.5 1 -Inf 0.1], 'grid', 'off')");
    // One M for each of the two lines; the regions, the legend and the missing grid must add none.
    EXPECT_EQ(std::count(svg.begin(), svg.end(), 'M'), 2 + 0);
    EXPECT_NE(svg.find(">frequency</text>"), std::string::npos);
    EXPECT_NE(svg.find(">gain &lt;dB&gt;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">linear</text>"), std::string::npos);
    EXPECT_NE(svg.find(">square</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill-opacity=\"0.35\""), std::string::npos);
    EXPECT_EQ(svg.find("stroke=\"#ddd\""), std::string::npos) << "grid off";
    // Codes from 128 as references: raw bytes would not be UTF-8.
    std::string degrees = plotOf("svgplot(f, 1:3, 1:3, ['25 ' 176 'C'])");
    EXPECT_NE(degrees.find(">25 &#176;C</text>"), std::string::npos) << degrees;
}

// Axes end on a tick; ticks read as plain numbers, the ripple ticks of a
// pass band too; limits cut the lines; colours, region names and panels show.
TEST(Plot, AxesTicksColoursRegionsAndPanels) {
    // The data end at 23700 and 23.7, between ticks, so the axes have to go on to the next tick,
    // 25000 and 25.
    std::string hz = plotOf("svgplot(f, 0:1000:23700, (0:1000:23700) / 1000, 'Hz', 'xlabel', 'frequency (Hz)')");
    for (const char* tick : {">0<", ">5000<", ">10000<", ">25000<", ">0<", ">25<"})
        EXPECT_NE(hz.find(tick), std::string::npos) << tick << "\n" << hz;
    // Large tick values are to be written out, as 25000 and not in exponent form.
    EXPECT_EQ(hz.find("e+"), std::string::npos) << hz;
    EXPECT_NE(hz.find(">frequency (Hz)</text>"), std::string::npos);

    // The ticks given have four decimals and the labels show three, so -0.8226 reads -0.823 and
    // 0.7494 reads 0.749.
    std::string ripple = plotOf(
        "svgplot(f, [0 0.1 0.2], [0.5 -0.7 0.2], 'Pass band', 'ylim', [-1 1], 'yticks', [-0.8226 0 0.7494], "
        "'region', [0 0.2 -0.8226 0.7494], 'regioncolor', '#2a9d5c', 'regionname', 'within 1 +- d')");
    for (const char* tick : {">-0.823<", ">0<", ">0.749<", ">within 1 +- d</text>"})
        EXPECT_NE(ripple.find(tick), std::string::npos) << tick << "\n" << ripple;
    // The y limit ends at 1, so an automatic tick would sit there; its absence shows that the
    // given ticks replace the automatic ones and are not added to them.
    EXPECT_EQ(ripple.find(">1<"), std::string::npos) << "only the ticks asked for";
    EXPECT_NE(ripple.find("fill=\"#2a9d5c\""), std::string::npos) << "the region, and its legend swatch";
    EXPECT_NE(ripple.find("clip-path=\"url(#panel0)\""), std::string::npos);

    // Panels are passed as structs whose fields carry the option names. A colour name is
    // translated to the plot's own shade, so red is written as #d1495b, while #00f passes through
    // as given. Panels count from 0 in the file, which makes panel1 the second one.
    std::string two = plotOf(
        "x = 0:0.5:2; top.x = x; top.y = [x; 2 * x]; top.title = 'First'; top.legend = 'one|two'; top.color = 'red|#00f';\n"
        "bottom = struct('x', x, 'y', -x, 'title', 'Second');\nsvgplot(f, top, bottom)");
    EXPECT_NE(two.find("height=\"800.00\""), std::string::npos) << "two panels of 400";
    for (const char* part : {">First</text>", ">Second</text>", "stroke=\"#d1495b\"", "stroke=\"#00f\"", ">one</text>", ">two</text>",
                             "url(#panel1)"})
        EXPECT_NE(two.find(part), std::string::npos) << part;
}

// Writing to /dev/null leaves no file behind, even if a row wrongly succeeds. The list of options
// is spelled out in unknown_option and again in panel_bad_option, so a new option changes both.
// Messages count from 1: the second panel is "panel 2", and in panel_mixed_with_numbers the number
// 5 is argument 3 because the file is the first.
const ErrorCase kPlotErrors[] = {
    {"legend_count", "svgplot('/dev/null', 1:3, 1:3, 't', 'legend', 'a|b')",
     "Error: svgplot: the legend names 2 lines but the plot has 1\n  at t.orv:1\n"},
    {"unknown_option", "svgplot('/dev/null', 1:3, 1:3, 't', 'colour', 'red')",
     "Error: svgplot: unknown option 'colour'; the options are xlabel, ylabel, legend, color, grid, region, regioncolor, "
     "regionname, xlim, ylim, xticks, yticks\n  at t.orv:1\n"},
    {"region_shape", "svgplot('/dev/null', 1:3, 1:3, 't', 'region', [1 2 3])",
     "Error: svgplot: a region is a row [x0 x1 y0 y1] (one row per region), not a 1x3 double\n  at t.orv:1\n"},
    {"region_nan", "svgplot('/dev/null', 1:3, 1:3, 't', 'region', [1 2 NaN 3])",
     "Error: svgplot: region 1 holds NaN; use -Inf or Inf for an open edge\n  at t.orv:1\n"},
    {"shape", "svgplot('/dev/null', 1:3, zeros(2, 2), 't')",
     "Error: svgplot needs y with one row or column of 3 values per line, not a 2x2 double\n  at t.orv:1\n"},
    {"odd_options", "svgplot('/dev/null', 1:3, 1:3, 't', 'grid')",
     "Error: svgplot takes a file, x, y and a title, then option names with values, not 5 arguments (or a file and panel "
     "structures)\n  at t.orv:1\n"},
    {"colour_unknown", "svgplot('/dev/null', 1:3, 1:3, 't', 'color', 'chartreuse')",
     "Error: svgplot: 'chartreuse' is not a colour; give #rgb, #rrggbb or one of black, blue, red, green, purple, orange, grey, "
     "gray, yellow, cyan, brown, magenta\n  at t.orv:1\n"},
    {"colour_count", "svgplot('/dev/null', 1:3, [1:3; 3:-1:1; 1:3], 't', 'color', 'red|blue')",
     "Error: svgplot: 2 colours given for 3 lines; give one, or one per line\n  at t.orv:1\n"},
    {"region_colour_without_region", "svgplot('/dev/null', 1:3, 1:3, 't', 'regioncolor', 'red')",
     "Error: svgplot: regioncolor needs a 'region' option before it\n  at t.orv:1\n"},
    {"region_name_count", "svgplot('/dev/null', 1:3, 1:3, 't', 'region', [1 2 0 1], 'regionname', 'a|b')",
     "Error: svgplot: regionname names 2 regions but the plot has 1\n  at t.orv:1\n"},
    {"limits_reversed", "svgplot('/dev/null', 1:3, 1:3, 't', 'ylim', [2 1])",
     "Error: svgplot: ylim is [lo hi] with finite lo < hi, not [2 1]\n  at t.orv:1\n"},
    {"limits_shape", "svgplot('/dev/null', 1:3, 1:3, 't', 'xlim', 5)",
     "Error: svgplot: xlim is [lo hi] with finite lo < hi, not a 1x1 double\n  at t.orv:1\n"},
    {"ticks_falling", "svgplot('/dev/null', 1:3, 1:3, 't', 'yticks', [1 3 2])",
     "Error: svgplot: yticks must rise and be finite (tick 3 is 2)\n  at t.orv:1\n"},
    {"panel_without_y", "svgplot('/dev/null', struct('x', 1:3))", "Error: svgplot: panel 1 needs the fields x and y\n  at t.orv:1\n"},
    {"panel_bad_option", "p.x = 1:3; p.y = 1:3; q = p; q.gird = 'on'; svgplot('/dev/null', p, q)",
     "Error: panel 2: svgplot: unknown option 'gird'; the options are xlabel, ylabel, legend, color, grid, region, regioncolor, "
     "regionname, xlim, ylim, xticks, yticks\n  at t.orv:1\n"},
    {"panel_mixed_with_numbers", "p.x = 1:3; p.y = 1:3; svgplot('/dev/null', p, 5)",
     "Error: svgplot: argument 3 is a 1x1 double; give every panel as a structure\n  at t.orv:1\n"},
};
INSTANTIATE_TEST_SUITE_P(Plot, Errors, testing::ValuesIn(kPlotErrors), errorName);

// exit travels as a ScriptExit of its own, so the script's try does not see it and neither
// 'caught' nor 'after' is printed. The interpreter stays usable afterwards: the same one then runs
// a session, where quit ends the input with status 0. A status outside 0 to 255 is an ordinary
// script error, which is why run() can report it.
TEST(Exit, EndsTheScriptPastTryAndFunctions) {
    std::ostringstream out, err;
    Interpreter in(out, err);
    try {
        in.runText("try\n f();\ncatch\n disp('caught');\nend\ndisp('after')\nfunction f()\n disp('in f'); exit(4);\nend", "t.orv");
        FAIL() << "exit did not end the script";
    } catch (const ScriptExit& e) {
        EXPECT_EQ(e.status, 4);
    }
    EXPECT_EQ(out.str(), "in f\n");
    std::istringstream lines("disp(1)\nquit\ndisp(2)\n");
    std::ostringstream prompt;
    EXPECT_EQ(runSession(in, lines, err, &prompt), 0);
    EXPECT_NE(run("exit(256)").error.find("exit needs a status from 0 to 255, not 256"), std::string::npos);
}

TEST(Session, PromptWaitsForOpenBlocksAndGoesOnAfterErrors) {
    std::ostringstream out, err, prompt;
    Interpreter in(out, err);
    std::istringstream lines("x = 2;\nif x > 1\n  disp('big')\nend\ny = [1\n2];\nundefined_name\ndisp(sum(y))\n");
    EXPECT_EQ(runSession(in, lines, err, &prompt), 0);
    EXPECT_EQ(out.str(), "big\n3\n");
    EXPECT_EQ(err.str(), "Error: undefined function or variable 'undefined_name' [orvana:undefined]\n  at <stdin>:1\n");
    EXPECT_EQ(prompt.str(), ">> >> .. .. >> .. >> >> >> \n");
}

// With no prompt stream the input counts as a program: line numbers run through the whole text,
// the first error ends it with status 1, and disp(2) is not reached. The indexed matrix has no
// name, so the message calls it 'value'.
TEST(Session, StreamWithoutPromptRunsAsOneProgram) {
    std::ostringstream out, err;
    Interpreter in(out, err);
    std::istringstream text("disp(1)\nx = [1 2](5);\ndisp(2)\n");
    EXPECT_EQ(runSession(in, text, err, nullptr), 1);
    EXPECT_EQ(out.str(), "1\n");
    EXPECT_EQ(err.str(), "Error: index 5 exceeds the number of elements of 'value' (2)\n  at <stdin>:2\n");
}

// Adding 0.1 ten times gives slightly less than 1 in doubles, so the comparison with 1 holds only
// when elements are not built up by repeated addition. The counts are 1/0.1 + 1 = 11 and 1/0.2 + 1
// = 6.
TEST(Ranges, EndExactlyOnTheStopValue) {
    Outcome r = run("r = 0:0.1:1; disp(numel(r)); disp(r(end) == 1); disp(numel(1:0.2:2))");
    EXPECT_EQ(r.out, "11\n1\n6\n");
}

// With an identifier in front, the second argument becomes the format; the identifier itself is
// not printed.
TEST(Warnings, GoToTheErrorStream) {
    Outcome r = run("warning('dut:slow', 'took %d ms', 12)");
    EXPECT_EQ(r.err, "Warning: took 12 ms\n");
}

TEST(Time, TicTocUsesTheInterpreterClock) {
    std::ostringstream out, err;
    Interpreter in(out, err);
    double now = 100.0;
    in.setClock([&now] { return now; });
    in.runText("tic;", "t.orv");
    now += 2.5;
    in.runText("t = toc; disp(t); toc", "t.orv");
    EXPECT_EQ(out.str(), "2.5000\nElapsed time is 2.500000 seconds.\n");
}

// Depends on run() building a new interpreter; in one that had seen a tic, toc would succeed.
TEST(Time, TocBeforeTicFails) {
    EXPECT_NE(run("toc").error.find("toc needs a tic first"), std::string::npos);
}

}  // namespace
