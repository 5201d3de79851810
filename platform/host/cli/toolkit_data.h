// The toolkit's data folder (sample firmware, installed examples), found from
// where the running orvana program lies, so that scripts reach it from any
// working folder.
#pragma once

#include <map>
#include <string>

#include "interpreter.h"

namespace orvana::script {

// PREFIX/share/benchkit beside an installed PREFIX/bin/orvana, or the build
// folder above BUILD/bin/orvana (it holds firmware/); "" when neither holds
// a firmware/ folder.
std::string toolkitDataFolder();

// toolkitdata(): the data folder as text; an error when there is none.
void registerToolkitBuiltins(std::map<std::string, Builtin>& table);

}  // namespace orvana::script
