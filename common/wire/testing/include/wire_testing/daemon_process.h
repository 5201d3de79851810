// For tests that run quellinkd programs: a child process whose output the
// test reads, and a daemon on 127.0.0.1 and a free port (--port 0; the port
// is read from its log), reached with SPIREMOTEPORT, so tests run side by
// side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace wire_testing {

// The words of the emulator command in BENCHKIT_EMULATOR (set by cross
// builds), which runs the build's programs; none in a native build.
inline std::vector<std::string> emulatorWords() {
    const char* command = std::getenv("BENCHKIT_EMULATOR");
    std::istringstream in(command ? command : "");
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A child process whose stdout or stderr the test reads; the build's
// programs run through the cross build's emulator.
class Child {
public:
    Child(std::vector<std::string> args, bool readStderr) {
        std::vector<std::string> emulator = emulatorWords();
        args.insert(args.begin(), emulator.begin(), emulator.end());
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], readStderr ? 2 : 1);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeOutput();
    }
    // Reads output until `text` appears or the stream ends (bounded wait).
    bool readUntil(const std::string& text, int timeoutMs = 20000) {
        while (output_.find(text) == std::string::npos) {
            if (out_ < 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Sends `signal` (0: none), reads the rest and returns the exit status.
    int finish(int signal = 0) {
        if (signal) ::kill(pid_, signal);
        while (readUntil("\x01never", 20000)) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Stops reading: the child's next writes find no reader.
    void closeOutput() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    const std::string& output() const { return output_; }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// A quellinkd program (or a test build of it) on 127.0.0.1 and a free
// port, which it names in its log.
class DaemonProcess {
public:
    // `prefix`: the program and the options that come before quellinkd's.
    explicit DaemonProcess(std::vector<std::string> prefix, std::vector<std::string> options = {}) {
        std::vector<std::string> args = std::move(prefix);
        for (const char* option : {"--port", "0", "--idle-timeout", "20"}) args.push_back(option);
        args.insert(args.end(), options.begin(), options.end());
        child_ = std::make_unique<Child>(args, true);
        if (!child_->readUntil("serving the virtual DUT on 127.0.0.1:") || !child_->readUntil("\n")) return;
        std::smatch port;
        if (std::regex_search(child_->output(), port, std::regex("on 127\\.0\\.0\\.1:([0-9]+)"))) port_ = port[1];
    }
    bool ready() const { return !port_.empty(); }
    const std::string& port() const { return port_; }
    std::string settings(const std::string& more = "") const {
        return "SPITRANS=REMOTE SPIREMOTEIP=127.0.0.1 SPIREMOTEPORT=" + port_ + (more.empty() ? "" : " " + more);
    }
    Child& child() { return *child_; }
    // Stops it (SIGTERM) and returns its exit status.
    int stop() {
        const int status = child_->finish(SIGTERM);
        stopped_ = true;
        return status;
    }
    bool stopped() const { return stopped_; }

private:
    std::unique_ptr<Child> child_;
    std::string port_;
    bool stopped_ = false;
};

} // namespace wire_testing
