// Built-in functions on text, structures, output, errors and time.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>

#include "builtin_support.h"
#include "foreign_calls.h"
#include "ops.h"
#include "toolkit_data.h"

namespace orvana::script {

using namespace builtin;

namespace {

// A day: longer waits are more likely a mistake in units than a plan.
constexpr double kMaxPauseSeconds = 86400;

// Fills the table that maps a script-visible name to its native function, first from the other
// areas' registration functions and then with the entries defined here. An entry receives the
// interpreter, its arguments and the number of outputs wanted; it validates and converts the
// arguments, does its work and returns a result list, empty when there is nothing to return. Bad
// input ends in fail or failId with a message naming the problem, while exit leaves by throwing
// ScriptExit. The interpreter carries what entries share: the output streams, the tic start time,
// the script's arguments and the folders searched for functions.
std::string lowerText(std::string s) {
    // tolower accepts only unsigned char values and EOF, so bytes above 127 must not reach it as
    // negative numbers.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Always returns at least one line: empty text gives one empty string, and "a\n" gives "a" and an
// empty last line.
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t nl = s.find('\n', start);
        out.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

bool looksLikeIdentifier(const std::string& s) {
    // At least one colon with a name part on both sides is required, and blanks are not allowed:
    // "io:open" matches, "Error: bad file" does not. The static regex is compiled once, on the
    // first call.
    static const std::regex id("[A-Za-z][A-Za-z0-9_-]*(:[A-Za-z0-9_-]+)+");
    return std::regex_match(s, id);
}

// error()/warning() arguments: [id,] format, values...  One argument is literal text.
void messageOf(const std::string& name, const Args& args, std::string& id, std::string& text) {
    arity(name, args, 1, SIZE_MAX);
    std::string first = toText(args[0], std::string("the first argument of ") + name);
    // This return comes before the identifier test and the formatting, so a lone "50%" keeps its
    // percent sign and a lone "io:open" is the message, not an identifier.
    if (args.size() == 1) {
        text = first;
        return;
    }
    size_t formatAt = 0;
    if (looksLikeIdentifier(first)) {
        id = first;
        formatAt = 1;
    }
    // With an identifier the format is args[1], which exists because a single argument has already
    // returned; the values start right after the format.
    std::string format = toText(args[formatAt], std::string("the format of ") + name);
    text = formatValues(expandEscapes(format), Args(args.begin() + static_cast<long>(formatAt) + 1, args.end()));
}

bool isValidFieldName(const std::string& s) {
    static const std::regex name("[A-Za-z][A-Za-z0-9_]*");
    return std::regex_match(s, name);
}

Results print(Interpreter& in, Args& args, int nargout, const std::string& name) {
    arity(name, args, 1, SIZE_MAX);
    std::ostream* stream = &in.out();
    size_t at = 0;
    // A leading number is a file identifier only when something follows it. A number on its own
    // stays at position 0 and goes to toText as the format.
    if (!args[0].isChar() && args.size() >= 2) {
        double fid = toScalar(args[0], "the file identifier of " + name);
        if (fid == 2) stream = &in.err();
        else if (fid != 1) fail(name + " writes only to 1 (output) or 2 (errors), not " + formatNumber(fid));
        at = 1;
    }
    std::string format = toText(args[at], "the format of " + name);
    std::string text = formatValues(expandEscapes(format), Args(args.begin() + static_cast<long>(at) + 1, args.end()));
    *stream << text;
    stream->flush();
    // The count is in bytes of the finished text, after escapes and values have been filled in.
    if (nargout > 0) return one(Value::scalar(static_cast<double>(text.size())));
    return {};
}

}  // namespace

void registerBuiltins(std::map<std::string, Builtin>& t) {
    registerNumericBuiltins(t);
    registerToolkitBuiltins(t);
    registerSignalBuiltins(t);
    registerHelpBuiltins(t);
    registerPlotBuiltins(t);
    registerForeignCalls(t);

    // --- output ---
    t["disp"] = [](Interpreter& in, Args& a, int) {
        arity("disp", a, 1, 1);
        in.out() << displayBare(a[0]);
        return Results{};
    };
    t["fprintf"] = [](Interpreter& in, Args& a, int n) { return print(in, a, n, "fprintf"); };
    t["printf"] = [](Interpreter& in, Args& a, int n) { return print(in, a, n, "printf"); };
    t["sprintf"] = [](Interpreter&, Args& a, int) {
        arity("sprintf", a, 1, SIZE_MAX);
        std::string format = toText(a[0], "the format of sprintf");
        return one(Value::text(formatValues(expandEscapes(format), Args(a.begin() + 1, a.end()))));
    };
    t["num2str"] = [](Interpreter&, Args& a, int) {
        arity("num2str", a, 1, 2);
        std::string s;
        if (a.size() == 1) s = num2str(a[0]);
        else if (a[1].isChar()) s = formatValues(expandEscapes(a[1].str()), {a[0]});
        else {
            double p = toScalar(a[1], "the precision of num2str");
            if (!(p >= 1 && p <= 17)) fail("num2str precision must be from 1 to 17, not " + formatNumber(p));
            s = num2str(a[0], static_cast<int>(p));
        }
        return one(charMatrix(splitLines(s)));
    };

    // --- structures ---
    t["isfield"] = [](Interpreter&, Args& a, int) {
        arity("isfield", a, 2, 2);
        return one(Value::boolean(a[0].isStruct() && a[1].isChar() && a[0].fieldIndex(a[1].str()) >= 0));
    };
    t["fieldnames"] = [](Interpreter&, Args& a, int) {
        arity("fieldnames", a, 1, 1);
        if (!a[0].isStruct()) fail("fieldnames needs a structure, not " + a[0].describe());
        return one(charMatrix(a[0].fields));
    };
    t["struct"] = [](Interpreter&, Args& a, int) {
        if (a.size() % 2) fail("struct needs name, value pairs");
        Value s = Value::emptyStruct(1, 1);
        for (size_t k = 0; k < a.size(); k += 2) {
            std::string name = toText(a[k], "a field name given to struct");
            if (!isValidFieldName(name)) fail("'" + name + "' is not a valid field name");
            s.item(0, s.addField(name)) = a[k + 1];
        }
        return one(s);
    };

    // --- text ---
    t["strcmp"] = [](Interpreter&, Args& a, int) {
        arity("strcmp", a, 2, 2);
        return one(Value::boolean(a[0].isChar() && a[1].isChar() && a[0].rows == a[1].rows && a[0].cols == a[1].cols &&
                                  a[0].data == a[1].data));
    };
    t["strcmpi"] = [](Interpreter&, Args& a, int) {
        arity("strcmpi", a, 2, 2);
        return one(Value::boolean(a[0].isChar() && a[1].isChar() && a[0].rows == a[1].rows && a[0].cols == a[1].cols &&
                                  lowerText(a[0].str()) == lowerText(a[1].str())));
    };
    t["strfind"] = [](Interpreter&, Args& a, int) {
        arity("strfind", a, 2, 2);
        std::string text = toText(a[0], "the text given to strfind"), pattern = toText(a[1], "the pattern given to strfind");
        std::vector<double> at;
        if (!pattern.empty())
            for (size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + 1)) at.push_back(static_cast<double>(p + 1));
        Value r = Value::matrix(at.empty() ? 0 : 1, at.size());
        r.data = at;
        return one(r);
    };
    auto caseMap = [&t](const std::string& name, int (*f)(int)) {
        t[name] = [name, f](Interpreter&, Args& a, int) {
            arity(name, a, 1, 1);
            Value r = a[0];
            if (r.isChar())
                for (double& d : r.data) d = f(static_cast<int>(d));
            return one(r);
        };
    };
    caseMap("upper", [](int c) { return c >= 0 && c < 256 ? std::toupper(c) : c; });
    caseMap("lower", [](int c) { return c >= 0 && c < 256 ? std::tolower(c) : c; });
    t["strtrim"] = [](Interpreter&, Args& a, int) {
        arity("strtrim", a, 1, 1);
        std::string s = toText(a[0], "the text given to strtrim");
        size_t b = s.find_first_not_of(" \t\n\r\f\v"), e = s.find_last_not_of(" \t\n\r\f\v");
        return one(Value::text(b == std::string::npos ? "" : s.substr(b, e - b + 1)));
    };

