// Values of the script language: real double matrices, character arrays and
// structure arrays, all two-dimensional and stored column-major.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvana::script {

enum class Kind { Double, Char, Struct };

// Largest array a script may make (8e8 bytes of doubles).
constexpr double kMaxElements = 1e8;

struct Value {
    Kind kind = Kind::Double;
    bool logical = false;  // result of a comparison: may index by mask
    size_t rows = 0, cols = 0;
    std::vector<double> data;         // Double and Char (character codes)
    std::vector<std::string> fields;  // Struct: field names in declaration order
    std::vector<Value> items;         // Struct: items[element * fields.size() + field]

    static Value scalar(double x);
    static Value boolean(bool b);
    static Value matrix(size_t r, size_t c);  // zero-filled doubles
    static Value text(const std::string& s);  // 1-by-n character row
    static Value emptyStruct(size_t r, size_t c, std::vector<std::string> names = {});

    size_t numel() const { return rows * cols; }
    bool empty() const { return numel() == 0; }
    bool isChar() const { return kind == Kind::Char; }
    bool isStruct() const { return kind == Kind::Struct; }
    bool isNumeric() const { return kind == Kind::Double && !logical; }
    bool isScalar() const { return numel() == 1; }
    bool isVector() const { return rows == 1 || cols == 1; }

    // The characters of a character array, in storage order.
    std::string str() const;
    // Name of the shape and class, e.g. "2x3 double".
    std::string describe() const;

    // Structure access.  fieldIndex returns -1 when absent.
    int fieldIndex(const std::string& name) const;
    size_t addField(const std::string& name);  // index of the (new) field
    Value& item(size_t element, size_t field) { return items[element * fields.size() + field]; }
    const Value& item(size_t element, size_t field) const { return items[element * fields.size() + field]; }
    Value element(size_t e) const;                   // one structure element as 1-by-1
    void setElement(size_t e, const Value& single);  // merges fields of a 1-by-1 structure
    void resize(size_t r, size_t c);                 // keeps elements at their (row, col)
};

// A place in a script: file, line and the function running there.
struct Location {
    std::string file;
    int line = 0;
    std::string function;  // empty at script level
};

// An error raised while running a script: from the interpreter, error() or a
// module.  `trace` lists where it happened, innermost first.
class ScriptError : public std::runtime_error {
public:
    ScriptError(std::string identifier, const std::string& message);
    std::string identifier;
    std::string message;
    std::vector<Location> trace;
    bool leftFunction = false;  // set when unwinding out of a user function
};

[[noreturn]] void fail(const std::string& message);
[[noreturn]] void failId(const std::string& identifier, const std::string& message);

// Checked conversions used by operators and built-ins.
double toScalar(const Value& v, const std::string& what);
bool isTrue(const Value& v);  // every element non-zero and not empty
std::string toText(const Value& v, const std::string& what);

}  // namespace orvana::script
