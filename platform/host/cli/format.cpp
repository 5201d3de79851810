/*
 * Turns values into text in two ways. The display functions choose one style for a whole array
 * from its magnitudes, render the cells with it and pad them to a common width, while a structure
 * shows its fields as one-line summaries. The printf side flattens the arguments into a list of
 * atoms and walks the format text, giving one atom to a conversion at a time and starting the
 * format again while atoms remain. Number conversions on both sides go through printf1.
 * formatValues copies backslashes through unchanged, so expandEscapes has to run on the format
 * before it.
 */
#include "format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

namespace orvana::script {

namespace {

// snprintf into a string of whatever length the conversion needs.
template <class T>
std::string printf1(const char* spec, T x) {
    // The buffer serves texts of up to 127 characters; a longer one, such as %f of 1e200, is
    // measured by this first call and printed again into a string of the right size.
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, spec, x);
    if (n < 0) fail(std::string("cannot format with \"") + spec + "\"");
    if (static_cast<size_t>(n) < sizeof buf) return buf;
    // The extra character takes the terminating NUL that snprintf writes; the resize drops it
    // again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec, x);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Below 1e15 a whole number is shown with all its digits. 1e15 itself does not count as an integer
// here, so styleOf gives it the exponent style and it displays as 1.0000e+15.
bool isInteger(double x) { return std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15; }

std::string nonFinite(double x) { return std::isnan(x) ? "NaN" : x > 0 ? "Inf" : "-Inf"; }

std::string integerText(double x) {
    if (x == 0) return "0";  // also -0
    return printf1("%.0f", x);
}

// The common element format of a numeric matrix.
enum class Style { Integer, Fixed, Exponent };

Style styleOf(const std::vector<double>& data) {
    bool allInt = true;
    // minAbs is the smallest non-zero magnitude. Zeros stay out of it, or a single 0 among
    // fractions would force the exponent style.
    double maxAbs = 0, minAbs = HUGE_VAL;
    for (double d : data) {
        // NaN and Inf have no say in the style; data that holds nothing else, or nothing at all,
        // ends up as Integer.
        if (!std::isfinite(d)) continue;
        if (!isInteger(d)) allInt = false;
        double a = std::fabs(d);
        maxAbs = std::max(maxAbs, a);
        if (a > 0) minAbs = std::min(minAbs, a);
    }
    if (allInt) return Style::Integer;
    // Four decimals would turn 0.00001 into 0.0000, so one such element moves the whole array to
    // exponents. {0.5, 20} stays Fixed; {0.5, 100000} becomes Exponent.
    if (maxAbs >= 1e5 || minAbs < 1e-4) return Style::Exponent;
    return Style::Fixed;
}

std::string element(double x, Style s) {
    if (!std::isfinite(x)) return nonFinite(x);
    if (x == 0) return "0";  // an exact zero stays plain among fractions
    switch (s) {
    case Style::Integer: return integerText(x);
    case Style::Fixed: return printf1("%.4f", x);
    default: return printf1("%.4e", x);
    }
}

// "1.5000 - 2.0000i": both parts in the matrix's common style.
std::string complexElement(double re, double im, Style s) {
    // Zeros keep the style here, so that the parts line up: 2.0000 + 0.0000i.
    auto part = [s](double x) { return x == 0 && s != Style::Integer ? element(1, s).replace(0, 1, "0") : element(x, s); };
    // The sign is written separately by the join below, so the imaginary part is formatted from
    // its magnitude.
    std::string imText = std::isnan(im) ? "NaN" : part(std::fabs(im));
    // signbit also sees the sign of -0, which a comparison with 0 would miss; a NaN gets a plain
    // plus whatever its sign bit.
    return part(re) + (std::signbit(im) && !std::isnan(im) ? " - " : " + ") + imText + "i";
}

Style styleOfParts(const Value& v) {
    if (!v.isComplex()) return styleOf(v.data);
    // Real and imaginary parts are judged together so that both get the same form: 1 with 0.5i
    // reads 1.0000 + 0.5000i, not 1 + 0.5000i.
    std::vector<double> both = v.data;
    both.insert(both.end(), v.imag.begin(), v.imag.end());
    return styleOf(both);
}

std::string cellText(const Value& v, size_t i, Style s) {
    return v.isComplex() ? complexElement(v.data[i], v.imag[i], s) : element(v.data[i], s);
}

std::vector<std::string> matrixLines(const Value& v) {
    Style s = styleOfParts(v);
    // The cells are rendered first because the padding needs the widest of them before the first
    // line can be built.
    std::vector<std::string> cells(v.data.size());
    size_t width = 0;
    for (size_t i = 0; i < v.data.size(); ++i) {
        cells[i] = cellText(v, i, s);
        width = std::max(width, cells[i].size());
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < v.rows; ++i) {
        std::string line;
        for (size_t j = 0; j < v.cols; ++j) {
            // Elements are stored column by column, so row i of column j sits at i + j * rows. In
            // a 2x3 matrix, row 1 of column 2 is element 5.
            const std::string& c = cells[i + j * v.rows];
            line += "   " + std::string(width - c.size(), ' ') + c;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q.push_back(c);
        // A quote inside the text is doubled, as in a script literal: it's becomes 'it''s'.
        if (c == '\'') q.push_back('\'');
    }
    return q + "'";
}

// A value as one short line inside a structure's display.
std::string summary(const Value& v) {
    if (v.isStruct()) return "[" + std::to_string(v.rows) + "x" + std::to_string(v.cols) + " struct]";
    if (v.isChar() && v.rows <= 1) return quoted(v.str());
    if (v.empty()) return v.isChar() ? "''" : "[]";
    if (v.numel() == 1) return cellText(v, 0, styleOfParts(v));
    if (v.rows == 1 && v.cols <= 10 && !v.isChar()) {
        Style s = styleOfParts(v);
        std::string out = "[";
        // Complex cells contain spaces of their own, so commas separate them; real cells need just
        // a space.
        for (size_t j = 0; j < v.cols; ++j) out += (j ? v.isComplex() ? ", " : " " : "") + cellText(v, j, s);
        return out + "]";
    }
    return "[" + v.describe() + "]";
}

std::string structFields(const Value& v) {
    std::string out;
    size_t width = 0;
    // Names are padded on the left to the longest one, which puts the colons in one column. The
    // values come from element 0, so callers pass a structure with exactly one element.
    for (const std::string& f : v.fields) width = std::max(width, f.size());
    for (size_t f = 0; f < v.fields.size(); ++f)
        out += "    " + std::string(width - v.fields[f].size(), ' ') + v.fields[f] + ": " + summary(v.item(0, f)) + "\n";
    return out;
}

std::string fieldList(const Value& v) {
    std::string out;
    for (const std::string& f : v.fields) out += "    " + f + "\n";
    return out;
}

}  // namespace

std::string formatNumber(double x) {
    if (!std::isfinite(x)) return nonFinite(x);
    return element(x, styleOf({x}));
}

std::string displayNamed(const std::string& name, const Value& v) {
    const std::string dims = std::to_string(v.rows) + "x" + std::to_string(v.cols);
    // Structures and text are handled before the empty test: an empty structure array still lists
    // its fields and an empty text shows as '', while an empty numeric array shows its size, as in
    // x = [](0x3).
    if (v.isStruct()) {
        if (v.numel() == 1) return name + " = struct with fields:\n" + structFields(v);
        return name + " = " + dims + " struct array with fields:\n" + fieldList(v);
    }
    if (v.isChar()) {
        if (v.rows <= 1) return name + " = " + quoted(v.str()) + "\n";
        std::string out = name + " =\n";
        for (const std::string& r : charRows(v)) out += "  " + quoted(r) + "\n";
        return out;
    }
    if (v.empty()) return name + " = [](" + dims + ")\n";
    if (v.numel() == 1) return name + " = " + cellText(v, 0, styleOfParts(v)) + "\n";
    std::string out = name + " =\n";
    for (const std::string& line : matrixLines(v)) out += line + "\n";
    return out;
}

std::string displayBare(const Value& v) {
    if (v.isStruct()) {
        if (v.numel() == 1) return structFields(v);
        return "  " + std::to_string(v.rows) + "x" + std::to_string(v.cols) + " struct array with fields:\n" + fieldList(v);
    }
    // Unlike in displayNamed, this test comes before the one for text, so an empty text prints
    // nothing, not even a newline.
    if (v.empty()) return "";
    std::string out;
    if (v.isChar()) {
        for (const std::string& r : charRows(v)) out += r + "\n";
        return out;
    }
    if (v.numel() == 1) return cellText(v, 0, styleOfParts(v)) + "\n";
    for (const std::string& line : matrixLines(v)) out += line + "\n";
    return out;
}

std::string num2str(const Value& v, int significant) {
    if (v.isChar()) return v.str();
    if (v.isStruct()) fail("num2str needs a number, not " + v.describe());
    requireReal(v, "num2str");
    std::string out;
    for (size_t i = 0; i < v.rows; ++i) {
        if (i) out += "\n";  // several rows: caller splits them
        for (size_t j = 0; j < v.cols; ++j) {
            double x = v.data[i + j * v.rows];
            std::string cell;
            // NaN and Inf leave here, and a zero without a requested precision takes the integer
            // branch, so the logarithm below does not see any of them.
            if (!std::isfinite(x)) cell = nonFinite(x);
            else if (significant <= 0 && isInteger(x)) cell = integerText(x);
            else {
                // Without a requested precision this keeps about four decimals: 123.456 has
                // ceil(log10) = 3 and gets 7 significant digits, 3.14159265 gets 1 + 4 = 5 and
                // prints 3.1416. Values below 1 also get 5.
                int digits = significant > 0 ? significant
                                             : std::max(static_cast<int>(std::ceil(std::log10(std::fabs(x)))), 1) + 4;
                char spec[16];
                // Builds a format such as %.7g. Beyond 17 significant digits a double has nothing
                // more to tell, so the count stops there.
                std::snprintf(spec, sizeof spec, "%%.%dg", std::min(digits, 17));
                cell = printf1(spec, x);
            }
            out += (j ? "  " : "") + cell;
        }
    }
    return out;
}

std::string num2str(const Value& v) { return num2str(v, 0); }

std::string expandEscapes(const std::string& f) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is copied as it is.
        if (f[i] != '\\' || i + 1 >= f.size()) {
            out.push_back(f[i]);
            continue;
        }
        char c = f[++i];
        switch (c) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'a': out.push_back('\a'); break;
        case 'f': out.push_back('\f'); break;
        case 'v': out.push_back('\v'); break;
        case 'b': out.push_back('\b'); break;
        case '\\': out.push_back('\\'); break;
        case '0': out.push_back('\0'); break;
        case 'x': {
            // At most two hex digits are taken: \x41 gives 4 * 16 + 1 = 65, the letter A, and in
            // \x414 the last 4 stays ordinary text.
            size_t j = i + 1;
            int code = 0, n = 0;
            while (j < f.size() && n < 2 && std::isxdigit(static_cast<unsigned char>(f[j]))) {
                code = code * 16 + (std::isdigit(static_cast<unsigned char>(f[j])) ? f[j] - '0' : (std::tolower(f[j]) - 'a' + 10));
                ++j;
                ++n;
            }
            if (n == 0) {
                out += "\\x";
            } else {
                out.push_back(static_cast<char>(code));
                // The loop header adds one more, so i stops at the last digit used.
                i = j - 1;
            }
            break;
        }
        default:
            // An unknown escape keeps its backslash, so \q stays two characters.
            out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

namespace {

using Atom = std::variant<double, std::string>;

// One parsed conversion. Width and precision are kept as digit text, empty when absent;
// formatValues admits at most three digits, which keeps the stoi calls within range.
struct Conversion {
    std::string flags, width, precision;
    char type = 0;
};

// Puts the conversion back together for snprintf with a length modifier and type that match the
// argument really passed, which may differ from the letter in the script's format.
std::string specText(const Conversion& c, const char* length, char type) {
    std::string s = "%" + c.flags + c.width;
    if (!c.precision.empty()) s += "." + c.precision;
    return s + length + type;
}

std::string formatText(const Conversion& c, const std::string& text) {
    std::string s = text;
    // For text the precision is a maximum length, applied before padding: %-6.2s of abcd gives ab
    // and four spaces.
    if (!c.precision.empty()) s = s.substr(0, static_cast<size_t>(std::stoi(c.precision)));
    size_t width = c.width.empty() ? 0 : static_cast<size_t>(std::stoi(c.width));
    if (s.size() < width) {
        bool left = c.flags.find('-') != std::string::npos;
        s = left ? s + std::string(width - s.size(), ' ') : std::string(width - s.size(), ' ') + s;
    }
    return s;
}

// Whole numbers that %d, %u and %x print exactly: up to 2^53.
bool isPrintableInteger(double x) { return std::isfinite(x) && x == std::floor(x) && std::fabs(x) <= 9007199254740992.0; }

std::string formatNumberAs(const Conversion& c, double x) {
    switch (c.type) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
        if (c.type == 'c') {
            // A whole code from 0 to 255 prints as its character; another number leaves the switch
            // and is printed with %g at the end.
            if (isInteger(x) && x >= 0 && x < 256) return formatText(c, std::string(1, charFromCode(x)));
            break;
        }
        if (!std::isfinite(x)) {
            Conversion t = c;
            // formatText would read the precision as a length and cut the word: %.2d of Inf would
            // print In.
            t.precision.clear();
            return formatText(t, nonFinite(x));
        }
        // %d of 2.5 and %x of -1 come here and print as 2.500000e+00 and -1.000000e+00, since the
        // cast below would lose the fraction or show the bit pattern of the negative number.
        if (!isPrintableInteger(x) || ((c.type == 'x' || c.type == 'X' || c.type == 'o' || c.type == 'u') && x < 0)) {
            // Not representable as that integer: show the exact value instead.
            return printf1(specText(c, "", 'e').c_str(), x);
        }
        {
            // The value is passed as a signed long long, so i and u become d. For u this changes
            // nothing in the text, because negative numbers were sent to the exponent form above.
            char type = c.type == 'i' || c.type == 'u' ? 'd' : c.type;
            long long v = static_cast<long long>(x);
            return printf1(specText(c, "ll", type).c_str(), v);
        }
    case 's':
        // A number under %s reads as num2str writes it, and a precision then cuts that text.
        return formatText(c, num2str(Value::scalar(x)));
    default:
        break;
    }
    if (!std::isfinite(x)) {
        Conversion t = c;
        t.precision.clear();
        return formatText(t, nonFinite(x));
    }
    // The c type arrives here when the number is no character code; snprintf would expect an int
    // for it, so %g takes its place.
    char type = c.type == 'c' ? 'g' : c.type;
    return printf1(specText(c, "", type).c_str(), x);
}

}  // namespace

std::string formatValues(const std::string& format, const std::vector<Value>& args) {
    // A text counts as one atom, whatever its length, while a numeric array gives one atom per
    // element in storage order, column by column. An empty numeric array adds none.
    std::vector<Atom> atoms;
    for (const Value& v : args) {
        if (v.isStruct()) fail("cannot format a structure (" + v.describe() + ")");
        if (v.isComplex()) fail("cannot format a complex value (" + v.describe() + "); format real() and imag() instead");
        if (v.isChar()) atoms.emplace_back(v.str());
        else
            for (double d : v.data) atoms.emplace_back(d);
    }
    std::string out;
    size_t next = 0;
    bool hasConversion = false;
    do {
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') {
                out.push_back(format[i]);
                continue;
            }
            if (i + 1 < format.size() && format[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            Conversion c;
            size_t j = i + 1;
            while (j < format.size() && std::string("-+ 0#").find(format[j]) != std::string::npos) c.flags.push_back(format[j++]);
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) c.width.push_back(format[j++]);
            if (j < format.size() && format[j] == '.') {
                ++j;
                while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) c.precision.push_back(format[j++]);
                // As in C, a dot without digits means precision 0. An empty string would mean that
                // no precision was given.
                if (c.precision.empty()) c.precision = "0";
            }
            while (j < format.size() && (format[j] == 'l' || format[j] == 'h')) ++j;  // C length modifiers mean nothing here
            if (j >= format.size() || std::string("diuoxXfFeEgGcs").find(format[j]) == std::string::npos)
                fail("invalid conversion \"" + format.substr(i, j + 1 - i) + "\" in format text");
            if (c.width.size() > 3 || c.precision.size() > 3) fail("field width or precision too large in \"" + format.substr(i, j + 1 - i) + "\"");
            c.type = format[j];
            i = j;
            hasConversion = true;
            // With "%d, %d\n" and the values 1 2 3 the second round prints "3, " and stops at the
            // conversion that finds no value.
            if (next >= atoms.size()) {
                if (atoms.empty()) continue;  // no arguments at all: conversions print nothing
                return out;                   // arguments ran out part way through the format
            }
            const Atom& a = atoms[next++];
            if (const std::string* s = std::get_if<std::string>(&a)) {
                out += formatText(c, *s);
            } else {
                out += formatNumberAs(c, std::get<double>(a));
            }
        }
    } while (hasConversion && next < atoms.size());
    return out;
}

}  // namespace orvana::script
