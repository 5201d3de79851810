// Helpers shared by the built-in function tables.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "format.h"
#include "interpreter.h"

namespace orvana::script::builtin {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Gives the built-in functions their common argument checks, element-wise loops and result
// builders. A built-in typically checks its argument count first, then passes each value through a
// check that reports the built-in's name on failure, and wraps its answer as a one-element result
// list. The loops and the text builder rely on matrix data lying column by column in one flat
// array. Nothing here keeps state between calls.
inline void arity(const std::string& name, const Args& args, size_t lo, size_t hi) {
    if (args.size() < lo || args.size() > hi) {
        std::string want = lo == hi ? std::to_string(lo) : hi == SIZE_MAX ? "at least " + std::to_string(lo)
                                                                            : std::to_string(lo) + " to " + std::to_string(hi);
        fail(name + " takes " + want + " argument" + (hi == 1 && lo == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
    }
}

inline const Value& numeric(const std::string& name, const Value& v) {
    if (v.isStruct()) fail(name + " needs numbers, not a " + v.describe());
    return requireReal(v, name);
}

inline Results one(Value v) { return {std::move(v)}; }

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
    // The non-scalar side sets the result's size. A scalar with an empty matrix therefore gives an
    // empty result, and f is not called.
    const Value& shape = a.numel() == 1 ? b : a;
    if (a.numel() != 1 && b.numel() != 1 && (a.rows != b.rows || a.cols != b.cols))
        fail(name + " needs arguments of the same size or a scalar (" + a.describe() + " and " + b.describe() + ")");
    Value r = Value::matrix(shape.rows, shape.cols);
    for (size_t i = 0; i < r.data.size(); ++i) r.data[i] = f(a.data[a.numel() == 1 ? 0 : i], b.data[b.numel() == 1 ? 0 : i]);
    return r;
}

inline size_t count(const std::string& name, const Value& v) {
    double d = toScalar(numeric(name, v), std::string("a size given to ") + name);
    // Writing the test as !(d >= 0) also rejects NaN, for which every comparison is false. The
    // upper limit is checked before the cast, so the conversion to size_t stays in range.
    if (!(d >= 0) || d != std::floor(d) || d > 1e8) fail(name + " needs sizes that are whole numbers from 0 to 1e8, not " + formatNumber(d));
    return static_cast<size_t>(d);
}

// Character matrix of the given rows, padded with blanks.
inline Value charMatrix(const std::vector<std::string>& rows) {
    size_t width = 0;
    for (const std::string& r : rows) width = std::max(width, r.size());
    Value v;
    v.kind = Kind::Char;
    v.rows = rows.size();
    v.cols = rows.empty() ? 0 : width;
    // When all rows are empty the result is 0 by 0, not n by 0.
    if (width == 0) v.rows = 0;
    v.data.assign(v.rows * v.cols, ' ');
    // Character j of row i goes to i + j * rows: "ab" and "c" become a 2 by 2 matrix stored as a,
    // c, b, blank.
    for (size_t i = 0; i < v.rows; ++i)
        for (size_t j = 0; j < rows[i].size(); ++j) v.data[i + j * v.rows] = static_cast<unsigned char>(rows[i][j]);
    return v;
}

}  // namespace orvana::script::builtin