    // --- errors ---
    t["error"] = [](Interpreter&, Args& a, int) -> Results {
        if (a.size() == 1 && a[0].isStruct()) {
            const Value& s = a[0];
            int m = s.fieldIndex("message"), i = s.fieldIndex("identifier");
            if (s.numel() != 1 || m < 0) fail("error needs a structure with a 'message' field");
            failId(i >= 0 && s.item(0, i).isChar() ? s.item(0, i).str() : "", toText(s.item(0, m), "the error message"));
        }
        std::string id, text;
        messageOf("error", a, id, text);
        if (text.empty()) return {};  // an empty message raises nothing
        failId(id, text);
    };
    t["rethrow"] = [&t](Interpreter& in, Args& a, int n) -> Results {
        arity("rethrow", a, 1, 1);
        if (!a[0].isStruct()) fail("rethrow needs an error structure");
        return t["error"](in, a, n);
    };
    t["warning"] = [](Interpreter& in, Args& a, int) {
        // warning('off', ...) elsewhere switches warnings; here it would print "off".
        if (!a.empty() && a[0].isChar()) {
            const std::string first = toText(a[0], "the warning");
            if (first == "off" || first == "on" || first == "query")
                fail("warning('" + first + "', ...): warnings cannot be switched on or off; every warning is printed");
        }
        std::string id, text;
        messageOf("warning", a, id, text);
        in.err() << "Warning: " << text << "\n";
        in.err().flush();
        return Results{};
    };

