/*
 * Runs the orvana program through the shell and returns its exit status with everything it wrote.
 * Both output streams go to temporary files, which are read after the program has ended and then
 * removed. Statements and paths pass through quoted, so the shell hands them on unchanged.
 */
#include "kit_testing/script_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kit::testing {

namespace {

// Nothing is special inside single quotes except the quote itself, which is written by closing,
// adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ScriptRun runOrvana(const std::string& statements) {
    // The process id separates test programs running side by side, the counter separates runs
    // within one program.
    static std::atomic<int> runs{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("kit_orvana_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
    const std::filesystem::path out = base.string() + ".out", err = base.string() + ".err";
    // A cross build runs the program through the emulator command in BENCHKIT_EMULATOR.
    const char* emulator = std::getenv("BENCHKIT_EMULATOR");
    // The emulator command is left unquoted so that it can carry options of its own. Input comes
    // from /dev/null, so the program cannot wait for a keyboard.
    const std::string command = (emulator ? std::string(emulator) + " " : std::string()) + quoted(KIT_ORVANA_PROGRAM) +
                                " -e " + quoted(statements) + " < /dev/null > " + quoted(out.string()) + " 2> " +
                                quoted(err.string());
    const int rc = std::system(command.c_str());
    ScriptRun run;
    // system returns a wait status, not the exit code, so the code has to be extracted; -1 stands
    // for a shell that could not be started or did not exit normally.
    run.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.out = contents(out);
    run.err = contents(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

}  // namespace kit::testing
