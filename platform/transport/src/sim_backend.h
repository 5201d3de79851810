// The SIM back end: the in-process virtual DUT.  Hardware transports (LPT,
// USB, ...) reach the same DUT when its test API declares such an adapter.
#ifndef QUELLINK_SIM_BACKEND_H
#define QUELLINK_SIM_BACKEND_H

#include "backend.h"
#include "settings.h"

#include <memory>

namespace vdut {
class Dut;
}

namespace quellink {

std::unique_ptr<Backend> makeSimBackend(vdut::Dut& dut);

// The back end for parsed settings, or nullptr with `error` when the
// transport cannot be reached.
std::unique_ptr<Backend> makeBackend(const Settings& settings, std::string& error);

} // namespace quellink

#endif
