#include "value.h"

#include <cmath>
#include <cstdio>

namespace orvana::script {

Value Value::scalar(double x) {
    Value v;
    v.rows = v.cols = 1;
    v.data = {x};
    return v;
}

Value Value::boolean(bool b) {
    Value v = scalar(b ? 1.0 : 0.0);
    v.logical = true;
    return v;
}

Value Value::matrix(size_t r, size_t c) {
    checkSize(static_cast<double>(r), static_cast<double>(c), "an array");
    Value v;
    v.rows = r;
    v.cols = c;
    v.data.assign(r * c, 0.0);
    return v;
}

Value Value::text(const std::string& s) {
    Value v;
    v.kind = Kind::Char;
    v.rows = s.empty() ? 0 : 1;
    v.cols = s.size();
    // Going through unsigned char makes byte 0xE9 code 233, not a negative number.
    for (unsigned char ch : s) v.data.push_back(ch);
    return v;
}

Value Value::emptyStruct(size_t r, size_t c, std::vector<std::string> names) {
    checkSize(static_cast<double>(r), static_cast<double>(c), "a structure array");
    Value v;
    v.kind = Kind::Struct;
    v.rows = r;
    v.cols = c;
    v.fields = std::move(names);
    // One slot per element and field: 2 by 3 with 4 names makes 24 items, each a 0-by-0 double.
    v.items.assign(r * c * v.fields.size(), Value{});
    return v;
}

std::string Value::str() const {
    std::string s;
    s.reserve(data.size());
    for (double d : data) s.push_back(charFromCode(d));
    return s;
}

void Value::dropZeroImag() {
    // A NaN part also differs from 0 and keeps the value complex.
    for (double d : imag)
        if (d != 0) return;
    imag.clear();
}

std::string Value::describe() const {
    std::string cls = kind == Kind::Char ? "char" : kind == Kind::Struct ? "struct" : logical ? "logical" : isComplex() ? "complex double" : "double";
    return std::to_string(rows) + "x" + std::to_string(cols) + " " + cls;
}

int Value::fieldIndex(const std::string& name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == name) return static_cast<int>(i);
    return -1;
}

// A known name just returns its index. A new one widens the stride from nf to nf + 1, so items
// must move: with nf = 2, field 0 of element 1 goes from index 2 to index 3.
size_t Value::addField(const std::string& name) {
    int found = fieldIndex(name);
    if (found >= 0) return static_cast<size_t>(found);
    size_t nf = fields.size();
    std::vector<Value> grown;
    grown.reserve(numel() * (nf + 1));
    for (size_t e = 0; e < numel(); ++e) {
        for (size_t f = 0; f < nf; ++f) grown.push_back(std::move(items[e * nf + f]));
        grown.emplace_back();
    }
    fields.push_back(name);
    items = std::move(grown);
    return nf;
}

Value Value::element(size_t e) const {
    Value one = emptyStruct(1, 1, fields);
    for (size_t f = 0; f < fields.size(); ++f) one.items[f] = item(e, f);
    return one;
}

// Fields that only the target has keep their values. Those that only single has are added to every
// element, which moves items, so item() is called after addField.
void Value::setElement(size_t e, const Value& single) {
    for (size_t f = 0; f < single.fields.size(); ++f) {
        size_t at = addField(single.fields[f]);
        item(e, at) = single.items[f];
    }
}

void Value::resize(size_t r, size_t c) {
    if (r == rows && c == cols) return;
    size_t width = kind == Kind::Struct ? fields.size() : 1;
    if (r == rows || numel() == 0 || (cols == 1 && c == 1)) {
        // Column-major storage keeps its layout: grow or shrink at the end,
        // which makes x(end + 1) = v cheap.
        if (kind == Kind::Struct) items.resize(r * c * width);
        else data.resize(r * c, 0.0);
        if (isComplex()) imag.resize(r * c, 0.0);
        rows = r;
        cols = c;
        return;
    }
    // The row count changes, so flat indices move: going from 2 to 3 rows, element (0, 1) moves
    // from index 2 to index 3. Only the overlap of the old and new shapes is copied; the rest
    // stays zero or empty.
    std::vector<double> nd, nim;
    std::vector<Value> ni;
    if (kind == Kind::Struct) ni.assign(r * c * width, Value{});
    else nd.assign(r * c, 0.0);
    if (isComplex()) nim.assign(r * c, 0.0);
    for (size_t j = 0; j < std::min(c, cols); ++j)
        for (size_t i = 0; i < std::min(r, rows); ++i) {
            size_t from = i + j * rows, to = i + j * r;
            if (kind == Kind::Struct)
                for (size_t f = 0; f < width; ++f) ni[to * width + f] = std::move(items[from * width + f]);
            else
                nd[to] = data[from];
            if (!nim.empty()) nim[to] = imag[from];
        }
    data = std::move(nd);
    if (isComplex()) imag = std::move(nim);
    items = std::move(ni);
    rows = r;
    cols = c;
}

ScriptError::ScriptError(std::string id, const std::string& text)
    : std::runtime_error(text), identifier(std::move(id)), message(text) {}

void fail(const std::string& message) { throw ScriptError("", message); }
void failId(const std::string& identifier, const std::string& message) { throw ScriptError(identifier, message); }

void checkSize(double rows, double cols, const std::string& what) {
    // The product is taken in doubles, where a size_t product could wrap. With a limit of 1e8,
    // 10000 by 10000 passes and 10001 by 10000 fails.
    if (rows * cols <= kMaxElements) return;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s of %.0f by %.0f elements is larger than the limit of %.0f elements", what.c_str(), rows,
                  cols, kMaxElements);
    fail(buf);
}

const Value& requireReal(const Value& v, const std::string& what) {
    if (v.isComplex()) fail(what + " does not take complex values; use real(), imag() or abs() first");
    return v;
}

void checkCharCodes(const Value& v, const std::string& what) {
    if (v.isStruct()) return;
    requireReal(v, what);
    // The negated range test also catches NaN, for which both comparisons are false.
    for (double d : v.data)
        if (!(d >= 0 && d <= 255) || d != std::floor(d)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", d);
            fail(what + ": text holds character codes, whole numbers from 0 to 255, not " + buf);
        }
}

std::string plural(size_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

double toScalar(const Value& v, const std::string& what) {
    if (v.isStruct() || v.numel() != 1) fail(what + " must be a scalar, not " + v.describe());
    requireReal(v, what);
    return v.data[0];
}

bool isTrue(const Value& v) {
    if (v.isStruct()) fail("a structure cannot be used as a condition");
    if (v.isComplex()) fail("a complex value cannot be used as a condition");
    if (v.empty()) return false;
    // Elements are tested in storage order, so [0 NaN] is false while [1 NaN] raises an error.
    for (double d : v.data) {
        if (std::isnan(d)) fail("NaN cannot be used as a condition");
        if (d == 0.0) return false;
    }
    return true;
}

std::string toText(const Value& v, const std::string& what) {
    // Zero rows pass, so the 0-by-0 empty text made by Value::text is accepted.
    if (!v.isChar() || v.rows > 1) fail(what + " must be a character row, not " + v.describe());
    return v.str();
}

}  // namespace orvana::script
