/*
 * Evaluates the script language's operators, ranges, joins and subscripts on Value, a
 * two-dimensional array stored column by column. Operators enter through unaryOp and binaryOp; the
 * latter chooses between a matrix product, repeated squaring and the element-by-element path,
 * which branches again when an operand is complex. Subscripts pass through resolve, which turns a
 * script index into zero-based positions, and gather or copyElement then moves the elements
 * whatever their kind. Element-wise results, products, picked elements and assigned targets drop
 * an all-zero imaginary part at the end, so being complex depends on the values and not on the
 * operator. Errors leave through fail, and no state is kept between calls.
 */
#include "ops.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <limits>

namespace orvana::script {

namespace {

std::string shape(const Value& v) { return std::to_string(v.rows) + "x" + std::to_string(v.cols); }

// Turns away structures alone; text passes and is computed on through the numbers in its data.
void requireData(const std::string& op, const Value& v) {
    if (v.isStruct()) fail("operator '" + op + "' is not defined for structures");
}

// Counts & and | besides the real comparisons, because the answer decides whether elementwise
// marks its result as logical.
bool isComparison(const std::string& op) {
    return op == "==" || op == "~=" || op == "<" || op == "<=" || op == ">" || op == ">=" || op == "&" || op == "|";
}

double apply(const std::string& op, double x, double y) {
    if (op == "+") return x + y;
    if (op == "-") return x - y;
    if (op == "*" || op == ".*") return x * y;
    if (op == "/" || op == "./") return x / y;
    if (op == "\\") return y / x;
    if (op == "^" || op == ".^") return std::pow(x, y);
    if (op == "==") return x == y;
    if (op == "~=") return x != y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    if (op == ">=") return x >= y;
    if (op == "&") return x != 0 && y != 0;
    if (op == "|") return x != 0 || y != 0;
    fail("unknown operator '" + op + "'");
}

using Complex = std::complex<double>;

// A real operand has no imaginary storage to read, so its imaginary part is taken as 0.
Complex at(const Value& v, size_t i) { return {v.data[i], v.isComplex() ? v.imag[i] : 0.0}; }

// The operators that complex values support; the result drops to real when
// every imaginary part is zero.
Value complexElementwise(const std::string& op, const Value& a, const Value& b, size_t rows, size_t cols) {
    // Equality needs both parts to match and yields plain 0 or 1, so only the arithmetic operators
    // get imaginary storage below.
    bool compare = op == "==" || op == "~=";
    if (!compare && op != "+" && op != "-" && op != "*" && op != ".*" && op != "/" && op != "./" && op != "\\")
        fail("operator '" + op + "' does not take complex values; use abs(), real() or imag() first");
    Value r = Value::matrix(rows, cols);
    if (!compare) r.makeComplex();
    for (size_t i = 0; i < r.data.size(); ++i) {
        // A one-element operand is read at index 0 on every pass, which stretches it over the
        // other's shape. Other sizes have been compared by the caller.
        Complex x = at(a, a.numel() == 1 ? 0 : i), y = at(b, b.numel() == 1 ? 0 : i), z;
        if (op == "==") r.data[i] = x == y;
        else if (op == "~=") r.data[i] = x != y;
        else {
            // A real operand scales each part of the other on its own, and a
            // zero part stays zero, so that 1i * Inf is 0 + Infi, not NaN + Infi.
            bool realX = !a.isComplex(), realY = !b.isComplex();
            bool times = op == "*" || op == ".*";
            auto scaled = [times](Complex c, double s) {
                auto part = [&](double p) {
                    // The sign follows ordinary multiplication and division: a zero and a scale of
                    // unlike sign give -0.0, as 0.0 * -2 would.
                    if (p == 0) return std::signbit(p) != std::signbit(s) ? -0.0 : 0.0;
                    return times ? p * s : p / s;
                };
                return Complex(part(c.real()), part(c.imag()));
            };
            if (op == "+") z = x + y;
            else if (op == "-") z = x - y;
            else if (times && realX) z = scaled(y, x.real());
            else if (times && realY) z = scaled(x, y.real());
            else if (times) z = x * y;
            else if (op == "\\" && realX) z = scaled(y, x.real());
            else if (op == "\\") z = y / x;
            else if (realY) z = scaled(x, y.real());
            else z = x / y;
            r.data[i] = z.real();
            r.imag[i] = z.imag();
        }
    }
    r.logical = compare;
    // Imaginary parts that cancel vanish here: (1+2i) * (1-2i) has the imaginary part -2 + 2 = 0
    // and comes back as the real number 5.
    r.dropZeroImag();
    return r;
}

// Pairs elements of equal shapes, or one element with a whole array. A row is not stretched over a
// matrix, so 1x3 with 2x3 fails. One element with an empty array gives an empty result, because
// the result takes the other operand's shape. Complex input is diverted first, as the real loop
// reads data alone.
Value elementwise(const std::string& op, const Value& a, const Value& b) {
    if (a.isComplex() || b.isComplex()) {
        if (a.numel() != 1 && b.numel() != 1 && (a.rows != b.rows || a.cols != b.cols))
            fail("sizes do not match for '" + op + "': " + shape(a) + " and " + shape(b));
        const Value& s = a.numel() == 1 ? b : a;
        return complexElementwise(op, a, b, s.rows, s.cols);
    }
    Value r;
    if (a.numel() == 1) {
        r = Value::matrix(b.rows, b.cols);
    } else if (b.numel() == 1 || (a.rows == b.rows && a.cols == b.cols)) {
        r = Value::matrix(a.rows, a.cols);
    } else {
        fail("sizes do not match for '" + op + "': " + shape(a) + " and " + shape(b));
    }
    if ((op == "&" || op == "|") && (std::any_of(a.data.begin(), a.data.end(), [](double d) { return std::isnan(d); }) ||
                                     std::any_of(b.data.begin(), b.data.end(), [](double d) { return std::isnan(d); })))
        fail("NaN cannot be used in '" + op + "'");
    for (size_t i = 0; i < r.data.size(); ++i)
        r.data[i] = apply(op, a.data[a.numel() == 1 ? 0 : i], b.data[b.numel() == 1 ? 0 : i]);
    r.logical = isComparison(op);
    return r;
}

// Element (i, j) sums a(i, k) * b(k, j) over k, and storage offsets are row + column * rows. 2x3
// times 3x4 gives 2x4. An inner size of 0 is allowed and leaves every sum at zero: 2x0 times 0x3
// is a 2x3 block of zeros.
Value matrixProduct(const Value& a, const Value& b) {
    if (a.cols != b.rows)
        fail("inner dimensions do not agree for '*': " + shape(a) + " times " + shape(b) + " (use .* for element-wise)");
    Value r = Value::matrix(a.rows, b.cols);
    if (a.isComplex() || b.isComplex()) {
        r.makeComplex();
        for (size_t j = 0; j < b.cols; ++j)
            for (size_t i = 0; i < a.rows; ++i) {
                Complex acc = 0;
                for (size_t k = 0; k < a.cols; ++k) acc += at(a, i + k * a.rows) * at(b, k + j * b.rows);
                r.data[i + j * a.rows] = acc.real();
                r.imag[i + j * a.rows] = acc.imag();
            }
        r.dropZeroImag();
        return r;
    }
    // With i innermost, the loop walks one column of a and one column of r in storage order. The
    // sums build up in r itself, so this relies on Value::matrix starting from zeros.
    for (size_t j = 0; j < b.cols; ++j)
        for (size_t k = 0; k < a.cols; ++k) {
            double bk = b.data[k + j * b.rows];
            for (size_t i = 0; i < a.rows; ++i) r.data[i + j * a.rows] += a.data[i + k * a.rows] * bk;
        }
    return r;
}

// Turns one subscript into zero-based positions, keeping order and repeats: [3 1 1] gives 2, 0, 0.
// With allowGrow, positions at or past extent are returned too, and the caller has to enlarge the
// array before using them. `dimension` is only wording for the error texts.
std::vector<size_t> resolve(const IndexArg& arg, size_t extent, bool allowGrow, const std::string& name,
                            const char* dimension) {
    std::vector<size_t> out;
    if (arg.all) {
        for (size_t i = 0; i < extent; ++i) out.push_back(i);
        return out;
    }
    const Value& v = arg.value;
    if (v.isStruct() || v.isChar() || v.isComplex()) fail("index into '" + name + "' must be real numbers, not " + v.describe());
    // A mask selects by place, so it may be longer than extent as long as the surplus entries are
    // 0: with extent 3, the mask [1 0 1 0] yields 0 and 2.
    if (v.logical) {
        for (size_t i = 0; i < v.numel(); ++i) {
            if (v.data[i] == 0) continue;
            if (i >= extent && !allowGrow)
                fail("logical index into '" + name + "' selects element " + std::to_string(i + 1) + " but " + dimension +
                     " is " + std::to_string(extent));
            out.push_back(i);
        }
        return out;
    }
    for (double d : v.data) {
        // Written as !(d >= 1) so that NaN, which fails every ordered comparison, is refused as
        // well. The cap of 9e15 lies below 2^53 (about 9.007e15), so an accepted index is an exact
        // whole number and the cast to size_t neither rounds nor overflows.
        if (!(d >= 1) || d != std::floor(d) || d > 9.0e15) {
            char buf[96];
            if (d > 9.0e15 && d == std::floor(d))
                std::snprintf(buf, sizeof buf, "%.17g: indices go up to 9e15", d);
            else
                std::snprintf(buf, sizeof buf, "%.17g", d);
            fail("index into '" + name + "' must be a positive integer, not " + buf);
        }
        size_t i = static_cast<size_t>(d) - 1;
        if (i >= extent && !allowGrow)
            fail("index " + std::to_string(i + 1) + " exceeds " + dimension + " of '" + name + "' (" + std::to_string(extent) +
                 ")");
        out.push_back(i);
    }
    return out;
}

// Copies element `from` of src into element `to` of dst (same kind).
void copyElement(Value& dst, size_t to, const Value& src, size_t from) {
    // Fields are matched by name: addField gives the field's place in dst, so the two sides may
    // list their fields in different orders.
    if (dst.isStruct()) {
        for (size_t f = 0; f < src.fields.size(); ++f) dst.item(to, dst.addField(src.fields[f])) = src.item(from, f);
    } else {
        dst.data[to] = src.data[from];
        // Only a complex dst takes an imaginary part, so a caller with a complex source must call
        // makeComplex on dst first. A real source writes 0, otherwise the imaginary part of the
        // overwritten element would survive.
        if (dst.isComplex()) dst.imag[to] = src.isComplex() ? src.imag[from] : 0.0;
    }
}

// Builds an r by c value from storage positions in base, filled column by column in the order of
// linear. The caller must pass r * c positions, all inside base; repeats are fine. Kind, logical
// flag and field names carry over, so a piece of text stays text.
Value gather(const Value& base, const std::vector<size_t>& linear, size_t r, size_t c) {
    Value out;
    out.kind = base.kind;
    out.logical = base.logical;
    if (base.isStruct()) {
        out = Value::emptyStruct(r, c, base.fields);
    } else {
        out.rows = r;
        out.cols = c;
        out.data.resize(r * c);
        if (base.isComplex()) out.makeComplex();
    }
    for (size_t k = 0; k < linear.size(); ++k) copyElement(out, k, base, linear[k]);
    if (out.isComplex()) out.dropZeroImag();  // the picked elements may all be real
    return out;
}

// Makes target able to receive rhs: an empty double takes rhs's kind.
void unifyKinds(Value& target, const Value& rhs, const std::string& name) {
    // This branch lets an empty x become text or a structure by its first assignment. In the other
    // case the target's kind stays, so a character written into a non-empty numeric array is
    // stored as its number.
    if (target.empty() && target.kind == Kind::Double && target.fields.empty()) {
        target.kind = rhs.kind;
        target.logical = rhs.logical;
        if (rhs.isStruct()) {
            target.fields.clear();
            target.items.clear();
            target.data.clear();
            target = Value::emptyStruct(target.rows, target.cols, rhs.fields);
        }
        return;
    }
    if (target.isStruct() != rhs.isStruct())
        fail("cannot assign a " + rhs.describe() + " into '" + name + "', a " + target.describe());
    // Writing a plain number into a logical array makes the whole array numeric, while a logical
    // value written into a numeric array does not make it logical.
    target.logical = target.logical && rhs.logical;
}

// Marks the doomed elements in drop and gathers the rest, so an index named twice removes one
// element. resolve runs without growth, which makes deleting past the end an error. With one index
// a column stays a column, and anything else becomes a row: a 2x3 matrix less one element is 1x5.
void deleteElements(Value& target, const std::vector<IndexArg>& args, const std::string& name) {
    if (args.size() == 1) {
        std::vector<size_t> gone = resolve(args[0], target.numel(), false, name, "the number of elements");
        std::vector<bool> drop(target.numel(), false);
        for (size_t i : gone) drop[i] = true;
        std::vector<size_t> keep;
        for (size_t i = 0; i < target.numel(); ++i)
            if (!drop[i]) keep.push_back(i);
        bool column = target.cols == 1 && target.rows > 1;
        target = gather(target, keep, column ? keep.size() : 1, column ? 1 : keep.size());
        return;
    }
    if (args.size() != 2 || (!args[0].all && !args[1].all))
        fail("deleting from '" + name + "' needs one index, or ':' for the rows or the columns");
    // When both indices are ':' the rows are the ones to go, so a 3x4 target ends up as 0x4.
    bool rowsGo = args[1].all;
    std::vector<size_t> gone = resolve(rowsGo ? args[0] : args[1], rowsGo ? target.rows : target.cols, false, name,
                                       rowsGo ? "the rows" : "the columns");
    std::vector<bool> drop(rowsGo ? target.rows : target.cols, false);
    for (size_t i : gone) drop[i] = true;
    std::vector<size_t> keep;
    size_t nr = 0, nc = 0;
    if (rowsGo) {
        for (size_t j = 0; j < target.cols; ++j)
            for (size_t i = 0; i < target.rows; ++i)
                if (!drop[i]) keep.push_back(i + j * target.rows);
        nc = target.cols;
        // keep holds the surviving rows of each column, so a division recovers the row count: 3x4
        // less one row keeps 8 elements, and 8 / 4 = 2.
        nr = nc ? keep.size() / nc : 0;
    } else {
        for (size_t j = 0; j < target.cols; ++j)
            if (!drop[j])
                for (size_t i = 0; i < target.rows; ++i) keep.push_back(i + j * target.rows);
        nr = target.rows;
        nc = nr ? keep.size() / nr : 0;
    }
    target = gather(target, keep, nr, nc);
}

}  // namespace

Value unaryOp(const std::string& op, const Value& a) {
    requireData(op, a);
    if (a.isComplex()) {
        if (op == "~") fail("operator '~' does not take complex values");
        Value r = a;
        r.kind = Kind::Double;
        if (op == "-") {
            for (double& d : r.data) d = -d;
            for (double& d : r.imag) d = -d;
        }
        return r;
    }
    // A fresh matrix instead of a copy, so that a logical flag or text kind of the operand is not
    // carried into the result.
    Value r = Value::matrix(a.rows, a.cols);
    for (size_t i = 0; i < a.data.size(); ++i) {
        if (op == "-") r.data[i] = -a.data[i];
        else if (op == "+") r.data[i] = a.data[i];
        else {
            // NaN is neither true nor false, and the comparison below would quietly turn it into
            // 0.
            if (std::isnan(a.data[i])) fail("NaN cannot be used in '~'");
            r.data[i] = a.data[i] == 0;
        }
    }
    r.logical = op == "~";
    return r;
}

Value binaryOp(const std::string& op, const Value& a, const Value& b) {
    requireData(op, a);
    requireData(op, b);
    if (op == "*" && a.numel() != 1 && b.numel() != 1) return matrixProduct(a, b);
    if (op == "/" && b.numel() != 1)
        fail("'/' needs a scalar divisor here (" + shape(a) + " / " + shape(b) + "); use ./ for element-wise division");
    if (op == "\\" && a.numel() != 1) fail("'\\' needs a scalar left operand here; use .\\ style element-wise operators");
    if (op == "^" && (a.numel() != 1 || b.numel() != 1)) {
        if (b.numel() != 1 || a.rows != a.cols || b.isComplex())
            fail("'^' needs scalars or a square matrix and a real scalar power (" + shape(a) + " ^ " + shape(b) +
                 "); use .^ for element-wise powers");
        double p = b.data[0];
        // Stops NaN, infinities, negative and fractional powers, which guarantees that the halving
        // below reaches 0.
        if (!std::isfinite(p) || p < 0 || p != std::floor(p)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", p);
            fail(std::string("a matrix power needs a whole exponent from 0 up, not ") + buf + "; use .^ for element-wise powers");
        }
        // Repeated squaring: about log2(p) products.
        Value r = Value::matrix(a.rows, a.cols);
        for (size_t i = 0; i < a.rows; ++i) r.data[i + i * a.rows] = 1;
        Value square = a;
        square.logical = false;
        // r starts as the identity, so power 0 returns that, and it collects the squares that
        // belong to the set bits of p. For p = 5, r becomes A, square goes through A^2 to A^4, and
        // at p = 1 r becomes A * A^4 = A^5. The second test of p skips a squaring that would not
        // be used.
        while (p >= 1) {
            if (std::fmod(p, 2) == 1) r = matrixProduct(r, square);
            p = std::floor(p / 2);
            if (p >= 1) square = matrixProduct(square, square);
        }
        return r;
    }
    return elementwise(op, a, b);
}

// Copies a first so that kind, logical flag and field names persist, then overwrites each slot
// from a, not from r, whose slots are already changing. In a 2x3 input, element (0, 1) moves from
// 0 + 1 * 2 = 2 to 1 + 0 * 3 = 1.
Value transpose(const Value& a, bool conjugate) {
    Value r = a;
    r.rows = a.cols;
    r.cols = a.rows;
    for (size_t i = 0; i < a.rows; ++i)
        for (size_t j = 0; j < a.cols; ++j) {
            size_t from = i + j * a.rows, to = j + i * a.cols;
            if (a.isStruct())
                for (size_t f = 0; f < a.fields.size(); ++f) r.item(to, f) = a.item(from, f);
            else
                r.data[to] = a.data[from];
            if (a.isComplex()) r.imag[to] = conjugate ? -a.imag[from] : a.imag[from];
        }
    return r;
}

// A NaN, a zero step or a step that points away from stop gives an empty 1x0 row and no error.
// With a nonzero step, start equal to stop gives one element.
Value makeRange(double start, double step, double stop) {
    if (std::isnan(start) || std::isnan(step) || std::isnan(stop)) return Value::matrix(1, 0);
    if (step == 0 || (step > 0 && start > stop) || (step < 0 && start < stop)) return Value::matrix(1, 0);
    double span = (stop - start) / step;
    // Checked before the cast below, because converting a non-finite or too large double to size_t
    // is undefined.
    if (!std::isfinite(span) || span >= kMaxElements) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "range %.17g:%.17g:%.17g has more than %.0f elements", start, step, stop, kMaxElements);
        fail(buf);
    }
    // A tolerance of a few roundings keeps 0:0.1:0.3 from losing its last
    // element (0.3 / 0.1 is a hair below 3), and no more: a stop a
    // millionth short of the next element must not count it.
    const double eps = std::numeric_limits<double>::epsilon();
    const double tolerance = 8 * eps * (std::max(std::fabs(start), std::fabs(stop)) / std::fabs(step) + std::max(1.0, span));
    // span counts steps, hence the + 1. For 0:0.1:0.3 the tolerance is about 1e-14, which lifts
    // span over 3, so n is 4.
    size_t n = static_cast<size_t>(std::floor(span + tolerance)) + 1;
    Value r = Value::matrix(1, n);
    // Each element is computed from start, not from its neighbour, so rounding errors do not pile
    // up along the range.
    for (size_t k = 0; k < n; ++k) r.data[k] = start + static_cast<double>(k) * step;
    // Land exactly on the stop value when rounding left the last element a hair off.
    if (std::fabs(r.data[n - 1] - stop) <= tolerance * std::fabs(step)) r.data[n - 1] = stop;
    return r;
}

