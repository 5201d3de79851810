// Shared frame of the test front-end modules (orxvormak, orxbrisel).
//
// A module describes itself once (product word, prefix, info line, command
// table with each command's detailed help) and forwards its orxFunction to
// testfront::dispatch, which checks the call, finds the command and runs its
// handler with the call context.
// Handlers report a library status with Call::reportStatus: into a result
// slot when the script asked for it, otherwise as "<Product> error: <text>".
#ifndef TESTFRONT_FRAME_H
#define TESTFRONT_FRAME_H

#include <cstddef>
#include <span>

#include "fronthelp/command_help.h"
#include "orvana/ova.h"

namespace testfront {

// Size of every buffer that holds a text from a script or a formatted message.
inline constexpr std::size_t kTextBufferSize = 1024;

class Call;
using Handler = void (*)(Call& call);

struct Command {
    const char* name;  // matched case-insensitively and in full
    const char* help;  // one-line help; nullptr: accepted but not listed by help
    Handler handler;
    fronthelp::CommandHelp details = {};  // printed by help with the command's name
};

struct CommandGroup {
    const char* heading;  // nullptr: the commands are listed without a heading line
    std::span<const Command> commands;
};

struct ModuleInfo {
    const char* product;     // word in messages: "Vormak"
    const char* moduleName;  // script name of the module: "orxvormak"
    const char* prefix;      // removed from command names when present: "vormak_"
    const char* infoLine;    // printed by info, newline included
    const char* (*lastErrorText)();  // the library's text for a failed status
    std::span<const CommandGroup> groups;  // dispatch and help order
};

// The four orxFunction arguments of one call, plus the module they reached.
class Call {
public:
    Call(const ModuleInfo& module, int nlhs, ovaArray** plhs, int nrhs, const ovaArray** prhs)
        : module_(module), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

    const ModuleInfo& module() const { return module_; }
    int resultsRequested() const { return nlhs_; }
    int argumentCount() const { return nrhs_; }
    // Argument by position counting from 1 (the command name); nullptr when absent.
    const ovaArray* argument(int position) const;

    // Stores value in result slot `slot`.  Slot 0 always exists; a value for
    // a slot the script did not request is destroyed.
    void setResult(int slot, ovaArray* value);

    // Status rule: stored as a double in `slot` when the script requested
    // more than `slot` results; otherwise a non-zero status raises
    // "<Product> error: <library's last-error text>".
    void reportStatus(int status, int slot);

    // Formats into a kTextBufferSize buffer (cut, never overrun) and raises
    // it as the script's error; never returns.
    [[noreturn]] void raise(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Formats like raise and prints it through the host's warning channel;
    // the call goes on.
    void warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    const ModuleInfo& module_;
    int nlhs_;
    ovaArray** plhs_;
    int nrhs_;
    const ovaArray** prhs_;
};

// The module entry: checks the call, removes the prefix, runs the command.
void dispatch(const ModuleInfo& module, int nlhs, ovaArray** plhs, int nrhs, const ovaArray** prhs);

// Handlers of the commands every module has.  help with a command name as
// argument 2 prints that command's details (matched like a dispatched name,
// prefix removed); an unknown name is an error that points to the listing.
void helpCommand(Call& call);
void infoCommand(Call& call);

}  // namespace testfront

#endif
