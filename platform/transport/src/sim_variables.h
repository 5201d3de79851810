// The simulator's transport variables (names begin with SIM): what each
// means, its default, whether it outlives the connection, and how it acts on
// the virtual DUT.
#ifndef QUELLINK_SIM_VARIABLES_H
#define QUELLINK_SIM_VARIABLES_H

#include "transport_kinds.h"

#include <span>
#include <string>
#include <string_view>

namespace vdut {
class Dut;
}

namespace quellink {

struct SimVariable {
    TransportVariable variable;
    // Applies a value to the DUT (only checks it when `dut` is nullptr); false
    // with `error` (what is accepted) for a bad value.
    bool (*apply)(vdut::Dut* dut, const std::string& value, std::string& error);
    // Applied before the others whatever the settings' order: the size of a
    // store, which its file is checked against when attached.
    bool appliedFirst = false;
};

const SimVariable* findSimVariable(std::string_view upperName);

} // namespace quellink

#endif