namespace {

// Serves both directions: `along` is the size that must agree, `across` the one that adds up.
// Empty parts are left out of sizes and copying but still count for the kind, so '' joined with
// numbers gives text.
Value concat(const std::vector<Value>& parts, bool horizontal) {
    std::vector<const Value*> used;
    bool anyChar = false, anyStruct = false, allLogical = true, anyComplex = false;
    for (const Value& p : parts) {
        anyChar |= p.isChar();
        anyStruct |= p.isStruct();
        anyComplex |= p.isComplex();
        if (!p.empty()) {
            used.push_back(&p);
            allLogical &= p.logical;
        }
    }
    Value out;
    if (used.empty()) {
        out.kind = anyChar ? Kind::Char : Kind::Double;
        if (anyStruct) out = Value::emptyStruct(0, 0);
        return out;
    }
    size_t across = 0, along = horizontal ? used[0]->rows : used[0]->cols;
    for (const Value* p : used) {
        if ((horizontal ? p->rows : p->cols) != along)
            fail(std::string(horizontal ? "horizontal" : "vertical") + " concatenation of mismatched sizes: " +
                 shape(*used[0]) + " and " + shape(*p));
        if (p->isStruct() != anyStruct) fail("cannot concatenate a structure with a " + p->describe());
        if (anyChar && !p->isChar()) checkCharCodes(*p, "joining numbers with text");
        across += horizontal ? p->cols : p->rows;
    }
    checkSize(static_cast<double>(horizontal ? along : across), static_cast<double>(horizontal ? across : along), "a joined array");
    size_t r = horizontal ? along : across, c = horizontal ? across : along;
    if (anyStruct) {
        out = Value::emptyStruct(r, c, used[0]->fields);
    } else {
        out = Value::matrix(r, c);
        out.kind = anyChar ? Kind::Char : Kind::Double;
        out.logical = allLogical && !anyChar;
        if (anyComplex) out.makeComplex();
    }
    size_t offset = 0;
    for (const Value* p : used) {
        for (size_t j = 0; j < p->cols; ++j)
            for (size_t i = 0; i < p->rows; ++i) {
                // offset counts the columns or rows already filled. Side by side with r = 2 and 3
                // columns placed, element (1, 0) lands at 1 + 3 * 2 = 7; stacked with r = 5 and 2
                // rows placed, element (0, 1) lands at 2 + 1 * 5 = 7.
                size_t to = horizontal ? i + (offset + j) * r : (offset + i) + j * r;
                copyElement(out, to, *p, i + j * p->rows);
            }
        offset += horizontal ? p->cols : p->rows;
    }
    return out;
}

}  // namespace

