// The eepromtool command line:
//   eepromtool [--transport SETTINGS] size | dump FILE | write FILE | verify FILE
#pragma once

#include <ostream>

#include "console/stop_request.h"

namespace eepromtool {

// Runs one command; returns the exit status (0 done, 1 failed, 2 usage,
// console::stopExitStatus when stopped).  `terminal`: `out` is a terminal,
// so long transfers show a bar rather than a line per tenth.  SIGINT and
// SIGTERM stop a command between two transfers.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal);
// The same, asking `stop` between two transfers in place of the signals.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal,
        const console::StopRequest& stop);

}  // namespace eepromtool
