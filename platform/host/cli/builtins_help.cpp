// help NAME, and the usage texts of the built-in functions it shows.
#include <map>

#include "builtin_support.h"

namespace orvana::script {

using namespace builtin;

namespace {

// The table is a function-local static, so it is built on the first call, and later calls return a
// reference to the same object. Nothing is built while the program is still initialising its
// globals. Being a std::map it holds one entry per name, sorted by name. Each text ends in a
// newline, so a caller can print it as it stands.
const std::map<std::string, const char*>& usages() {
    static const std::map<std::string, const char*> table = {
        {"disp", "disp(x): shows x without its name.\n"},
        {"fprintf", "fprintf([fid,] format, values...): formats values (%d %i %u %f %e %g %s %x %X %o %c) to\n"
                    "standard output (fid 1) or standard error (fid 2); the format repeats while values remain.\n"},
        {"printf", "printf(format, values...): fprintf to standard output.\n"},
        {"sprintf", "text = sprintf(format, values...): fprintf into a text.\n"},
        {"num2str", "text = num2str(x [, digits | format]): a number as text.\n"},
        {"svgplot", "svgplot(file, x, y, title, name, value, ...): writes an SVG line plot of y against x.\n"
                    "Options: xlabel, ylabel, legend ('a|b'), color ('red|#1f5fbf'), grid, region ([x0 x1 y0 y1] rows,\n"
                    "shaded), regioncolor, regionname, xlim, ylim ([lo hi]), xticks, yticks.\n"
                    "svgplot(file, panel, ...): panels top to bottom, each a structure with x, y, title and options.\n"},
        {"numel", "n = numel(x): the number of elements.\n"},
        {"size", "sz = size(x), [m, n] = size(x), m = size(x, dim).\n"},
        {"length", "n = length(x): the larger dimension, 0 when empty.\n"},
        {"isempty", "tf = isempty(x): true when x has no elements.\n"},
        {"zeros", "zeros(n), zeros(m, n), zeros([m n]): an array of zeros (ones, NaN, Inf, pi, eps, true and false alike).\n"},
        {"ones", "ones(n), ones(m, n), ones([m n]): an array of ones.\n"},
        {"linspace", "x = linspace(a, b [, n = 100]): n points from a to b.\n"},
        {"abs", "y = abs(x): magnitude, also of complex values.\n"},
        {"angle", "phi = angle(z): phase of z in radians, from -pi to pi.\n"},
        {"real", "x = real(z): the real parts.\n"},
        {"imag", "y = imag(z): the imaginary parts (zeros for a real value).\n"},
        {"conj", "w = conj(z): the complex conjugate.\n"},
        {"isreal", "tf = isreal(x): true when x has no imaginary parts.\n"},
        {"complex", "z = complex(re [, im]): a complex value from its parts.\n"},
        {"freqz", "[H, w] = freqz(b, a, n): complex response at w = pi*(0:n-1)/n (columns).\n"
                  "H = freqz(b, a, w): at the frequencies of the vector w (radians per sample).\n"
                  "[H, w] = freqz(sos, n), freqz(sos, w): sos is L-by-6, rows [b0 b1 b2 a0 a1 a2].\n"
                  "Example: H = freqz([1 1], 1, 256); dB = 20*log10(abs(H));\n"},
        {"mod", "r = mod(a, m): remainder with the sign of m; mod(a, 0) is a.\n"},
        {"max", "m = max(x), [m, i] = max(x), m = max(a, b): largest elements, ignoring NaN.\n"},
        {"min", "m = min(x), [m, i] = min(x), m = min(a, b): smallest elements, ignoring NaN.\n"},
        {"sum", "s = sum(x [, dim]): sums of the columns (or of a vector, or along dim).\n"},
        {"any", "tf = any(x): true where a column (or the vector) has a non-zero element.\n"},
        {"all", "tf = all(x): true where every element of a column (or the vector) is non-zero.\n"},
        {"bitand", "c = bitand(a, b): bitwise and of whole numbers 0 to 2^53-1.\n"},
        {"bitor", "c = bitor(a, b): bitwise or of whole numbers 0 to 2^53-1.\n"},
        {"bitshift", "c = bitshift(a, k): shifts left by k bits (right for negative k).\n"},
        {"dec2hex", "text = dec2hex(d [, digits]): hexadecimal digits of whole numbers.\n"},
        {"hex2dec", "d = hex2dec(text): the value of hexadecimal digits.\n"},
        {"isfield", "tf = isfield(s, name): true when structure s has the field.\n"},
        {"fieldnames", "names = fieldnames(s): the field names, one per row, padded with blanks.\n"},
        {"struct", "s = struct(name, value, ...): a structure with those fields.\n"},
        {"strcmp", "tf = strcmp(a, b): true when both are the same text.\n"},
        {"strfind", "k = strfind(text, pattern): where pattern starts in text.\n"},
        {"strtrim", "t = strtrim(text): without leading and trailing blanks.\n"},
        {"error", "error(text), error(format, values...), error(id, format, values...), error(err).\n"},
        {"tic", "tic: starts the stop watch; t = tic returns the start.\n"},
        {"toc", "toc: prints the seconds since tic; t = toc returns them.\n"},
        {"pause", "pause(seconds): waits 0 to 86400 seconds without using the processor; Ctrl-C ends the wait.\n"},
        {"argv", "text = argv(k): the k-th argument given to the script.\n"},
        {"addpath", "addpath(dir): searches dir (relative to the script) for NAME.orv functions.\n"},
        {"toolkitdata", "dir = toolkitdata(): the toolkit's data folder (share/benchkit of an install, or the\n"
                        "build folder), e.g. [toolkitdata() '/firmware/uwb-sim.xbv'].\n"},
        {"warning", "warning(text), warning(format, values...): prints 'Warning: text' on standard error;\n"
                    "warnings cannot be switched off.\n"},
        {"exit", "exit([status]): ends the session with status 0 to 255 (default 0).\n"},
        {"quit", "quit([status]): same as exit.\n"},
        {"help", "help NAME, help('module', 'topic'), text = help(NAME): doc comment of a function,\n"
                 "usage of a built-in, or a module's own help.\n"},
    };
    // Handing out a const reference avoids copying the map and keeps callers from changing the
    // shared texts. The static lives until the program ends, so the reference stays valid between
    // calls.
    return table;
}

}  // namespace

// The lookup is exact and case-sensitive: "numel" finds its text, "Numel" does not. An unknown
// name gives an empty text instead of an error, so a caller has to test for that. A built-in can
// be registered without an entry here: "cos", for instance, is registered with the numeric
// functions and yields an empty text.
std::string builtinUsage(const std::string& name) {
    auto it = usages().find(name);
    // Both branches are C strings, and the return converts the chosen one to a std::string, so the
    // caller owns a copy and never holds a pointer into the table.
    return it == usages().end() ? "" : it->second;
}

// Adds one entry to the caller's map. Assignment through t["help"] replaces an entry already there
// under that name, so the order of registration matters if two functions share one.
void registerHelpBuiltins(std::map<std::string, Builtin>& t) {
    t["help"] = [](Interpreter& in, Args& a, int nargout) -> Results {
        std::string text;
        // Without arguments the text is a short introduction and an index of names. This case must
        // be split off first, because the other branch reads a[0].
        if (a.empty()) {
            text = "help NAME shows the help of a function, built-in or module; LANGUAGE.md describes the language.\n"
                   "Built-ins with usage texts:";
            // Iterating the map gives the names in sorted order, so the list starts "abs addpath
            // all". Each name brings its own leading blank, which also separates the first one
            // from the colon above.
            for (const auto& [name, usage] : usages()) text += " " + name;
            text += "\n";
        } else {
            std::string name = toText(a[0], "the name given to help");
            // The first argument is the name, and the remaining ones are passed on as a list of
            // their own. help('module', 'topic') hands over one further argument, and
            // help('numel') an empty list. Starting at begin() + 1 is valid because a is not empty
            // here.
            text = in.helpText(name, Args(a.begin() + 1, a.end()));
        }
        // When the script asks for a value the text is returned and nothing is printed, so text =
        // help('numel') stays silent. Otherwise it goes to the interpreter's output and the call
        // yields no value.
        if (nargout > 0) return one(Value::text(text));
        in.out() << text;
        return {};
    };
}

}  // namespace orvana::script
