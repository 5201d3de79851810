// A program run as a child process for a test: its standard input, output
// and error are pipes to the test.  Every wait is bounded; a child still
// running when the object goes is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace console_testing {

class ChildProcess {
public:
    // Starts `argv[0]` (a path) with `argv` in the folder `workingFolder`
    // ("" for the test's own).
    explicit ChildProcess(std::vector<std::string> argv, const std::string& workingFolder = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads output until `text` appears on standard output (true), or the
    // output ends or `timeoutMs` pass (false).
    bool waitForOutput(const std::string& text, int timeoutMs = 20000);
    void send(const std::string& text);
    void signal(int number);
    // Ends standard input, reads both outputs to their end and waits for the
    // child.  Its exit status, 128 + the signal that ended it, or -1 when it
    // did not end within `timeoutMs` (it is killed then).
    int finish(int timeoutMs = 20000);

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Reads what is there within `timeoutMs`; false when nothing came.
    bool readSome(int timeoutMs);
    void closeInput();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string out_;
    std::string err_;
};

}  // namespace console_testing
