// Text from values: the display of a value, disp, num2str and the
// printf-style formatting shared by sprintf, fprintf and error().
#pragma once

#include <string>
#include <vector>

#include "value.h"

namespace orvana::script {

// "x = 5", or "x =" followed by indented rows; ends with a newline.
std::string displayNamed(const std::string& name, const Value& v);
// The value alone, as disp shows it; ends with a newline unless empty.
std::string displayBare(const Value& v);
// One number as the display shows it ("3", "0.5000", "1.0000e-06", "NaN").
std::string formatNumber(double x);
std::string num2str(const Value& v);
std::string num2str(const Value& v, int significant);

// Expands escapes (\n \t \\ \a \r \f \v \0 \xHH) of a format text.
std::string expandEscapes(const std::string& format);
// Formats like sprintf: the format repeats while arguments remain.  The
// format's escapes must already be expanded.
std::string formatValues(const std::string& format, const std::vector<Value>& args);

}  // namespace orvana::script
