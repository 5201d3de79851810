// Ctrl-C for the orvana program.  While a CtrlC lives (and SIGINT was not
// ignored when it began), SIGINT marks an interrupt that take() hands out
// once; the interpreter stops the running script at its next statement,
// loop turn or pause.  A second SIGINT within a second of the one before
// ends the program at once with status 130, for a script stuck in a module
// call.
#pragma once

#include <signal.h>

#include "session.h"

namespace orvana::cli {

class CtrlC {
public:
    // Installs the handler; only one CtrlC may live at a time.
    CtrlC();
    // Puts the handler that was there before back.
    ~CtrlC();
    CtrlC(const CtrlC&) = delete;
    CtrlC& operator=(const CtrlC&) = delete;

    // True once for each Ctrl-C since the last call.
    bool take();

private:
    struct sigaction previous_ {};
    bool watching_ = false;  // false when SIGINT was ignored from the start
};

// The lines a person types at the terminal on standard input; a Ctrl-C
// while waiting gives LineRead::Interrupted.  It waits for a line with the
// signal blocked until the wait begins, so a Ctrl-C is never missed.
script::LineSource terminalLines(CtrlC& ctrlC);

}  // namespace orvana::cli
