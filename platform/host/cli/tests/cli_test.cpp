// The orvana program end to end: how it is started, what it prints, its
// exit status, module calls through the host, and the examples.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Both folders are macros that the build must define as string literals.
const std::string kBuild = ORVANA_BUILD_DIR;
const std::string kSource = ORVANA_SOURCE_DIR;

// Reads bytes unchanged. A file that cannot be opened gives an empty string, so its absence shows
// up as a failed comparison in the test.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The words that start build/bin/orvana: in a cross build, the emulator
// command in BENCHKIT_EMULATOR comes first.
std::vector<std::string> orvanaCommand() {
    const char* emulator = std::getenv("BENCHKIT_EMULATOR");
    // Without the variable the stream is empty and the program is the only word. The value is
    // split at white space, so an emulator word cannot itself contain a space.
    std::istringstream in(emulator ? emulator : "");
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    words.push_back(kBuild + "/bin/orvana");
    return words;
}

// Quotes one word for the shell. A single quote has to close the string, appear escaped and open
// it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What one finished run left behind; status stays -1 when the command did not exit normally.
struct Result {
    int status = -1;
    std::string out, err;
};

// Gives each test a scratch folder of its own and a way to run the program with its three standard
// streams tied to files there.
class Cli : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests running in parallel apart. The folder is
        // removed first in case an earlier process with the same id left one.
        dir_ = fs::temp_directory_path() / ("orvana_cli_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates the folders in between, so a name such as "lib/halve.orv" works, and replaces a file
    // of the same name.
    fs::path write(const std::string& name, const std::string& text) {
        fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // Runs build/bin/orvana with the test module folder on its path.
    Result run(const std::vector<std::string>& args, const std::string& input = "") {
        // The command goes through a shell for the sake of the redirections, so every word is
        // quoted; script text with spaces, quotes or line breaks then arrives unchanged.
        std::string cmd;
        for (const std::string& word : orvanaCommand()) cmd += quote(word) + " ";
        cmd += "--path " + quote(kBuild + "/tests/modules");
        for (const std::string& a : args) cmd += " " + quote(a);
        // Standard input is a file even when no input is given, so the program meets the end of
        // input instead of waiting for the terminal of the test runner.
        fs::path in = write("stdin.txt", input);
        cmd += " < " + quote(in.string()) + " > " + quote((dir_ / "out.txt").string()) + " 2> " + quote((dir_ / "err.txt").string());
        int rc = std::system(cmd.c_str());
        Result r;
        // std::system returns a wait status, not the exit code, so the code has to be unpacked.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = slurp(dir_ / "out.txt");
        r.err = slurp(dir_ / "err.txt");
        return r;
    }

    fs::path dir_;
};

// A statement without a semicolon prints its name and value.
TEST_F(Cli, RunsTextFromTheCommandLine) {
    Result r = run({"-e", "x = 2 * 21"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "x = 42\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, UncaughtErrorExitsWithOneAndNamesThePlace) {
    Result r = run({"-e", "disp('before')\ny = [1 2](3)"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_EQ(r.err, "Error: index 3 exceeds the number of elements of 'value' (2)\n  at <command line>:2\n");
}

// The loop spans three lines and no prompt shows up in the output, because input from a file is
// run as one program.
TEST_F(Cli, ReadsStatementsFromStandardInput) {
    Result r = run({}, "for k = 1:2\n  disp(k)\nend\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n2\n");
}

TEST_F(Cli, ScriptFileGetsArgumentsAndFindsFunctionsBesideIt) {
    write("lib/halve.orv", "function y = halve(x)\n  y = x / 2;\nend\n");
    write("helper.orv", "function r = helper(t)\n  r = [t '!'];\nend\n");
    // The expected "2 hey! 4.5" checks several lookups at once: nargin counts the two words after
    // the script, helper.orv is found beside it, halve.orv through addpath, and str2 in the script
    // itself. The test does not change its working folder, so 'lib' must be taken relative to the
    // script.
    fs::path script = write("main.orv", "addpath('lib');\nfprintf('%d %s %g\\n', nargin, helper(argv(2)), halve(str2))\n");
    // The local function is appended after the statement that calls it, so definitions must be
    // known before the first statement runs.
    std::ofstream(script, std::ios::app) << "function v = str2()\n  v = 9;\nend\n";
    Result r = run({script.string(), "a", "hey"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "2 hey! 4.5\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, ErrorInAFunctionFileNamesBothFiles) {
    fs::path lib = write("lib/inner.orv", "function inner(x)\n  % check\n  error('lib:bad', 'bad value %d', x);\nend\n");
    fs::path script = write("outer.orv", "disp('start')\ninner(3)\n");
    Result r = run({"--path", lib.parent_path().string(), script.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: bad value 3 [lib:bad]\n  at " + lib.string() + ":3 in inner()\n  at " + script.string() + ":2\n");
}

// A file that begins with a function is called with the command line words. The 3 is printed with
// %s, as it arrives as text and not as a number.
TEST_F(Cli, FunctionFileRunsWithItsArgumentsAsText) {
    fs::path fn = write("greet.orv", "function greet(who, times)\n  fprintf('%s x%s\\n', who, times);\nend\n");
    Result r = run({fn.string(), "bench", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "bench x3\n");
}

TEST_F(Cli, SyntaxErrorInAScriptNamesFileAndLine) {
    fs::path script = write("broken.orv", "x = 1;\ny = [1 2;\n");
    Result r = run({script.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: missing ']' for the matrix opened at line 2 [orvana:syntax]\n  at " + script.string() + ":3\n");
}

TEST_F(Cli, MissingScriptFileIsAnError) {
    Result r = run({(dir_ / "absent.orv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open script file"), std::string::npos) << r.err;
}

// Script files a new user may hand over: each gets a clear outcome.
TEST_F(Cli, AwkwardScriptFiles) {
    // One script file and its outcome; output is compared whole, standard error by its beginning,
    // since the path that follows varies.
    struct FileCase {
        const char* name;
        std::string content;
        int status;
        const char* out;
        const char* err;  // start of standard error
    };
    // The byte order mark is a separate literal because the d of disp would otherwise be read as
    // another hex digit. The NUL case builds its 13 characters first and then adds the zero byte,
    // which a plain literal would end at. Its disp(1) must print nothing, as the syntax of the
    // whole file is checked before any statement runs.
    const FileCase cases[] = {
        {"bom.orv", "\xEF\xBB\xBF" "disp(1)\n", 0, "1\n", ""},
        {"nul.orv", std::string("disp(1)\nx = 1", 13) + std::string(1, '\0') + ";\n", 1, "",
         "Error: NUL character (byte 0) in the script text [orvana:syntax]\n  at "},
        {"latin1.orv", "x = 1;\ny = \xE9;\n", 1, "", "Error: unexpected byte 0xE9; scripts are plain text [orvana:syntax]\n  at "},
        {"empty.orv", "", 0, "", ""},
    };
    for (const FileCase& c : cases) {
        Result r = run({write(c.name, c.content).string()});
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        // A search backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.name << "\n" << r.err;
    }
}

TEST_F(Cli, FolderOrUnreadableFileAsScript) {
    Result folder = run({dir_.string()});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "Error: cannot read script file '" + dir_.string() + "': it is a folder, not a file\n  at " +
                              dir_.string() + ":0\n");
    // Root ignores file modes, so only the folder half of the test is meaningful there.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    fs::path locked = write("locked.orv", "disp(1)\n");
    // TearDown can still delete this file, as removal needs rights on the folder and not on the
    // file.
    fs::permissions(locked, fs::perms::none);
    Result r = run({locked.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open script file '" + locked.string() + "': Permission denied"), std::string::npos) << r.err;
}

// A device, a pipe or a huge file as the script fails at once, naming the
// cause (16 MiB is the most a script file may hold).
TEST_F(Cli, RefusesScriptFilesThatAreNotRegularOrTooLarge) {
    const bytes_testing::ScratchDir scratch;
    // The limit handed over is 16 * 1048576 = 16777216 bytes, the same number the message below
    // must contain.
    for (const bytes_testing::HostileFile& file : bytes_testing::hostileFiles(scratch, 16u << 20)) {
        SCOPED_TRACE(file.name);
        Result r = run({file.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("Error: cannot read script file '" + file.path + "': " + file.reason, 0), 0u) << r.err;
    }
    // The loop compares the beginning of the message; this run looks for the limit, given both in
    // MiB and in bytes.
    Result large = run({scratch.file_path("large.bin")});
    EXPECT_NE(large.err.find("over the size limit of 16 MiB (16777216 bytes)"), std::string::npos) << large.err;
}

// Status 2 stands for a wrong command line, as opposed to 1 for a failed script. The empty output
// shows that the text after -e did not run.
TEST_F(Cli, MissingPathFolderIsRefused) {
    Result r = run({"--path", (dir_ / "nowhere").string(), "-e", "disp(1)"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("orvana: --path: '" + (dir_ / "nowhere").string() + "' is not a folder\n", 0), 0u) << r.err;
}

// exit passes on its number and quit without one gives 0; in both cases the disp(2) that follows
// must not run.
TEST_F(Cli, ExitAndQuitEndTheSession) {
    Result text = run({"-e", "disp(1); exit(3); disp(2)"});
    EXPECT_EQ(text.status, 3);
    EXPECT_EQ(text.out, "1\n");
    Result input = run({}, "disp(1)\nquit\ndisp(2)\n");
    EXPECT_EQ(input.status, 0);
    EXPECT_EQ(input.out, "1\n");
}

TEST_F(Cli, HelpAndBadOptions) {
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("ORVANA_PATH"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    Result bad = run({"--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option --bogus"), std::string::npos);
}

// A build-tree orvana lists the reference pages of its source folder, and
// the settings page once its build made it (an installed one: install_check.sh).
TEST_F(Cli, HelpListsTheReferencePagesOfTheSourceFolder) {
    const std::string help = run({"--help"}).out;
    // The line breaks and the two leading spaces in the search make it match a whole line of the
    // help, not a path inside a sentence.
    for (const char* page : {"README.md", "platform/host/LANGUAGE.md", "toolbox/dsp/filterdesign/README.md",
                             "tools/quellinkd/PROTOCOL.md"})
        EXPECT_NE(help.find("\n  " + kSource + "/" + page + "\n"), std::string::npos) << page << "\n" << help;
    const std::string settings = kBuild + "/doc/settings.md";
    // Compares two truth values: the settings page must be listed exactly when it exists, so the
    // test holds whether or not the build has made it.
    EXPECT_EQ(help.find("\n  " + settings + "\n") != std::string::npos, fs::is_regular_file(settings)) << help;
    EXPECT_EQ(help.find("share/doc/benchkit"), std::string::npos) << help;
}

// Sends a struct with a matrix field, a struct array, a text with a quote and an empty matrix
// through the module and back. Assigning t(2).v makes t a 1 by 2 array, so the size is checked
// besides the value. The count is 3 because the command word is not included.
TEST_F(Cli, ValuesCrossToModulesAndBack) {
    Result r = run({"-e",
                    "s.name = 'dut'; s.m = [1 2; 3 4]; t(2).v = 5;\n"
                    "[a, b, c, d] = orvtest_echo('echo', s, t, 'it''s', []);\n"
                    "disp(a.name); disp(a.m); disp(size(b)); disp(b(2).v); disp(c); disp(size(d));\n"
                    "n = orvtest_echo('count', 1, 2, 3)"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "dut\n   1   2\n   3   4\n   1   2\n5\nit's\n   0   0\nn = 3\n");
}

TEST_F(Cli, ModuleErrorsCarryIdentifierAndText) {
    // A caught error must offer identifier and message as separate fields; the uncaught one below
    // joins them and adds the module and the place.
    Result caught = run({"-e", "try, orvtest_echo('fail'), catch e, disp(e.identifier), disp(e.message), end"});
    EXPECT_EQ(caught.out, "orvtest:fail\nthe module failed on purpose\n");
    Result uncaught = run({"-e", "x = 1;\norvtest_echo('fail')"});
    EXPECT_EQ(uncaught.status, 1);
    EXPECT_EQ(uncaught.err, "Error: the module failed on purpose [orvtest:fail]\n  in module orvtest_echo\n  at <command line>:2\n");
}

// Module text goes to standard output and its warning to standard error. Calling 'none' without
// asking for a result is no error.
TEST_F(Cli, ModuleTextAndWarningsReachTheConsole) {
    Result r = run({"-e", "orvtest_echo('print'); orvtest_echo('none'); disp('after')"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "module says 42\nafter\n");
    EXPECT_EQ(r.err, "Warning: careful\n");
}

// help NAME TOPIC reaches a real module's detailed help, as printed text and
// as a value; a topic the module does not know is the module's error.
TEST_F(Cli, ModuleHelpReachesTheScript) {
    if (!fs::exists(kBuild + "/lib/orxvormak.so")) GTEST_SKIP() << "orxvormak is not built in this tree";
    Result r = run({"-e", "help orxvormak connect\n"
                          "t = help('orxvormak', 'rx_read'); fprintf('%d\\n', numel(strfind(t, 'count_error_hcs')))\n"
                          "help orxvormak nosuch"});
    // The third statement asks for an unknown topic and ends the script with status 1, after the
    // first two have already written their output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("\n    connect - connects to the DUT and loads the firmware\n\n    Usage:\n"
                          "      status = orxvormak('connect', firmware [, settings])\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\n\n1\n"), std::string::npos) << r.out;  // the captured text, not printed
    EXPECT_EQ(r.out.find("rx_read - "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Vormak 'help': no command is named 'nosuch'."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("at <command line>:3"), std::string::npos) << r.err;
}

// The same 'none' call fails once its result is assigned, because the module leaves result 1
// unset.
TEST_F(Cli, MissingModuleResultIsAnError) {
    Result r = run({"-e", "x = orvtest_echo('none')"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: module 'orvtest_echo' did not set result 1\n  in module orvtest_echo\n  at <command line>:1\n");
}

// A running orvana whose output (standard output and error together) comes
// through a pipe or, for the prompt, a terminal; every wait has a deadline,
// after which the child is killed and the test fails.
class Child {
public:
    // None leaves standard input as inherited and collects output through a pipe; Terminal gives
    // the child a pseudo terminal for input and output.
    enum class Input { None, Terminal };

    Child(const std::vector<std::string>& args, Input input) {
        // The command is put together before the fork, so the child has little left to do before
        // it becomes the program.
        std::vector<std::string> argv = orvanaCommand();
        argv.insert(argv.end(), args.begin(), args.end());
        int pipeEnds[2] = {-1, -1};
        if (input == Input::Terminal) {
            // The descriptor returned here is the controlling side of the terminal: reading it
            // yields the program's output and writing it is like typing.
            pid_ = ::forkpty(&output_, nullptr, nullptr, nullptr);
        } else {
            if (::pipe(pipeEnds) != 0) return;
            pid_ = ::fork();
            output_ = pipeEnds[0];
        }
        // Both output streams go to the same pipe, which keeps text and error messages in the
        // order they were written. If execv fails, _exit ends the child without running the test
        // program's own cleanup.
        if (pid_ == 0) {
            if (input != Input::Terminal) {
                ::dup2(pipeEnds[1], 1);
                ::dup2(pipeEnds[1], 2);
                ::close(pipeEnds[0]);
                ::close(pipeEnds[1]);
            }
            ::signal(SIGINT, SIG_DFL);  // whatever the test runner left
            // execv wants a null-terminated array of pointers into strings that stay alive, here
            // those of argv. It does not search PATH, so the first word must be the path of a
            // program.
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        // The parent has to give up its copy of the write end, or reading would not reach the end
        // of the output after the child has gone.
        if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    }
    ~Child() {
        // A child whose status was already collected must not be signalled, because its process id
        // may belong to another process by then.
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads output until `text` appears after what earlier waits matched.
    bool waitFor(const std::string& text) {
        while (true) {
            const size_t at = output.find(text, matched_);
            if (at != std::string::npos) {
                // Moving past the match lets the next wait for the same text, such as the prompt,
                // find a new occurrence instead of the old one.
                matched_ = at + text.size();
                return true;
            }
            if (!readSome()) return false;
        }
    }
    // For a terminal child only, since the read end of a pipe cannot be written.
    void type(const std::string& text) { ASSERT_EQ(::write(output_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    // Sends the signal straight to the process; the prompt tests type the Ctrl-C character
    // instead, so that the terminal raises it.
    void interrupt() { ::kill(pid_, SIGINT); }
    // The exit status once the output ends; -1 when it did not end in time.
    int exitStatus() {
        // Draining the output first keeps the child from blocking on a full pipe while this side
        // waits for it to end.
        while (readSome()) {
        }
        // The deadline passed with the child still running; status_ stays negative and the
        // destructor kills it.
        if (!ended_) return -1;
        int raw = 0;
        if (::waitpid(pid_, &raw, 0) != pid_) return -1;
        // A death by signal counts as 128 plus the signal number, as in shells. Being killed by
        // SIGINT would therefore also read as 130, and the tests check the printed text as well.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }

    std::string output;

private:
    // False at the end of the output or past the deadline.
    bool readSome() {
        // The time left shrinks over the life of the child: all waits share one limit of 20
        // seconds from its start.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        pollfd ready{output_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) {  // a terminal whose child ended reads as an error
            ended_ = true;
            return false;
        }
        output.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    // Where the next waitFor begins to search in output.
    size_t matched_ = 0;
    // Set when reading met the end of the output, which tells that case from a passed deadline.
    bool ended_ = false;
    int status_ = -1;
    const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

// Ctrl-C ends a script that loops or waits, with the place and status 130;
// an endless loop is stopped where it turns.
TEST_F(Cli, CtrlCEndsARunningScript) {
    // The scripts report "ready" before they loop or wait, so the test knows when the signal will
    // hit a running statement.
    const fs::path loop = write("loop.orv", "fprintf('ready\\n');\nwhile true\nend\n");
    // The last statement would print if the interruption ended only the pause and not the script.
    const fs::path waits = write("waits.orv", "fprintf('ready\\n');\npause(600);\ndisp('not shown')\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string where;
    } cases[] = {
        {"endless_loop", {loop.string()}, loop.string() + ":2"},
        {"long_pause", {waits.string()}, waits.string() + ":2"},
        {"command_line", {"-e", "fprintf('ready\\n'); n = 0; while true, n = n + 1; end"}, "<command line>:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(c.args, Child::Input::None);
        // Needed before interrupting: a signal during start-up could end the process by the
        // default action, without the message.
        ASSERT_TRUE(child.waitFor("ready\n")) << child.output;
        child.interrupt();
        EXPECT_EQ(child.exitStatus(), 130) << child.output;
        // The whole output is compared, so neither an error text nor a later statement may appear.
        EXPECT_EQ(child.output, "ready\nInterrupted (Ctrl-C) at " + c.where + "\n");
    }
}

// At the prompt Ctrl-C stops the statement and the workspace stays; while
// typing it drops the line; twice within a second it ends orvana.
TEST_F(Cli, CtrlCAtThePrompt) {
    // Text typed at the terminal and the output to wait for before the next step.
    struct Step {
        const char* type;
        const char* expect;  // output that follows it
    };
    // A terminal echoes what is typed and shows a line end as "\r\n". The loop's text is therefore
    // put together from 'spin' and 'ning', so that "spinning" can match the program's output but
    // not the echo of the statement. The disp(x) after the interruption proves that x kept its
    // value.
    const struct {
        const char* name;
        std::vector<Step> steps;
        int status;
        const char* last;  // in the output at the end
    } sessions[] = {
        {"statement_stopped_workspace_kept",
         {{"x = 5;\n", ">> "},
          {"fprintf('spin%s\\n', 'ning'); while true, end\n", "spinning\r\n"},
          {"\x03", "Interrupted (Ctrl-C) at <stdin>:1\r\n>> "},
          {"disp(x)\n", "\r\n5\r\n>> "},
          {"exit(3)\n", ""}},
         3, "5\r\n"},
        {"typing_dropped_then_twice",
         {{"y = [1", "[1"}, {"\x03", "\r\n>> "}, {"disp(7)\n", "\r\n7\r\n>> "}, {"\x03\x03", ""}},
         130, "orvana: Ctrl-C twice within a second; ending now"},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.name);
        Child child({}, Child::Input::Terminal);
        ASSERT_TRUE(child.waitFor(">> ")) << child.output;
        for (const Step& step : session.steps) {
            child.type(step.type);
            // Waiting after each step keeps a Ctrl-C from arriving before the statement it is
            // meant for. An empty expectation matches at once.
            ASSERT_TRUE(child.waitFor(step.expect)) << step.type << "\n" << child.output;
        }
        EXPECT_EQ(child.exitStatus(), session.status) << child.output;
        EXPECT_NE(child.output.find(session.last), std::string::npos) << child.output;
    }
}

// Gives NaN when the label is missing. NaN fails every comparison used on it here, so a missing
// line cannot pass unnoticed.
double numberAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return NAN;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

TEST_F(Cli, LowpassExampleDesignsAndPlots) {
    if (!fs::exists(kBuild + "/lib/orxequirip.so")) GTEST_SKIP() << "orxequirip is not built in this tree";
    fs::path svg = dir_ / "lowpass.svg";
    // The script's argument names the file for the plot, which is read back further down.
    Result r = run({kSource + "/examples/lowpass.orv", svg.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Equiripple lowpass, 31 taps\n"), std::string::npos);
    // Linear phase: the taps mirror around the middle one.
    for (int k = 1; k <= 15; ++k) {
        // The label pads single digits, as in "h( 1) = " and "h(31) = ". Tap k is compared with
        // tap 32 - k, from 1 and 31 to 15 and 17; the middle tap 16 has no partner.
        auto label = [](int i) { return std::string("h(") + (i < 10 ? " " : "") + std::to_string(i) + ") = "; };
        EXPECT_EQ(numberAfter(r.out, label(k)), numberAfter(r.out, label(32 - k))) << k;
    }
    // The ripple the module reports is the ripple of the taps it returns.
    double designed = numberAfter(r.out, "Passband ripple: ");
    EXPECT_GT(designed, 0.05);
    EXPECT_LT(designed, 0.12);
    // The measured ripple may differ from the reported one by one percent of it.
    EXPECT_NEAR(numberAfter(r.out, "Measured passband deviation: "), designed, 0.01 * designed);
    double attenuation = numberAfter(r.out, "Stopband attenuation: ");
    // Attenuation is printed as a positive number and the stop band peak as a negative one, hence
    // the changed sign.
    EXPECT_NEAR(-numberAfter(r.out, "Measured stopband peak: "), attenuation, 0.2);
    std::string plot = slurp(svg);
    EXPECT_EQ(plot.rfind("<?xml", 0), 0u);
    EXPECT_NE(plot.find("<path "), std::string::npos);
    EXPECT_NE(plot.find("Equiripple lowpass, 31 taps: gain in dB"), std::string::npos);
    // The plot explains itself: units, legend, the limits shaded, and a
    // second panel whose ticks read the ripple.
    for (const char* part : {">gain (dB)</text>", ">frequency (1 = half the sampling rate)</text>", ">response</text>",
                             ">stop band: below -41.5 dB</text>", "fill=\"#e67e22\"", ">Pass band: the ripple</text>", ">-0.77<", ">0.7<"})
        EXPECT_NE(plot.find(part), std::string::npos) << part;
    // The closing tag shows that the file was written to its end.
    EXPECT_NE(plot.find("</svg>"), std::string::npos);
}

TEST_F(Cli, LowpassHelperRejectsBadSpecifications) {
    if (!fs::exists(kBuild + "/lib/orxequirip.so")) GTEST_SKIP() << "orxequirip is not built in this tree";
    // The designer sits in the toolkit's module folder, on the default path.
    Result r = run({"-e", "h = firequiripple(20, [0 0.5 0.4 1], [1 1 0 0]);"});
    EXPECT_EQ(r.status, 1);
    // The expected text stops at the colon before the line number, so edits to the designer's file
    // do not upset the test; the caller's place is checked separately.
    EXPECT_EQ(r.err.rfind("Error: band edges must rise from 0 to 1 [firequiripple:args]\n  at " + kBuild +
                              "/lib/firequiripple.orv:",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("in firequiripple()\n  at <command line>:1\n"), std::string::npos) << r.err;
}

}  // namespace
