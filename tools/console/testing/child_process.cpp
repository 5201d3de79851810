/*
 * Spawns a program with its three standard streams on pipes and gathers what it writes. One poll
 * serves both outputs together, so a child that fills one pipe is not stuck while the test waits
 * for the other. A closed descriptor or a collected child is marked -1, and later calls go by that
 * mark. Finishing ends the input first, drains the outputs and only then collects the exit status.
 */
#include "console_testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <sstream>

extern char** environ;

namespace console_testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as a wait without end.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The -1 left behind makes a second call harmless.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& workingFolder) {
    // A cross build runs the program through the emulator command in BENCHKIT_EMULATOR.
    const char* emulator = std::getenv("BENCHKIT_EMULATOR");
    std::istringstream emulatorWords(emulator ? emulator : "");
    // The emulator's words go in front, so args[0] becomes the emulator and the program's path its
    // argument; with the variable unset nothing is inserted.
    argv.insert(argv.begin(), std::istream_iterator<std::string>(emulatorWords), std::istream_iterator<std::string>());
    int in[2], out[2], err[2];
    // Close-on-exec keeps the test's pipe ends out of the child, which would otherwise hold its
    // own input open and never see it end. The copies dup2 makes on 0, 1 and 2 lose the flag and
    // survive.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // The child starts with the signals at their defaults, whatever the test did.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    // The argument array must end with a null pointer.
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
}

// After finish() the pid is -1, so a child already collected is not signalled; otherwise waitpid
// follows the kill so that no zombie stays.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeFd(input_);
    closeFd(output_);
    closeFd(error_);
}

bool ChildProcess::readSome(int timeoutMs) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return false;
    bool got = false;
    const std::pair<int*, std::string*> streams[] = {{&output_, &out_}, {&error_, &err_}};
    for (int i = 0; i < 2; ++i) {
        // A hang-up without data also sets revents; the read then returns 0 and the stream is
        // closed below.
        if (fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(*streams[i].first, buffer, sizeof buffer);
        if (n > 0) {
            streams[i].second->append(buffer, static_cast<size_t>(n));
            got = true;
        } else {
            closeFd(*streams[i].first);  // poll passes over a negative descriptor
        }
    }
    // One stream ending without data still counts as progress while the other is open, so callers
    // go on reading.
    return got || output_ >= 0 || error_ >= 0;
}

bool ChildProcess::waitForOutput(const std::string& text, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Searches all output since the start, so text that came before the call is found without
    // waiting.
    while (out_.find(text) == std::string::npos) {
        if (output_ < 0 || msLeft(deadline) == 0 || !readSome(msLeft(deadline))) return false;
    }
    return true;
}

void ChildProcess::send(const std::string& text) {
    if (input_ >= 0) (void)!::write(input_, text.data(), text.size());
}

void ChildProcess::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

void ChildProcess::closeInput() {
    closeFd(input_);
}

int ChildProcess::finish(int timeoutMs) {
    if (pid_ <= 0) return -1;
    closeInput();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Closing the input above lets a child that reads to the end of its input finish and close its
    // outputs.
    while ((output_ >= 0 || error_ >= 0) && msLeft(deadline) > 0 && readSome(msLeft(deadline))) {}
    // The outputs closed: the child is ending.  A pidfd bounds the wait for it.
    bool killed = output_ >= 0 || error_ >= 0;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (!killed && pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        // A pidfd becomes readable when its process ends, so a poll that does not report it means
        // the time ran out.
        killed = ::poll(&ended, 1, msLeft(deadline)) != 1;
    }
    if (pidfd >= 0) ::close(pidfd);
    if (killed) ::kill(pid_, SIGKILL);
    int status = 0;
    const pid_t waited = ::waitpid(pid_, &status, 0);
    // Forgetting the pid keeps the destructor and signal() from reaching a process that may since
    // have been given the same number.
    pid_ = -1;
    if (waited < 0 || killed) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace console_testing
