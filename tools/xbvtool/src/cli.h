// The xbvtool command line: `dump FILE`, `build DESCRIPTION -o FILE`,
// `flashinfo FILE`, `flash IMAGE [SETTINGS]`, `--help`.
#pragma once

#include <ostream>

namespace xbvtool {

// Runs one command; returns the exit status (0 done, 1 failed, 2 usage; 3
// flashed but not verified, see flash_device.h).
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace xbvtool
