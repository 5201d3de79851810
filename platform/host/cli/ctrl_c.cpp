#include "ctrl_c.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <stdexcept>

namespace orvana::cli {

namespace {

// A signal handler has no context to reach, so its state is the process's:
// lock-free atomics, which a handler may touch.
std::atomic<bool> pendingInterrupt{false};
std::atomic<long long> lastInterruptNs{-1};
std::atomic<bool> installed{false};

constexpr long long kSecondNs = 1000000000;
constexpr char kEndingNow[] = "\norvana: Ctrl-C twice within a second; ending now\n";

long long monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kSecondNs + now.tv_nsec;
}

// Only async-signal-safe calls here: clock_gettime, write, _exit.
void onInterrupt(int) {
    const long long now = monotonicNs();
    const long long before = lastInterruptNs.exchange(now);
    if (before >= 0 && now - before < kSecondNs) {
        ssize_t ignored = ::write(STDERR_FILENO, kEndingNow, sizeof kEndingNow - 1);
        (void)ignored;
        ::_exit(script::kInterruptedStatus);
    }
    pendingInterrupt.store(true);
}

// Restarting interrupted system calls keeps a module's reads and writes
// whole; the interpreter sees the interrupt at its next statement.
void installHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

CtrlC::CtrlC() {
    if (installed.exchange(true)) throw std::logic_error("only one CtrlC may watch SIGINT at a time");
    pendingInterrupt = false;
    lastInterruptNs = -1;
    // A program started with SIGINT ignored (in the background of a
    // script) keeps ignoring it, as shells expect.
    ::sigaction(SIGINT, nullptr, &previous_);
    watching_ = previous_.sa_handler != SIG_IGN;
    if (watching_) installHandler();
}

CtrlC::~CtrlC() {
    if (watching_) ::sigaction(SIGINT, &previous_, nullptr);
    installed = false;
}

bool CtrlC::take() {
    return pendingInterrupt.exchange(false);
}

namespace {

// Waits until standard input has a line (or its end) to read: false when a
// Ctrl-C came first.  SIGINT stays blocked except inside ppoll, so one that
// arrives after the check and before the wait still ends the wait.
bool awaitInput(CtrlC& ctrlC) {
    sigset_t interrupt, before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &interrupt, &before);
    bool ready = false;
    while (!ctrlC.take()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::ppoll(&input, 1, nullptr, &before) >= 0 || errno != EINTR) {
            ready = true;
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ready;
}

}  // namespace

script::LineSource terminalLines(CtrlC& ctrlC) {
    return [&ctrlC](std::string& line) {
        // A terminal hands out one line per read, so once it is readable the
        // line is all there and reading it does not wait.
        if (!awaitInput(ctrlC)) return script::LineRead::Interrupted;
        return std::getline(std::cin, line) ? script::LineRead::Line : script::LineRead::End;
    };
}

}  // namespace orvana::cli
