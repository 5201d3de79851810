// The language's built-in functions.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>

#include "format.h"
#include "interpreter.h"
#include "ops.h"
#include "svgplot.h"

namespace orvana::script {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

void arity(const std::string& name, const Args& args, size_t lo, size_t hi) {
    if (args.size() < lo || args.size() > hi) {
        std::string want = lo == hi ? std::to_string(lo) : hi == SIZE_MAX ? "at least " + std::to_string(lo)
                                                                            : std::to_string(lo) + " to " + std::to_string(hi);
        fail(name + " takes " + want + " argument" + (hi == 1 && lo == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
    }
}

const Value& numeric(const std::string& name, const Value& v) {
    if (v.isStruct()) fail(name + " needs numbers, not a " + v.describe());
    return v;
}

Results one(Value v) { return {std::move(v)}; }

// Applies f to every element; the result is double.
template <class F>
Value map(const std::string& name, const Value& v, F f) {
    numeric(name, v);
    Value r = Value::matrix(v.rows, v.cols);
    for (size_t i = 0; i < v.data.size(); ++i) r.data[i] = f(v.data[i]);
    return r;
}

// Element-wise on two arguments, a scalar on either side spreads.
template <class F>
Value map2(const std::string& name, const Value& a, const Value& b, F f) {
    numeric(name, a);
    numeric(name, b);
    const Value& shape = a.numel() == 1 ? b : a;
    if (a.numel() != 1 && b.numel() != 1 && (a.rows != b.rows || a.cols != b.cols))
        fail(name + " needs arguments of the same size or a scalar (" + a.describe() + " and " + b.describe() + ")");
    Value r = Value::matrix(shape.rows, shape.cols);
    for (size_t i = 0; i < r.data.size(); ++i) r.data[i] = f(a.data[a.numel() == 1 ? 0 : i], b.data[b.numel() == 1 ? 0 : i]);
    return r;
}

size_t count(const std::string& name, const Value& v) {
    double d = toScalar(numeric(name, v), std::string("a size given to ") + name);
    if (!(d >= 0) || d != std::floor(d) || d > 1e8) fail(name + " needs sizes that are whole numbers from 0 to 1e8, not " + formatNumber(d));
    return static_cast<size_t>(d);
}

// zeros(n), zeros(m, n), zeros([m n]).
Value filled(const std::string& name, const Args& args, double value) {
    arity(name, args, 0, 2);
    size_t r = 1, c = 1;
    if (args.size() == 1 && args[0].numel() == 2) {
        r = count(name, Value::scalar(args[0].data[0]));
        c = count(name, Value::scalar(args[0].data[1]));
    } else if (args.size() == 1) {
        r = c = count(name, args[0]);
    } else if (args.size() == 2) {
        r = count(name, args[0]);
        c = count(name, args[1]);
    }
    if (static_cast<double>(r) * static_cast<double>(c) > kMaxElements) fail(name + ": " + std::to_string(r) + "x" + std::to_string(c) + " is too large");
    Value v = Value::matrix(r, c);
    std::fill(v.data.begin(), v.data.end(), value);
    return v;
}

// Reduction along columns (or along the row of a row vector, or dimension dim).
template <class F>
Value reduce(const std::string& name, const Value& v, int dim, double init, F f) {
    numeric(name, v);
    if (dim == 0) dim = v.rows == 1 ? 2 : 1;
    if (dim == 1) {
        Value r = Value::matrix(1, v.cols);
        for (size_t j = 0; j < v.cols; ++j) {
            double acc = init;
            for (size_t i = 0; i < v.rows; ++i) acc = f(acc, v.data[i + j * v.rows]);
            r.data[j] = acc;
        }
        return r;
    }
    Value r = Value::matrix(v.rows, 1);
    for (size_t i = 0; i < v.rows; ++i) {
        double acc = init;
        for (size_t j = 0; j < v.cols; ++j) acc = f(acc, v.data[i + j * v.rows]);
        r.data[i] = acc;
    }
    return r;
}

// max/min: of a vector, per column of a matrix, or element-wise of two.
Results extreme(const std::string& name, Args& args, int nargout, bool isMax) {
    arity(name, args, 1, 2);
    auto better = [isMax](double x, double best) { return isMax ? x > best : x < best; };
    if (args.size() == 2)
        return one(map2(name, args[0], args[1], [&](double a, double b) {
            if (std::isnan(a)) return b;
            if (std::isnan(b)) return a;
            return better(b, a) ? b : a;
        }));
    const Value& v = numeric(name, args[0]);
    if (v.empty()) return {Value{}, Value{}};
    bool vector = v.rows == 1 || v.cols == 1;
    size_t groups = vector ? 1 : v.cols, len = vector ? v.numel() : v.rows;
    Value best = Value::matrix(1, groups), where = Value::matrix(1, groups);
    for (size_t g = 0; g < groups; ++g) {
        double b = NAN;
        size_t at = 0;
        for (size_t i = 0; i < len; ++i) {
            double x = v.data[g * len + i];
            if (std::isnan(x)) continue;  // NaN is ignored unless all are NaN
            if (std::isnan(b) || better(x, b)) {
                b = x;
                at = i;
            }
        }
        best.data[g] = b;
        where.data[g] = static_cast<double>(at + 1);
    }
    if (nargout >= 2) return {best, where};
    return {best};
}

uint64_t bits(const std::string& name, double x) {
    if (!(x >= 0) || x != std::floor(x) || x > 9007199254740991.0)
        fail(name + " needs whole numbers from 0 to 2^53-1, not " + formatNumber(x));
    return static_cast<uint64_t>(x);
}

std::string lowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Character matrix of the given rows, padded with blanks.
Value charMatrix(const std::vector<std::string>& rows) {
    size_t width = 0;
    for (const std::string& r : rows) width = std::max(width, r.size());
    Value v;
    v.kind = Kind::Char;
    v.rows = rows.size();
    v.cols = rows.empty() ? 0 : width;
    if (width == 0) v.rows = 0;
    v.data.assign(v.rows * v.cols, ' ');
    for (size_t i = 0; i < v.rows; ++i)
        for (size_t j = 0; j < rows[i].size(); ++j) v.data[i + j * v.rows] = static_cast<unsigned char>(rows[i][j]);
    return v;
}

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
    static const std::regex id("[A-Za-z][A-Za-z0-9_-]*(:[A-Za-z0-9_-]+)+");
    return std::regex_match(s, id);
}

// error()/warning() arguments: [id,] format, values...  One argument is literal text.
void messageOf(const std::string& name, const Args& args, std::string& id, std::string& text) {
    arity(name, args, 1, SIZE_MAX);
    std::string first = toText(args[0], std::string("the first argument of ") + name);
    if (args.size() == 1) {
        text = first;
        return;
    }
    size_t formatAt = 0;
    if (looksLikeIdentifier(first)) {
        id = first;
        formatAt = 1;
    }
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
    if (nargout > 0) return one(Value::scalar(static_cast<double>(text.size())));
    return {};
}

}  // namespace

void registerBuiltins(std::map<std::string, Builtin>& t) {
    // --- constants ---
    auto constant = [&t](const std::string& name, double value, bool logical = false) {
        t[name] = [name, value, logical](Interpreter&, Args& args, int) {
            Value v = filled(name, args, value);
            v.logical = logical;
            return one(v);
        };
    };
    constant("pi", M_PI);
    constant("eps", std::nextafter(1.0, 2.0) - 1.0);
    constant("NaN", NAN);
    constant("nan", NAN);
    constant("Inf", INFINITY);
    constant("inf", INFINITY);
    constant("true", 1, true);
    constant("false", 0, true);
    t["zeros"] = [](Interpreter&, Args& a, int) { return one(filled("zeros", a, 0)); };
    t["ones"] = [](Interpreter&, Args& a, int) { return one(filled("ones", a, 1)); };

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
    t["svgplot"] = [](Interpreter&, Args& a, int) {
        arity("svgplot", a, 4, 4);
        std::string file = toText(a[0], "the file name of svgplot");
        numeric("svgplot", a[1]);
        numeric("svgplot", a[2]);
        std::string svg = svgLinePlot(a[1].data, a[2].data, toText(a[3], "the title of svgplot"));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) fail("svgplot cannot write '" + file + "'");
        out << svg;
        out.close();
        if (!out) fail("svgplot could not finish writing '" + file + "'");
        return Results{};
    };

