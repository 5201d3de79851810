// orvana: runs bench scripts from a file, from -e text or from standard input.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ctrl_c.h"
#include "interpreter.h"
#include "module_bridge.h"
#include "session.h"
#include "toolkit_data.h"

namespace fs = std::filesystem;
using namespace orvana::script;

namespace {

// The folder order and exit statuses told here are carried out by main, so a change to either has
// to be made in both. The functions' list and the modules' list differ only by step 2.
const char* const kHelp =
    "Usage: orvana [--path DIRS] FILE [ARGS...]   run the script FILE\n"
    "       orvana [--path DIRS] -e 'STATEMENTS' [ARGS...]\n"
    "       orvana [--path DIRS]                  read statements from standard input\n"
    "\n"
    "Runs scripts of the Orvana script language (LANGUAGE.md, below).\n"
    "Names that are neither variables nor built-in functions are looked up as\n"
    "functions NAME.orv, then as extension modules NAME.so, in these folders:\n"
    "  1. the folders of --path DIRS (colon-separated; the option may repeat),\n"
    "  2. the folder of the script FILE (functions only),\n"
    "  3. the toolkit's module folder (lib/ beside bin/orvana),\n"
    "  4. the folders of the ORVANA_PATH environment variable.\n"
    "A script adds folders of its own with addpath('DIR'), relative to itself.\n"
    "\n"
    "ARGS reach the script as argv(1), argv(2), ... and their count as nargin.\n"
    "With no FILE and no -e, statements are read from standard input, one at a\n"
    "time with a prompt when it is a terminal.\n"
    "\n"
    "Ctrl-C stops the running statement: at the prompt, the prompt comes back\n"
    "with every variable kept; running a FILE, -e text or piped input, the\n"
    "script ends with 'Interrupted (Ctrl-C) at FILE:LINE' and status 130.  It\n"
    "takes effect between statements, at each turn of a loop and in pause(); a\n"
    "module call finishes first.  A second Ctrl-C within a second ends orvana\n"
    "at once (status 130), without running the modules' exit functions.\n"
    "\n"
    "Exit status: 0, or 1 after an error the script did not catch (its text,\n"
    "identifier and places go to standard error), 2 for a wrong command line,\n"
    "or 130 after Ctrl-C.\n";

// Empty pieces are dropped: "a::b:" gives a and b, and an empty string gives no folders at all
// rather than the current one.
std::vector<std::string> splitPath(const std::string& dirs) {
    std::vector<std::string> out;
    std::stringstream in(dirs);
    std::string d;
    while (std::getline(in, d, ':'))
        if (!d.empty()) out.push_back(d);
    return out;
}

// Works from the running binary's resolved path, not from the name it was started by:
// /opt/x/bin/orvana gives /opt/x/lib. The folder is not checked for existence. When the link
// cannot be read the result is "", which main leaves out of the list.
std::string toolkitModuleFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return (exe.parent_path().parent_path() / "lib").string();
}

// The help with the reference pages this orvana finds.
std::string helpText() {
    std::string text = kHelp;
    const std::vector<ReferencePage> pages = referencePages();
    if (pages.empty()) return text;
    text += "\nReference pages:\n";
    for (const ReferencePage& page : pages) text += "  " + page.path + "\n      " + page.subject + "\n";
    return text;
}

// Returns the status, so that main can leave with "return usage(...)". The help goes to standard
// error here, but to standard output for --help.
int usage(const std::string& problem) {
    std::cerr << "orvana: " << problem << "\n\n" << helpText();
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> searchDirs;
    std::string file, text;
    bool haveText = false;
    std::vector<std::string> scriptArgs;
    int i = 1;
    // Options end at the first argument that is not one, so "orvana run.orv --path x" hands --path
    // and x to the script.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << helpText();
            return 0;
        }
        if (a == "--path" || a.rfind("--path=", 0) == 0) {
            std::string dirs;
            if (a == "--path") {
                if (++i >= argc) return usage("--path needs a list of folders");
                dirs = argv[i];
            } else {
                // 7 is the length of "--path=", so "--path=a:b" leaves "a:b".
                dirs = a.substr(7);
            }
            for (const std::string& d : splitPath(dirs)) {
                std::error_code ec;
                // With the error code, a folder that cannot be examined counts as not a folder
                // instead of throwing. Folders from ORVANA_PATH get no such check.
                if (!fs::is_directory(d, ec)) return usage("--path: '" + d + "' is not a folder");
                searchDirs.push_back(d);
            }
        } else if (a == "-e") {
            if (++i >= argc) return usage("-e needs statements");
            text = argv[i];
            haveText = true;
            // The break skips the loop's own increment, so i is moved here to the first script
            // argument.
            ++i;
            break;
        } else if (a == "--") {
            ++i;
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this test and is taken as FILE.
            return usage("unknown option " + a);
        } else {
            break;
        }
    }
    if (!haveText && i < argc) file = argv[i++];
    for (; i < argc; ++i) scriptArgs.emplace_back(argv[i]);

    // The --path folders must stay at the front of this list, because the functions' list below
    // skips them by count.
    std::vector<std::string> moduleDirs = searchDirs;
    if (std::string lib = toolkitModuleFolder(); !lib.empty()) moduleDirs.push_back(lib);
    if (const char* env = std::getenv("ORVANA_PATH"))
        for (const std::string& d : splitPath(env)) moduleDirs.push_back(d);
    std::vector<std::string> functionDirs = searchDirs;
    // A bare "run.orv" has an empty parent path, which becomes ".".
    if (!file.empty()) functionDirs.push_back(fs::path(file).parent_path().empty() ? "." : fs::path(file).parent_path().string());
    // With one --path folder the copy starts at index 1, so that folder is not listed twice.
    functionDirs.insert(functionDirs.end(), moduleDirs.begin() + static_cast<long>(searchDirs.size()), moduleDirs.end());

    int status = 0;
    {
        // Declaration order matters: the interpreter uses the two objects above it, and is
        // destroyed before them.
        orvana::cli::CtrlC ctrlC;
        HostModules modules(moduleDirs, std::cout, std::cerr);
        Interpreter interp(std::cout, std::cerr, &modules);
        interp.setFunctionPath(functionDirs);
        interp.setScriptArguments(scriptArgs);
        interp.setInterruptCheck([&ctrlC] { return ctrlC.take(); });
        status = runReported(
            interp,
            [&] {
                // Every branch must return int, as the lambda's return type is deduced. runText
                // and runFile throw on an uncaught error, so 0 means they finished.
                if (haveText) interp.runText(text, "<command line>");
                else if (!file.empty()) interp.runFile(file);
                else if (isatty(STDIN_FILENO))
                    return runPromptedSession(interp, orvana::cli::terminalLines(ctrlC), std::cerr, std::cout);
                else return runSession(interp, std::cin, std::cerr, nullptr);
                return 0;
            },
            std::cerr);
        std::cout.flush();
    }
    return status;
}
