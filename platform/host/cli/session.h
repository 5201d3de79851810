// Statements read from a stream: the whole stream as one program, or line
// by line with a prompt for a person at a terminal.
#pragma once

#include <istream>
#include <ostream>

#include "interpreter.h"

namespace orvana::script {

// Returns the exit status: the one given to exit or quit; 1 when the
// stream, run as one program, ended in an error; 0 otherwise (a prompted
// session reports errors and goes on).
// With `prompt`, a line that leaves a block or bracket open waits for more.
int runSession(Interpreter& interp, std::istream& in, std::ostream& errors, std::ostream* prompt);

}  // namespace orvana::script