    // --- time ---
    t["tic"] = [](Interpreter& in, Args& a, int nargout) {
        arity("tic", a, 0, 0);
        in.ticStart = in.now();
        if (nargout > 0) return one(Value::scalar(in.ticStart));
        return Results{};
    };
    t["toc"] = [](Interpreter& in, Args& a, int nargout) {
        arity("toc", a, 0, 1);
        double start = a.empty() ? in.ticStart : toScalar(a[0], "the start given to toc");
        if (start < 0) fail("toc needs a tic first");
        double elapsed = in.now() - start;
        if (nargout > 0) return one(Value::scalar(elapsed));
        char buf[96];
        std::snprintf(buf, sizeof buf, "Elapsed time is %.6f seconds.\n", elapsed);
        in.out() << buf;
        return Results{};
    };

    t["pause"] = [](Interpreter& in, Args& a, int) {
        arity("pause", a, 1, 1);
        if (!a[0].isNumeric()) fail("pause needs the seconds to wait as a number, not " + a[0].describe());
        const double seconds = toScalar(a[0], "the seconds of pause");
        if (!(seconds >= 0 && seconds <= kMaxPauseSeconds))
            fail("pause needs seconds from 0 to " + formatNumber(kMaxPauseSeconds) + ", not " + formatNumber(seconds));
        in.stopIfInterrupted();
        in.sleep(seconds);
        in.stopIfInterrupted();
        return Results{};
    };

    // --- the script's surroundings ---
    t["argv"] = [](Interpreter& in, Args& a, int) {
        arity("argv", a, 1, 1);
        double k = toScalar(a[0], "the argument number");
        const auto& args = in.scriptArguments();
        if (!(k >= 1) || k != std::floor(k) || k > static_cast<double>(args.size()))
            fail("argv(" + formatNumber(k) + "): the script was given " + plural(args.size(), "argument"));
        return one(Value::text(args[static_cast<size_t>(k) - 1]));
    };
    auto leave = [](Interpreter&, Args& a, int) -> Results {
        arity("exit", a, 0, 1);
        if (!a.empty() && a[0].isChar()) fail("exit needs a status from 0 to 255 as a number, not text");
        double status = a.empty() ? 0 : toScalar(a[0], "the exit status");
        if (!(status >= 0 && status <= 255) || status != std::floor(status))
            fail("exit needs a status from 0 to 255, not " + formatNumber(status));
        throw ScriptExit{static_cast<int>(status)};
    };
    t["exit"] = leave;
    t["quit"] = leave;
    t["addpath"] = [](Interpreter& in, Args& a, int) {
        arity("addpath", a, 1, 1);
        namespace fs = std::filesystem;
        fs::path dir = toText(a[0], "the folder given to addpath");
        if (dir.is_relative() && !in.currentFolder().empty()) dir = fs::path(in.currentFolder()) / dir;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) fail("addpath: '" + dir.string() + "' is not a folder");
        in.addFunctionFolder(dir.lexically_normal().string());
        return Results{};
    };
}

}  // namespace orvana::script
