// Built-in functions on numbers: constants, sizes, arithmetic, bits, tests.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

#include "builtin_support.h"

namespace orvana::script {

using namespace builtin;

namespace {

// zeros(n), zeros(m, n), zeros([m n]).
Value filled(const std::string& name, const Args& args, double value) {
    // Without arguments both sizes stay 1, which is why a bare pi or zeros is a single number.
    arity(name, args, 0, 2);
    size_t r = 1, c = 1;
    // All arguments are checked before a size is read from any of them. Logical values pass this
    // test, since they are Kind::Double with a flag set.
    for (const Value& a : args)
        if (a.kind != Kind::Double || a.isComplex()) fail(name + " needs sizes as real numbers, not a " + a.describe());
    // A single argument of two elements is a size vector, so zeros([2 3]) is 2 by 3. Any other
    // single argument goes to count as it is and gives a square, so zeros(3) is 3 by 3.
    if (args.size() == 1 && args[0].numel() == 2) {
        r = count(name, Value::scalar(args[0].data[0]));
        c = count(name, Value::scalar(args[0].data[1]));
    } else if (args.size() == 1) {
        r = c = count(name, args[0]);
    } else if (args.size() == 2) {
        r = count(name, args[0]);
        c = count(name, args[1]);
    }
    Value v = Value::matrix(r, c);
    std::fill(v.data.begin(), v.data.end(), value);
    return v;
}

// Reduction along columns (or along the row of a row vector, or dimension dim).
template <class F>
Value reduce(const std::string& name, const Value& v, int dim, double init, F f) {
    // The callers pass dim as 0, 1 or 2. The accumulator starts at init and takes the elements in
    // order, so init must be neutral for f: 0 for a sum or for any, 1 for all.
    numeric(name, v);
    // Dimension 0 means that the caller named none. A row vector is then reduced along its row,
    // and everything else down its columns, so 1 by 3 and 3 by 1 inputs both give one number while
    // 2 by 3 gives three.
    if (dim == 0) dim = v.rows == 1 ? 2 : 1;
    if (dim == 1) {
        Value r = Value::matrix(1, v.cols);
        for (size_t j = 0; j < v.cols; ++j) {
            double acc = init;
            // Elements are stored column by column, so row i, column j lies at i + j * rows. In a
            // 2 by 3 matrix the last element is at 1 + 2 * 2 = 5. With no rows this loop does not
            // run and each column yields init.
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
    // The comparison is strict, so among equal elements the first one met is kept.
    auto better = [isMax](double x, double best) { return isMax ? x > best : x < best; };
    // In the two-argument form a NaN gives way to the other operand: max(NaN, 3) is 3, and the
    // result is NaN where both are. No positions are returned here, whatever nargout says.
    if (args.size() == 2)
        return one(map2(name, args[0], args[1], [&](double a, double b) {
            if (std::isnan(a)) return b;
            if (std::isnan(b)) return a;
            return better(b, a) ? b : a;
        }));
    const Value& v = numeric(name, args[0]);
    // An empty input has neither a largest element nor a place for one, so both results are empty
    // values.
    if (v.empty()) return {Value{}, Value{}};
    // A row or column vector forms one group of all its elements, while a matrix has one group per
    // column. Storage by columns makes each group contiguous, so group g starts at g * len.
    bool vector = v.rows == 1 || v.cols == 1;
    size_t groups = vector ? 1 : v.cols, len = vector ? v.numel() : v.rows;
    Value best = Value::matrix(1, groups), where = Value::matrix(1, groups);
    for (size_t g = 0; g < groups; ++g) {
        // NaN marks that no number has been found yet, and the first real number replaces it
        // whatever its size. For max([NaN 2 5 5]) the value 2 is taken first, then 5 at index 2,
        // and the second 5 is not better, so the result is 5 at position 3. A group of NaN alone
        // keeps NaN and position 1.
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
    // Writing !(x >= 0) instead of x < 0 also refuses NaN. Infinity equals its own floor and is
    // caught by the upper bound. What passes is a whole number that both double and uint64_t hold
    // exactly, so the cast loses nothing.
    if (!(x >= 0) || x != std::floor(x) || x > 9007199254740991.0)
        fail(name + " needs whole numbers from 0 to 2^53-1, not " + formatNumber(x));
    return static_cast<uint64_t>(x);
}

}  // namespace

void registerNumericBuiltins(std::map<std::string, Builtin>& t) {
    // --- constants ---
    auto constant = [&t](const std::string& name, double value, bool logical = false) {
        // The stored function copies name, value and logical, because the locals of this
        // registration are gone when a script calls it. It goes through filled, so every constant
        // takes sizes too: pi(2, 3) is a 2 by 3 array.
        t[name] = [name, value, logical](Interpreter&, Args& args, int) {
            Value v = filled(name, args, value);
            // A logical is an ordinary double array with this flag set; it is what sets true apart
            // from ones.
            v.logical = logical;
            return one(v);
        };
    };
    constant("pi", M_PI);
    // The gap between 1 and the next larger double, which is 2^-52 for IEEE doubles.
    constant("eps", std::nextafter(1.0, 2.0) - 1.0);
    constant("NaN", NAN);
    constant("nan", NAN);
    constant("Inf", INFINITY);
    constant("inf", INFINITY);
    constant("true", 1, true);
    constant("false", 0, true);
    t["zeros"] = [](Interpreter&, Args& a, int) { return one(filled("zeros", a, 0)); };
    t["ones"] = [](Interpreter&, Args& a, int) { return one(filled("ones", a, 1)); };

    // --- sizes ---
    t["numel"] = [](Interpreter&, Args& a, int) {
        arity("numel", a, 1, 1);
        return one(Value::scalar(static_cast<double>(a[0].numel())));
    };
    t["length"] = [](Interpreter&, Args& a, int) {
        arity("length", a, 1, 1);
        // Emptiness is tested first, so a 3 by 0 array has length 0 and not 3.
        return one(Value::scalar(a[0].empty() ? 0.0 : static_cast<double>(std::max(a[0].rows, a[0].cols))));
    };
    t["size"] = [](Interpreter&, Args& a, int nargout) {
        arity("size", a, 1, 2);
        double r = static_cast<double>(a[0].rows), c = static_cast<double>(a[0].cols);
        if (a.size() == 2) {
            double d = toScalar(a[1], "the dimension given to size");
            // The negated comparison refuses NaN as well as numbers below 1.
            if (!(d >= 1) || d != std::floor(d)) fail("size needs a dimension of 1 or more, not " + formatNumber(d));
            // Values have two dimensions here, and any further one counts as 1: size(ones(2, 3),
            // 3) is 1. This form gives a single result however many are asked for.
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
        if (!std::isfinite(lo) || !std::isfinite(hi))
            fail("linspace: the start and the end must be finite numbers, not " + formatNumber(lo) + " and " +
                 formatNumber(hi));
        size_t n = a.size() == 3 ? count("linspace", a[2]) : 100;
        Value v = Value::matrix(1, n);
        // A single point is the end value, which also avoids dividing by n - 1 = 0. For
        // linspace(0, 1, 5) the fractions are k/4, giving 0, 0.25, 0.5, 0.75 and 1. With n = 0 the
        // body never runs.
        for (size_t k = 0; k < n; ++k) v.data[k] = n == 1 ? hi : lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(n - 1);
        // Rounding in the formula can miss the end by a little, so the last point is set to hi
        // exactly.
        if (n > 1) v.data[n - 1] = hi;
        return one(v);
    };

    // --- arithmetic ---
    auto unary = [&t](const std::string& name, double (*f)(double)) {
        // f is a plain function pointer, so the functions passed below must be lambdas without
        // captures. The wrapping lambdas also settle which overload is meant, since std::cos and
        // its kin exist for several types.
        t[name] = [name, f](Interpreter&, Args& a, int) {
            arity(name, a, 1, 1);
            return one(map(name, a[0], f));
        };
    };
    unary("cos", [](double x) { return std::cos(x); });
    unary("sin", [](double x) { return std::sin(x); });
    unary("sqrt", [](double x) { return std::sqrt(x); });  // real only: NaN below 0
    unary("log", [](double x) { return std::log(x); });
    unary("log10", [](double x) { return std::log10(x); });
    unary("floor", [](double x) { return std::floor(x); });
    unary("ceil", [](double x) { return std::ceil(x); });
    // Cuts toward zero, unlike floor: fix(-2.7) is -2 while floor(-2.7) is -3.
    unary("fix", [](double x) { return std::trunc(x); });
    unary("round", [](double x) { return std::round(x); });  // halves away from zero

    // --- complex values ---
    t["abs"] = [](Interpreter&, Args& a, int) {
        arity("abs", a, 1, 1);
        if (!a[0].isComplex()) return one(map("abs", a[0], [](double x) { return std::fabs(x); }));
        Value r = Value::matrix(a[0].rows, a[0].cols);
        // hypot gives the root of the sum of squares without overflowing in the squares
        // themselves; 3 + 4i gives 5.
        for (size_t i = 0; i < r.data.size(); ++i) r.data[i] = std::hypot(a[0].data[i], a[0].imag[i]);
        return one(r);
    };
    t["angle"] = [](Interpreter&, Args& a, int) {
        arity("angle", a, 1, 1);
        if (a[0].isStruct()) fail("angle needs numbers, not a " + a[0].describe());
        Value r = Value::matrix(a[0].rows, a[0].cols);
        // A real value counts as having imaginary part 0, so a positive number has phase 0 and a
        // negative one pi.
        for (size_t i = 0; i < r.data.size(); ++i) r.data[i] = std::atan2(a[0].isComplex() ? a[0].imag[i] : 0.0, a[0].data[i]);
        return one(r);
    };
    // One body serves real, imag and conj. The conjugate flag is tested first, so the imaginary
    // flag matters only when it is false.
    auto part = [&t](const std::string& name, bool imaginary, bool conjugate) {
        t[name] = [name, imaginary, conjugate](Interpreter&, Args& a, int) {
            arity(name, a, 1, 1);
            if (a[0].isStruct()) fail(name + " needs numbers, not a " + a[0].describe());
            Value r = Value::matrix(a[0].rows, a[0].cols);
            if (conjugate) {
                r.data = a[0].data;
                // The negated parts are appended in element order and so line up with data. A real
                // input leaves imag empty, and its conjugate stays real.
                if (a[0].isComplex())
                    for (double d : a[0].imag) r.imag.push_back(-d);
            } else if (!imaginary) {
                r.data = a[0].data;
            } else if (a[0].isComplex()) {
                r.data = a[0].imag;
            }
            return one(r);
        };
    };
    part("real", false, false);
    part("imag", true, false);
    part("conj", false, true);
    t["isreal"] = [](Interpreter&, Args& a, int) {
        arity("isreal", a, 1, 1);
        return one(Value::boolean(!a[0].isStruct() && !a[0].isComplex()));
    };
    t["complex"] = [](Interpreter&, Args& a, int) {
        arity("complex", a, 1, 2);
        Value im = a.size() == 2 ? a[1] : Value::scalar(0);
        // Two passes over the same operands, one keeping the left value and one the right, bring
        // both parts to the same shape. That lets the data of the second serve directly as the
        // imaginary parts of the first.
        Value r = map2("complex", a[0], im, [](double x, double) { return x; });
        Value i = map2("complex", a[0], im, [](double, double y) { return y; });
        r.imag = i.data;
        r.dropZeroImag();  // like any result, all-zero imaginary parts make it real
        return one(r);
    };
    for (const char* unit : {"i", "j"})
        t[unit] = [](Interpreter&, Args& a, int) {
            arity("i", a, 0, 0);
            Value z = Value::scalar(0);
            z.imag = {1};
            return one(z);
        };
    t["exp"] = [](Interpreter&, Args& a, int) {
        arity("exp", a, 1, 1);
        if (!a[0].isComplex()) return one(map("exp", a[0], [](double x) { return std::exp(x); }));
        Value r = Value::matrix(a[0].rows, a[0].cols);
        // The result needs its imaginary array before the loop, which writes to it by index.
        r.makeComplex();
        for (size_t i = 0; i < r.data.size(); ++i) {
            std::complex<double> z = std::exp(std::complex<double>(a[0].data[i], a[0].imag[i]));
            r.data[i] = z.real();
            r.imag[i] = z.imag();
        }
        return one(r);
    };

    t["mod"] = [](Interpreter&, Args& a, int) {
        arity("mod", a, 2, 2);
        return one(map2("mod", a[0], a[1], [](double x, double m) {
            // A zero divisor returns x and must be handled before the division below.
            if (m == 0) return x;
            // An infinite divisor: a finite x of its sign (or 0) is its own
            // remainder, one of the other sign is one whole m short.
            if (std::isinf(m) && std::isfinite(x)) return x == 0 || (x > 0) == (m > 0) ? x : m;
            // floor gives the result the sign of m: mod(-1, 3) is -1 + 1 * 3 = 2, and mod(5, -3)
            // is 5 - 2 * 3 = -1. An infinite x ends as NaN.
            double r = x - std::floor(x / m) * m;
            // Rounding can lift a remainder to m itself. For mod(-1e-20, 3) the floor is -1 and
            // -1e-20 + 3 rounds to 3, which becomes 0 so that the result stays short of m.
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
        // Without this case a 0 by 0 input would reduce to a row of no columns; its sum is the
        // single number 0 instead. A 0 by 3 input does go through reduce and gives three zeros.
        if (a[0].rows == 0 && a[0].cols == 0 && dim == 0) return one(Value::scalar(0));
        auto add = [](double acc, double x) { return acc + x; };
        if (!a[0].isComplex()) return one(reduce("sum", a[0], dim, 0.0, add));
        // reduce works on data alone, so a complex input is split into two real values that are
        // summed separately and joined again. If the imaginary sums all cancel, as for 1 + 2i and
        // 3 - 2i, the result is the real number 4.
        Value re = a[0], im = a[0];
        re.imag.clear();
        im.data = a[0].imag;
        im.imag.clear();
        Value r = reduce("sum", re, dim, 0.0, add);
        r.imag = reduce("sum", im, dim, 0.0, add).data;
        r.dropZeroImag();
        return one(r);
    };
    t["any"] = [](Interpreter&, Args& a, int) {
        arity("any", a, 1, 1);
        // Any empty shape gives one false here; reduce would return one element per column for a 0
        // by 3 input.
        if (a[0].empty()) return one(Value::boolean(false));
        // NaN does not count as non-zero here, whereas all below accepts it: any(NaN) is false and
        // all(NaN) is true.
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
        // bits checks each element as it is combined. Neither this operation nor the or below can
        // set a bit above its operands, so the result still fits a double exactly.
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
            // Shifting a 64-bit value by 64 or more is undefined in C++, so large counts end here.
            // No bit of a 53-bit number survives them anyway. Infinite counts also take this exit,
            // while NaN has already failed the test above.
            if (k >= 53 || k <= -53) return 0.0;
            // bitshift(5, 2) is 20 and bitshift(20, -2) is 5. Shifting an unsigned value drops
            // bits past the 64th without undefined behaviour, and the mask below removes those
            // from 2^53 up.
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
            // The largest number bits lets through has 14 hexadecimal digits, well within the
            // buffer.
            std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(bits("dec2hex", d)));
            rows.emplace_back(buf);
        }
        // The digits argument is a minimum width and never cuts a number: dec2hex(255, 1) is still
        // FF. All rows are padded to the widest, so 10 and 255 together give 0A and FF.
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
            // Each row is read as a number of its own, with its state starting afresh. Leading
            // blanks are skipped, and a blank after a digit closes the number, so ' 1F ' is 31 but
            // '1 F' fails.
            double v = 0;
            bool anyDigit = false, ended = false;
            for (size_t j = 0; j < a[0].cols; ++j) {
                char c = charFromCode(a[0].data[i + j * a[0].rows]);
                if (c == ' ' && !anyDigit) continue;
                if (c == ' ') {
                    ended = true;
                    continue;
                }
                if (ended) fail("hex2dec: a row holds one number; blanks may only pad it");
                if (!std::isxdigit(static_cast<unsigned char>(c))) fail(std::string("hex2dec: '") + c + "' is not a hexadecimal digit");
                // Each digit multiplies the value so far by 16: for 1F that is 1, then 1 * 16 + 15
                // = 31. The sum is a double, so numbers past 2^53 may be rounded instead of
                // overflowing.
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
                anyDigit = true;
            }
            // A row of blanks alone is refused, not read as 0.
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
        // The kind is tested as well because the flag has its meaning only on Kind::Double values.
        return one(Value::boolean(a[0].kind == Kind::Double && a[0].logical));
    };
    t["isstruct"] = [](Interpreter&, Args& a, int) {
        arity("isstruct", a, 1, 1);
        return one(Value::boolean(a[0].isStruct()));
    };
}

}  // namespace orvana::script