    // --- sizes ---
    t["numel"] = [](Interpreter&, Args& a, int) {
        arity("numel", a, 1, 1);
        return one(Value::scalar(static_cast<double>(a[0].numel())));
    };
    t["length"] = [](Interpreter&, Args& a, int) {
        arity("length", a, 1, 1);
        return one(Value::scalar(a[0].empty() ? 0.0 : static_cast<double>(std::max(a[0].rows, a[0].cols))));
    };
    t["size"] = [](Interpreter&, Args& a, int nargout) {
        arity("size", a, 1, 2);
        double r = static_cast<double>(a[0].rows), c = static_cast<double>(a[0].cols);
        if (a.size() == 2) {
            double d = toScalar(a[1], "the dimension given to size");
            if (!(d >= 1) || d != std::floor(d)) fail("size needs a dimension of 1 or more, not " + formatNumber(d));
            return one(Value::scalar(d == 1 ? r : d == 2 ? c : 1));
        }
        if (nargout >= 2) return Results{Value::scalar(r), Value::scalar(c)};
        Value v = Value::matrix(1, 2);
        v.data = {r, c};
        return one(v);
    };
    t["isempty"] = [](Interpreter&, Args& a, int) {
        arity("isempty", a, 1, 1);
        return one(Value::boolean(a[0].empty()));
    };

