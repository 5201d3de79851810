// Calls from scripts into C libraries through the thunks of
// libdsplink_thunk64.so: loadlib, libdeclare, calllib, unloadlib, libthunks.
#pragma once

#include <map>
#include <string>

#include "interpreter.h"

namespace orvana::script {

// Adds the foreign-call built-ins to `table`.  The libraries they open
// belong to the table and are closed when it goes.
void registerForeignCalls(std::map<std::string, Builtin>& table);

}  // namespace orvana::script
