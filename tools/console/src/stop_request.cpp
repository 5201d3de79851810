#include "console/stop_request.h"

namespace console {

namespace {

// A signal handler can reach nothing but a flag of static storage: this is
// the one the process's SignalStop reads.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int number) {
    stopSignal = number;
}

struct sigaction noteOnce() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls let the piece of work under way finish; the
    // handler then falls back to the default, so a second signal ends the
    // program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    return action;
}

// A signal ignored from the start (a program run in the background of a
// script) stays ignored, as shells expect.
void watch(int number, struct sigaction& previous) {
    sigaction(number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) return;
    const struct sigaction action = noteOnce();
    sigaction(number, &action, nullptr);
}

}  // namespace

SignalStop::SignalStop() {
    stopSignal = 0;
    watch(SIGINT, previousInterrupt_);
    watch(SIGTERM, previousTerminate_);
}

SignalStop::~SignalStop() {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
    stopSignal = 0;
}

int SignalStop::signal() const {
    return stopSignal;
}

int stopExitStatus(int signal) {
    return 128 + signal;
}

std::string signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "signal " + std::to_string(signal);
    }
}

int reportStop(std::ostream& err, const char* tool, const StopRequest& stop, const std::string& state) {
    err << tool << ": stopped by " << signalName(stop.signal()) << ": " << state << '\n';
    return stopExitStatus(stop.signal());
}

}  // namespace console
