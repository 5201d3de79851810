// A script module described as data, and its entry.
//
// A module describes itself once (names, command table with each command's
// detailed help, the rule its command names follow) and forwards its
// orxFunction to kit::dispatch, which checks the call, finds the command and
// runs its handler with the call context:
//
//   constexpr kit::Command kCommands[] = {
//       {"help", "instructions on how to use Probe for Orvana", kit::helpCommand},
//       {"read", "reads a value", readHandler, {.usage = "v = orxprobe('read')", ...}},
//   };
//   constexpr kit::CommandGroup kGroups[] = {{nullptr, kCommands}};
//   constexpr kit::Module kModule = {.product = "Probe", .moduleName = "orxprobe", ..., .groups = kGroups};
//   extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
//       kit::dispatch(kModule, nlhs, plhs, nrhs, prhs);
//   }
//
// A new command is one row and its handler.  Handlers report a library
// status with Call::reportStatus: into a result slot when the script asked
// for it, otherwise as "<Product> error: <text>".
#ifndef KIT_MODULE_H
#define KIT_MODULE_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "kit/help.h"
#include "kit/messages.h"
#include "orvana/ova.h"

namespace kit {

class Call;
using Handler = void (*)(Call& call);

struct Command {
    const char* name;                // matched by the module's Matching rule
    const char* summary = nullptr;   // one-line help; nullptr: accepted but not listed by help
    Handler handler = nullptr;       // nullptr: a help topic only, not a command
    CommandHelp details = {};  // printed by help with the command's name
    // Matching::LeadingCharacters: how many leading characters of the name
    // the word must begin with; 0: all of them.
    std::size_t characters = 0;
};

struct CommandGroup {
    const char* heading;  // nullptr: the rows follow the ones above without a heading line
    std::span<const Command> commands;
};

// How the first argument of a call names a command.
enum class Matching {
    // The module's prefix, matched case-sensitively, is removed once; the rest
    // must equal a command name in full, case ignored ("vormak_CW_START").
    WholeName,
    // The word is upper-cased; a row matches when the word begins with the
    // row's leading characters ("ResetNow" is RESET).  Rows are tried in order.
    LeadingCharacters,
};

// A piece of help text of one module, printed in place of "{name}" in its
// rows' texts.
struct HelpText {
    const char* name;
    const char* text;
};

// Help printing replaces placeholders in the rows' texts, so that rows shared
// by several modules exist once: "{product}", "{module}" and "{prefix}" by
// the module's names, "{command}" in detailed help by the command's name, and
// "{name}" by the module's help text of that name.
struct Module {
    const char* product = "";     // word in messages: "Vormak"
    const char* moduleName = "";  // script name of the module: "orxvormak"
    const char* prefix = "";      // WholeName: removed from command names when present
    const char* infoLine = "";    // printed by infoCommand, newline included
    const char* (*lastErrorText)() = nullptr;  // the library's text for a failed status
    std::span<const CommandGroup> groups = {};  // dispatch and help order
    std::span<const HelpText> helpTexts = {};
    Matching matching = Matching::WholeName;
    // More results requested raises "Too many result parameters"; nullopt: any number.
    std::optional<int> maxResults = std::nullopt;
    // Runs the calls whose first argument is not text; nullptr: such a call
    // raises "First argument should be a string identifying <Product> function name".
    Handler otherCalls = nullptr;
};

// The four orxFunction arguments of one call, plus the module they reached.
class Call {
public:
    Call(const Module& module, int nlhs, ovaArray** plhs, int nrhs, const ovaArray** prhs)
        : module_(module), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

    const Module& module() const { return module_; }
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

private:
    const Module& module_;
    int nlhs_;
    ovaArray** plhs_;
    int nrhs_;
    const ovaArray** prhs_;
};

// The module entry: checks the call, finds the command by the module's
// rule and runs it.  WholeName modules raise "Error parsing <Product>
// function name" and "Function name '<name>' unrecognised. ..." for an
// unreadable or unknown name; LeadingCharacters modules "Error parsing input
// string" and "Unrecognised input\n".
void dispatch(const Module& module, int nlhs, ovaArray** plhs, int nrhs, const ovaArray** prhs);

// The row that `word` names by the module's rule (help topics included);
// nullptr when none.
const Command* findCommand(const Module& module, const std::string& word);

// `text` with its placeholders replaced; `command` is the row's name, or ""
// where the text belongs to no row.
std::string withPlaceholders(const Module& module, const char* command, const char* text);

// Handlers of the commands every library module has.  help with a command
// name as argument 2 prints that command's details (matched like a
// dispatched name); an unknown name is an error that points to the listing.
// Without it, the listing of every row with a summary, group by group.
void helpCommand(Call& call);
void infoCommand(Call& call);
// The library's last-error text in slot 0, status 0 in slot 1.
void lastErrorCommand(Call& call);

// A module of one numeric call form (the filter designers) keeps its help
// as one record and answers MODULE('help'): a first argument that is the
// text 'help' (any case), which its numeric first argument never is.
struct FunctionHelp {
    const char* moduleName;  // "orxequirip"
    const char* summary;     // one line: what the module does
    const char* errorId;     // identifier of its errors
    CommandHelp help;
};

// True when the call was a help call: with 'help' alone the help is printed;
// with further arguments the call raises `errorId` (there are no topics).
// False for every other call, which the module then runs as before.
bool answerHelpCall(const FunctionHelp& help, int nrhs, const ovaArray* const* prhs);

}  // namespace kit

#endif
