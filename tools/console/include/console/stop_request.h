// How a long command learns, between two pieces of work, that its user asked
// it to stop: SIGINT (Ctrl-C) or SIGTERM.  The command then stops at that
// safe point, says what state it left and exits with stopExitStatus().
#pragma once

#include <csignal>
#include <ostream>
#include <string>

namespace console {

class StopRequest {
public:
    virtual ~StopRequest() = default;
    // 0 while the command should go on; otherwise the signal that asked it to stop.
    virtual int signal() const = 0;
    bool requested() const { return signal() != 0; }
};

// Never asks to stop.
class NeverStop final : public StopRequest {
public:
    int signal() const override { return 0; }
};

// While it lives, SIGINT and SIGTERM only note that they came; the command
// looks at signal() at its safe points.  A second one ends the program at
// once, as if there were no handler; a signal ignored when it began stays
// ignored.  One at a time in a process.
class SignalStop final : public StopRequest {
public:
    SignalStop();
    ~SignalStop() override;  // the signals act as they did before
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    int signal() const override;

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};

// 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
int stopExitStatus(int signal);
// "SIGINT", "SIGTERM", or "signal N".
std::string signalName(int signal);

// Says on `err` that `tool` stopped by the request's signal and what it
// left ("xbvtool: stopped by SIGINT: STATE"); returns the exit status.
int reportStop(std::ostream& err, const char* tool, const StopRequest& stop, const std::string& state);

}  // namespace console