    // --- construction ---
    t["linspace"] = [](Interpreter&, Args& a, int) {
        arity("linspace", a, 2, 3);
        double lo = toScalar(a[0], "the start of linspace"), hi = toScalar(a[1], "the end of linspace");
        size_t n = a.size() == 3 ? count("linspace", a[2]) : 100;
        Value v = Value::matrix(1, n);
        for (size_t k = 0; k < n; ++k) v.data[k] = n == 1 ? hi : lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(n - 1);
        if (n > 1) v.data[n - 1] = hi;
        return one(v);
    };

    // --- arithmetic ---
    auto unary = [&t](const std::string& name, double (*f)(double)) {
        t[name] = [name, f](Interpreter&, Args& a, int) {
            arity(name, a, 1, 1);
            return one(map(name, a[0], f));
        };
    };
    unary("abs", [](double x) { return std::fabs(x); });
    unary("cos", [](double x) { return std::cos(x); });
    unary("sin", [](double x) { return std::sin(x); });
    unary("sqrt", [](double x) { return std::sqrt(x); });  // real only: NaN below 0
    unary("exp", [](double x) { return std::exp(x); });
    unary("log", [](double x) { return std::log(x); });
    unary("log10", [](double x) { return std::log10(x); });
    unary("floor", [](double x) { return std::floor(x); });
    unary("ceil", [](double x) { return std::ceil(x); });
    unary("fix", [](double x) { return std::trunc(x); });
    unary("round", [](double x) { return std::round(x); });  // halves away from zero
    t["mod"] = [](Interpreter&, Args& a, int) {
        arity("mod", a, 2, 2);
        return one(map2("mod", a[0], a[1], [](double x, double m) {
            if (m == 0) return x;
            double r = x - std::floor(x / m) * m;
            return r == m ? 0.0 : r;
        }));
    };
    t["max"] = [](Interpreter&, Args& a, int n) { return extreme("max", a, n, true); };
    t["min"] = [](Interpreter&, Args& a, int n) { return extreme("min", a, n, false); };
    t["sum"] = [](Interpreter&, Args& a, int) {
        arity("sum", a, 1, 2);
        int dim = 0;
        if (a.size() == 2) {
            double d = toScalar(a[1], "the dimension given to sum");
            if (d != 1 && d != 2) fail("sum works along dimension 1 or 2, not " + formatNumber(d));
            dim = static_cast<int>(d);
        }
        if (a[0].rows == 0 && a[0].cols == 0 && dim == 0) return one(Value::scalar(0));
        return one(reduce("sum", a[0], dim, 0.0, [](double acc, double x) { return acc + x; }));
    };
    t["any"] = [](Interpreter&, Args& a, int) {
        arity("any", a, 1, 1);
        if (a[0].empty()) return one(Value::boolean(false));
        Value r = reduce("any", a[0], 0, 0.0, [](double acc, double x) { return (acc != 0 || (x != 0 && !std::isnan(x))) ? 1.0 : 0.0; });
        r.logical = true;
        return one(r);
    };
    t["all"] = [](Interpreter&, Args& a, int) {
        arity("all", a, 1, 1);
        if (a[0].empty()) return one(Value::boolean(true));
        Value r = reduce("all", a[0], 0, 1.0, [](double acc, double x) { return (acc != 0 && x != 0) ? 1.0 : 0.0; });
        r.logical = true;
        return one(r);
    };

