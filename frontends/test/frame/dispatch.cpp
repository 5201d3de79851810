// Module entry: call checks, prefix removal, case-insensitive dispatch, and
// the help and info commands every module has.
#include <cstring>
#include <strings.h>

#include "testfront/arguments.h"
#include "testfront/frame.h"

namespace testfront {
namespace {

// Routes a script call to the handler of the command it names, and supplies the help and info
// handlers that modules share. dispatch checks the call, copies the name into a local buffer,
// drops the module's prefix, looks the rest up here and runs the handler with the Call.
// helpCommand finds its topic through the same two helpers, so both accept the same spellings. The
// search follows table order and returns the first match, so a repeated name in a later group is
// not reached.
const Command* findCommand(const ModuleInfo& module, const char* name) {
    for (const CommandGroup& group : module.groups) {
        for (const Command& command : group.commands) {
            if (strcasecmp(command.name, name) == 0) return &command;
        }
    }
    return nullptr;
}

// The prefix is matched case-sensitively: "VORMAK_connect" stays as it is.
const char* withoutPrefix(const ModuleInfo& module, const char* name) {
    const std::size_t prefix_length = std::strlen(module.prefix);
    // The result points into the caller's text, which must outlive it. With the prefix "vormak_",
    // "vormak_connect" gives "connect" and plain "connect" is returned whole.
    return std::strncmp(name, module.prefix, prefix_length) == 0 ? name + prefix_length : name;
}

}  // namespace

void dispatch(const ModuleInfo& module, int nlhs, ovaArray** plhs, int nrhs, const ovaArray** prhs) {
    Call call(module, nlhs, plhs, nrhs, prhs);
    if (nlhs > 2) call.raise("Too many result parameters");
    const ovaArray* first = call.argument(1);
    // A call without arguments gives nullptr here, so that test must come before ovaIsChar.
    if (first == nullptr || !ovaIsChar(first)) {
        call.raise("First argument should be a string identifying %s function name", module.product);
    }
    char name[kTextBufferSize];
    if (ovaGetString(first, name, sizeof name) != 0) {
        call.raise("Error parsing %s function name", module.product);
    }
    const char* command_name = withoutPrefix(module, name);
    const Command* command = findCommand(module, command_name);
    if (command == nullptr) {
        // The message shows the name after prefix removal, while the one in helpCommand shows it
        // as typed.
        call.raise("Function name '%s' unrecognised. See \"%s('help')\" for a list of supported commands.",
                   command_name, module.moduleName);
    }
    command->handler(call);
}

void helpCommand(Call& call) {
    const ModuleInfo& module = call.module();
    const ovaArray* topic = call.argument(2);
    // A topic that is not text is passed over, and the general listing is printed.
    if (topic != nullptr && ovaIsChar(topic)) {
        char name[kTextBufferSize];
        if (ovaGetString(topic, name, sizeof name) != 0) {
            call.raise("%s 'help': the command name is not a text of at most %zu characters", module.product,
                       kTextBufferSize - 1);
        }
        const Command* command = findCommand(module, withoutPrefix(module, name));
        if (command == nullptr) {
            call.raise("%s 'help': no command is named '%s'. See \"%s('help')\" for a list of supported commands.",
                       module.product, name, module.moduleName);
        }
        // A null usage marks a command without details; it is a known command, so this is a notice
        // and not an error.
        if (command->details.usage == nullptr) {
            orxPrintf("\n");
            orxPrintf("    No detailed help is available at this time. Please use the\n");
            orxPrintf("    generic help command: \"%s('help')\"\n", module.moduleName);
            orxPrintf("\n");
            return;
        }
        // The text is passed as an argument to "%s", so a percent sign in it is printed and not
        // taken as a conversion.
        orxPrintf("%s", fronthelp::detailedText(command->name, command->help, command->details).c_str());
        return;
    }
    orxPrintf("\n");
    orxPrintf("    This is %s for Orvana help. The following commands are available:\n", module.product);
    for (const CommandGroup& group : module.groups) {
        if (group.heading != nullptr) orxPrintf("\n    %s:\n", group.heading);
        for (const Command& command : group.commands) {
            // Commands without a help line are skipped here, though they can still be run or named
            // as a help topic.
            if (command.help != nullptr) orxPrintf("      %-25s %s\n", command.name, command.help);
        }
    }
    orxPrintf("\n    Type \"%s('help', '<command>')\" to find out more about each of the commands above.\n",
              module.moduleName);
}

void infoCommand(Call& call) { orxPrintf("%s", call.module().infoLine); }

}  // namespace testfront
