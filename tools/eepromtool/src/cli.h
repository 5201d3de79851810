// The eepromtool command line:
//   eepromtool [--transport SETTINGS] size | dump FILE | write FILE | verify FILE
#pragma once

#include <ostream>

namespace eepromtool {

// Runs one command; returns the exit status (0 done, 1 failed, 2 usage).
// `terminal`: `out` is a terminal, so long transfers show a progress bar.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace eepromtool