Value concatHorizontal(const std::vector<Value>& parts) { return concat(parts, true); }
Value concatVertical(const std::vector<Value>& parts) { return concat(parts, false); }

// For a 3x4 base, end is 12 in x(end), 3 in x(end, 1) and 4 in x(1, end). Later positions give 1,
// the only number indexValue accepts there.
size_t endExtent(const Value& base, size_t pos, size_t count) {
    if (count == 1) return base.numel();
    if (pos == 0) return base.rows;
    if (pos == 1) return base.cols;
    return 1;
}

Value indexValue(const Value& base, const std::vector<IndexArg>& args, const std::string& name) {
    if (args.empty()) return base;
    if (args.size() > 2) {
        for (size_t k = 2; k < args.size(); ++k) {
            const Value& v = args[k].value;
            bool one = v.kind == Kind::Double && !v.isComplex() && v.numel() == 1 && v.data[0] == 1;
            if (!args[k].all && !one)
                fail("'" + name + "' has two dimensions; index " + std::to_string(k + 1) + " must be 1 or ':', not a " + v.describe());
        }
    }
    if (args.size() == 1) {
        const IndexArg& a = args[0];
        std::vector<size_t> idx = resolve(a, base.numel(), false, name, "the number of elements");
        size_t k = idx.size();
        if (a.all) return gather(base, idx, k, 1);
        bool rowResult;
        // A mask, or a vector index into a vector, follows the direction of base: a row read with
        // a 3x1 index gives a row, and a mask on a matrix gives a column. Otherwise the result has
        // the shape of the index. A one-element base is kept out of the vector rule, so reading it
        // with [1; 1; 1] gives 3x1.
        if (a.value.logical || (base.isVector() && a.value.isVector() && base.numel() > 1))
            rowResult = base.rows == 1;
        else
            return gather(base, idx, a.value.rows, a.value.cols);
        return gather(base, idx, rowResult ? 1 : k, rowResult ? k : 1);
    }
    std::vector<size_t> ri = resolve(args[0], base.rows, false, name, "the rows");
    std::vector<size_t> ci = resolve(args[1], base.cols, false, name, "the columns");
    std::vector<size_t> linear;
    for (size_t j : ci)
        for (size_t i : ri) linear.push_back(i + j * base.rows);
    return gather(base, linear, ri.size(), ci.size());
}