    // --- bits and hexadecimal ---
    t["bitand"] = [](Interpreter&, Args& a, int) {
        arity("bitand", a, 2, 2);
        return one(map2("bitand", a[0], a[1], [](double x, double y) { return static_cast<double>(bits("bitand", x) & bits("bitand", y)); }));
    };
    t["bitor"] = [](Interpreter&, Args& a, int) {
        arity("bitor", a, 2, 2);
        return one(map2("bitor", a[0], a[1], [](double x, double y) { return static_cast<double>(bits("bitor", x) | bits("bitor", y)); }));
    };
    t["bitshift"] = [](Interpreter&, Args& a, int) {
        arity("bitshift", a, 2, 2);
        return one(map2("bitshift", a[0], a[1], [](double x, double k) {
            uint64_t v = bits("bitshift", x);
            if (k != std::floor(k)) fail("bitshift needs a whole shift count, not " + formatNumber(k));
            if (k >= 53 || k <= -53) return 0.0;
            uint64_t r = k >= 0 ? v << static_cast<int>(k) : v >> static_cast<int>(-k);
            return static_cast<double>(r & ((uint64_t{1} << 53) - 1));  // bits past 2^53 fall off
        }));
    };
    t["dec2hex"] = [](Interpreter&, Args& a, int) {
        arity("dec2hex", a, 1, 2);
        numeric("dec2hex", a[0]);
        size_t digits = a.size() == 2 ? count("dec2hex", a[1]) : 0;
        if (digits > 64) fail("dec2hex: at most 64 digits");
        std::vector<std::string> rows;
        for (double d : a[0].data) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(bits("dec2hex", d)));
            rows.emplace_back(buf);
        }
        size_t width = digits;
        for (const std::string& r : rows) width = std::max(width, r.size());
        for (std::string& r : rows) r = std::string(width - r.size(), '0') + r;
        return one(charMatrix(rows));
    };
    t["hex2dec"] = [](Interpreter&, Args& a, int) {
        arity("hex2dec", a, 1, 1);
        if (!a[0].isChar()) fail("hex2dec needs text, not " + a[0].describe());
        Value r = Value::matrix(a[0].rows, 1);
        for (size_t i = 0; i < a[0].rows; ++i) {
            double v = 0;
            bool anyDigit = false;
            for (size_t j = 0; j < a[0].cols; ++j) {
                char c = static_cast<char>(a[0].data[i + j * a[0].rows]);
                if (c == ' ' && !anyDigit) continue;
                if (c == ' ') break;
                if (!std::isxdigit(static_cast<unsigned char>(c))) fail(std::string("hex2dec: '") + c + "' is not a hexadecimal digit");
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
                anyDigit = true;
            }
            if (!anyDigit) fail("hex2dec needs at least one digit");
            r.data[i] = v;
        }
        return one(r);
    };

    // --- tests of class and content ---
    t["isnan"] = [](Interpreter&, Args& a, int) {
        arity("isnan", a, 1, 1);
        Value r = map("isnan", a[0], [](double x) { return std::isnan(x) ? 1.0 : 0.0; });
        r.logical = true;
        return one(r);
    };
    t["ischar"] = [](Interpreter&, Args& a, int) {
        arity("ischar", a, 1, 1);
        return one(Value::boolean(a[0].isChar()));
    };
    t["isnumeric"] = [](Interpreter&, Args& a, int) {
        arity("isnumeric", a, 1, 1);
        return one(Value::boolean(a[0].isNumeric()));
    };
    t["islogical"] = [](Interpreter&, Args& a, int) {
        arity("islogical", a, 1, 1);
        return one(Value::boolean(a[0].kind == Kind::Double && a[0].logical));
    };
    t["isstruct"] = [](Interpreter&, Args& a, int) {
        arity("isstruct", a, 1, 1);
        return one(Value::boolean(a[0].isStruct()));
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

    // --- the script's surroundings ---
    t["argv"] = [](Interpreter& in, Args& a, int) {
        arity("argv", a, 1, 1);
        double k = toScalar(a[0], "the argument number");
        const auto& args = in.scriptArguments();
        if (!(k >= 1) || k != std::floor(k) || k > static_cast<double>(args.size()))
            fail("argv(" + formatNumber(k) + "): the script was given " + std::to_string(args.size()) + " arguments");
        return one(Value::text(args[static_cast<size_t>(k) - 1]));
    };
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
