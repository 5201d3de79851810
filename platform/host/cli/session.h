// Statements read from a stream: the whole stream as one program, or line
// by line with a prompt for a person at a terminal.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "interpreter.h"

namespace orvana::script {

// Exit status of a script ended by Ctrl-C (128 + SIGINT, as shells report it).
inline constexpr int kInterruptedStatus = 130;

// "Interrupted (Ctrl-C) at FILE:LINE" and where it was, for standard error.
std::string describeInterrupt(const ScriptInterrupt& stop);

// Runs `work` (statements of a program) and returns the exit status it ends
// with: work's own when it returns, the one given to exit or quit,
// kInterruptedStatus after Ctrl-C, 1 after an error.  An interruption or
// an error is described on `errors` once the script's output is flushed.
int runReported(Interpreter& interp, const std::function<int()>& work, std::ostream& errors);

// One line of a prompted session.  The program reads the terminal so that
// Ctrl-C ends the wait (Interrupted); tests give lines of their own.
enum class LineRead { Line, End, Interrupted };
using LineSource = std::function<LineRead(std::string& line)>;

// The lines of a stream; never Interrupted.
LineSource linesOf(std::istream& in);

// Returns the exit status: the one given to exit or quit; 1 when the
// stream, run as one program, ended in an error or held more than
// kMaxScriptFileSize bytes; kInterruptedStatus when Ctrl-C ended it; 0
// otherwise (a prompted session reports errors and goes on).
// With `prompt`, a line that leaves a block or bracket open waits for more.
int runSession(Interpreter& interp, std::istream& in, std::ostream& errors, std::ostream* prompt);

// A prompted session on `lines`: a Ctrl-C while a statement runs stops it
// and the prompt comes back with the workspace kept; one while waiting for
// input drops the line being typed.
int runPromptedSession(Interpreter& interp, const LineSource& lines, std::ostream& errors, std::ostream& prompt);

}  // namespace orvana::script
