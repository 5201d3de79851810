// The simulator's transport variables (names begin with SIM): what each
// means, its default, and how it acts on the virtual DUT.
#ifndef QUELLINK_SIM_VARIABLES_H
#define QUELLINK_SIM_VARIABLES_H

#include <span>
#include <string>
#include <string_view>

namespace vdut {
class Dut;
}

namespace quellink {

struct SimVariable {
    const char* name;
    const char* meaning;
    const char* defaultValue;
    // Applies a value to the DUT; false with `error` for a bad value.
    bool (*apply)(vdut::Dut& dut, const std::string& value, std::string& error);
};

std::span<const SimVariable> simVariables();
const SimVariable* findSimVariable(std::string_view upperName);

} // namespace quellink

#endif
