// Values of the script language: double matrices (real or complex),
// character arrays and structure arrays, all two-dimensional and stored
// column-major.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvana::script {

enum class Kind { Double, Char, Struct };

// Largest array a script may make (8e8 bytes of doubles).  The fuzz target
// builds with a smaller limit.
#ifndef ORVANA_MAX_ELEMENTS
#define ORVANA_MAX_ELEMENTS 1e8
#endif
constexpr double kMaxElements = ORVANA_MAX_ELEMENTS;

// One budget for every recursion of the parser and the evaluator, in
// levels: each bracket, operator or sign the parser descends into, each
// expression level the evaluator descends into, and kCallWeight per
// function call.  It keeps deep input an error instead of a stack overflow.
constexpr int kMaxNesting = 256;      // one statement's syntax tree
constexpr int kDepthBudget = 4096;    // a whole running script
constexpr int kCallWeight = 16;

struct Value {
    Kind kind = Kind::Double;
    bool logical = false;  // result of a comparison: may index by mask
    size_t rows = 0, cols = 0;
    std::vector<double> data;         // Double and Char (character codes)
    std::vector<double> imag;         // Double: imaginary parts, empty when real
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
    bool isComplex() const { return !imag.empty(); }
    void makeComplex() { imag.assign(data.size(), 0.0); }
    // Back to real when every imaginary part is zero.
    void dropZeroImag();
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

// The file of a trace place that stands for a module.
inline constexpr const char* kModulePlace = "<module>";

// The character of a code 0 to 255, as a character array holds it; any
// other value gives '?'.  (A double outside char's range must not be cast
// to char directly: that conversion is undefined.)
inline char charFromCode(double code) {
    return code >= 0 && code < 256 ? static_cast<char>(static_cast<unsigned char>(code)) : '?';
}

// The rows of a char matrix as texts (charFromCode per element).
inline std::vector<std::string> charRows(const Value& v) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < v.rows; ++i) {
        std::string row;
        for (size_t j = 0; j < v.cols; ++j) row.push_back(charFromCode(v.data[i + j * v.rows]));
        rows.push_back(row);
    }
    return rows;
}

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

// Thrown by exit and quit: ends the session with `status`.  It is not an
// error, so try/catch in a script does not stop it.
struct ScriptExit {
    int status = 0;
};

// Thrown when the user interrupts the script (Ctrl-C).  Like ScriptExit it
// is not an error: try/catch does not stop it.  `where` is the innermost
// statement that was running.
struct ScriptInterrupt {
    Location where;
};

[[noreturn]] void fail(const std::string& message);
[[noreturn]] void failId(const std::string& identifier, const std::string& message);

// Refuses an array of more than kMaxElements elements, naming `what`.
void checkSize(double rows, double cols, const std::string& what);
// Refuses complex values where `what` handles real numbers only.
const Value& requireReal(const Value& v, const std::string& what);
// Checks that numbers joining text are character codes 0 to 255.
void checkCharCodes(const Value& v, const std::string& what);
// "1 result", "3 results".
std::string plural(size_t n, const std::string& noun);

// Checked conversions used by operators and built-ins.
double toScalar(const Value& v, const std::string& what);
bool isTrue(const Value& v);  // every element non-zero and not empty
std::string toText(const Value& v, const std::string& what);

}  // namespace orvana::script