void assignIndex(Value& target, const std::vector<IndexArg>& args, const Value& rhs, const std::string& name) {
    if (args.empty()) fail("assignment to '" + name + "()' needs an index");
    if (args.size() > 2) fail("'" + name + "' has two dimensions; at most two indices are allowed");
    // Only a plain 0x0 numeric value means deletion; '' or a 1x0 range is treated as an ordinary
    // right side.
    if (rhs.kind == Kind::Double && !rhs.logical && rhs.rows == 0 && rhs.cols == 0 && !target.empty()) {
        deleteElements(target, args, name);
        return;
    }
    bool fresh = target.empty() && target.kind == Kind::Double && target.fields.empty();
    if (!fresh && target.isStruct() != rhs.isStruct())
        fail("cannot assign a " + rhs.describe() + " into '" + name + "', a " + target.describe());
    if (!fresh && target.isChar() && !rhs.isChar()) checkCharCodes(rhs, "assigning numbers into the text '" + name + "'");
    // Work out the new shape and the positions first so that a failed
    // assignment leaves the target as it was.
    size_t newRows = target.rows, newCols = target.cols;
    std::vector<size_t> linear;
    if (args.size() == 1) {
        const IndexArg& a = args[0];
        if (a.all && target.empty()) {
            newRows = rhs.rows;
            newCols = rhs.cols;
            for (size_t i = 0; i < rhs.numel(); ++i) linear.push_back(i);
        } else {
            linear = resolve(a, target.numel(), true, name, "the number of elements");
            size_t need = 0;
            for (size_t i : linear) need = std::max(need, i + 1);
            if (need > target.numel()) {
                // One index can grow an array only where the direction is clear: x(5) = 7 turns
                // 1x3 into 1x5, 3x1 into 5x1 and an empty target into 1x5.
                if (target.numel() == 0 || target.rows == 1) newRows = 1, newCols = need;
                else if (target.cols == 1) newRows = need;
                else fail("cannot grow '" + name + "' (" + shape(target) + ") through one index; use " + name + "(row, column)");
            }
        }
    } else {
        size_t r0 = target.rows, c0 = target.cols;
        // In an empty target ':' has no extent of its own and borrows that of rhs: with x = [],
        // x(:, 1) = [1; 2; 3] sets r0 to 3 and gives 3x1.
        if (target.empty()) {
            if (args[0].all) r0 = rhs.rows;
            if (args[1].all) c0 = rhs.cols;
        }
        std::vector<size_t> ri = resolve(args[0], r0, true, name, "the rows");
        std::vector<size_t> ci = resolve(args[1], c0, true, name, "the columns");
        newRows = r0;
        newCols = c0;
        for (size_t i : ri) newRows = std::max(newRows, i + 1);
        for (size_t j : ci) newCols = std::max(newCols, j + 1);
        // Positions use the grown row count, so they are valid only after the resize below. When a
        // 2x2 target grows to 3 rows, element (0, 1) sits at 3 and no longer at 2.
        for (size_t j : ci)
            for (size_t i : ri) linear.push_back(i + j * newRows);
    }
    if (rhs.numel() != 1 && rhs.numel() != linear.size())
        fail("cannot assign " + std::to_string(rhs.numel()) + " values (" + shape(rhs) + ") to " + std::to_string(linear.size()) +
             " positions of '" + name + "'");
    // Multiplied as doubles, since two indices of up to 9e15 would overflow size_t and could slip
    // under the limit.
    if (static_cast<double>(newRows) * static_cast<double>(newCols) > kMaxElements)
        fail("'" + name + "' would grow to " + std::to_string(newRows) + "x" + std::to_string(newCols) + ", more than " +
             std::to_string(static_cast<long long>(kMaxElements)) + " elements");
    unifyKinds(target, rhs, name);
    target.resize(newRows, newCols);
    if (rhs.isComplex() && !target.isComplex()) target.makeComplex();
    // Runs in order, so a position listed twice keeps the later value. A single right-hand value
    // is repeated for all positions.
    for (size_t k = 0; k < linear.size(); ++k) copyElement(target, linear[k], rhs, rhs.numel() == 1 ? 0 : k);
    if (target.isComplex()) target.dropZeroImag();  // real values may have replaced the complex ones
}

}  // namespace orvana::script
