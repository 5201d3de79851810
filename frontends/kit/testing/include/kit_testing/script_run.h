// Runs statements through the orvana program, as a user at a shell does, so
// that tests see what the program's own commands (help MODULE) print.
#pragma once

#include <string>

namespace kit::testing {

struct ScriptRun {
    int status = -1;  // the exit status; -1 when the program did not run
    std::string out;  // standard output
    std::string err;  // standard error
};

// `orvana -e statements`, the build's module folder on its path.
ScriptRun runOrvana(const std::string& statements);

}  // namespace kit::testing
