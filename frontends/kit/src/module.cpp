// Module entry: call checks, command lookup by the module's rule, status
// reporting, and the help, info and last-error commands.
#include "kit/module.h"

#include <strings.h>

#include <cstring>

#include "kit/arguments.h"

namespace kit {

// Positions count from 1, as a script user counts: position 1 is prhs_[0]. Anything outside 1 to
// nrhs_ gives null, so handlers can ask for an optional argument without checking the count first.
const ovaArray* Call::argument(int position) const {
    if (position < 1 || position > nrhs_) return nullptr;
    return prhs_[position - 1];
}

// Takes over the value in every case: it ends up in the slot or is destroyed here, so the caller
// must not use or free it afterwards.
void Call::setResult(int slot, ovaArray* value) {
    // The host always provides slot 0, even when no result was requested.
    const int slots = nlhs_ > 0 ? nlhs_ : 1;
    if (slot < 0 || slot >= slots) {
        ovaDestroyArray(value);
        return;
    }
    // A slot may be set twice in one call; the earlier array is destroyed first so that it does
    // not leak.
    if (plhs_[slot] != nullptr) ovaDestroyArray(plhs_[slot]);
    plhs_[slot] = value;
}

// A script that asked for the slot gets the status as a number and must check it itself, even when
// it is an error. Without that slot, a non-zero status is raised instead: with nlhs_ 0 and slot 0,
// status 5 raises and status 0 does nothing.
void Call::reportStatus(int status, int slot) {
    if (nlhs_ > slot) {
        setResult(slot, ovaCreateDoubleScalar(status));
        return;
    }
    if (status != 0) {
        const char* text = module_.lastErrorText != nullptr ? module_.lastErrorText() : nullptr;
        raise("%s error: %s", module_.product, text != nullptr ? text : "");
    }
}

namespace {

// The word as the rows are compared with it: WholeName without the prefix
// (matched case-sensitively: "VORMAK_connect" keeps it), LeadingCharacters
// upper-cased.
std::string comparedName(const Module& module, const std::string& word) {
    if (module.matching == Matching::LeadingCharacters) return upperCased(word);
    const std::size_t prefixLength = std::strlen(module.prefix);
    return word.compare(0, prefixLength, module.prefix) == 0 ? word.substr(prefixLength) : word;
}

// LeadingCharacters compares only the first characters of the row's name, or its whole length when
// the row gives 0. A row OPENFILE with 4 characters accepts OPEN and OPENING but not OPE. The word
// arrives upper-cased and the row is taken as written, so rows have to be in upper case to match
// in this mode.
bool matches(const Module& module, const Command& command, const std::string& name) {
    if (module.matching == Matching::WholeName) return strcasecmp(command.name, name.c_str()) == 0;
    const std::size_t characters = command.characters != 0 ? command.characters : std::strlen(command.name);
    return name.compare(0, characters, command.name, characters) == 0;
}

// The first match wins, so row order matters with LeadingCharacters: a row that compares fewer
// characters hides later rows that begin the same way.
const Command* findCompared(const Module& module, const std::string& name) {
    for (const CommandGroup& group : module.groups) {
        for (const Command& command : group.commands) {
            if (matches(module, command, name)) return &command;
        }
    }
    return nullptr;
}

}  // namespace

const Command* findCommand(const Module& module, const std::string& word) {
    return findCompared(module, comparedName(module, word));
}

// Checks run from the outside in: result count, kind of the first argument, readable text, then
// the command lookup. Each raise ends the call, which is why *word and command->handler can be
// used below without another test.
void dispatch(const Module& module, int nlhs, ovaArray** plhs, int nrhs, const ovaArray** prhs) {
    Call call(module, nlhs, plhs, nrhs, prhs);
    if (module.maxResults && nlhs > *module.maxResults) raise("Too many result parameters");
    const ovaArray* first = call.argument(1);
    // A module whose first argument may be numeric or missing supplies otherCalls and receives the
    // whole call here; the others insist on a command word.
    if (first == nullptr || !ovaIsChar(first)) {
        if (module.otherCalls != nullptr) {
            module.otherCalls(call);
            return;
        }
        raise("First argument should be a string identifying %s function name", module.product);
    }
    const std::optional<std::string> word = readText(first);
    const bool byWholeName = module.matching == Matching::WholeName;
    if (!word) {
        if (byWholeName) raise("Error parsing %s function name", module.product);
        raise("Error parsing input string");
    }
    // Does the two steps of findCommand separately because the error message below shows the
    // compared name, that is, the word without its prefix.
    const std::string name = comparedName(module, *word);
    const Command* command = findCompared(module, name);
    // A row may have no handler. It is then refused here like an unknown word, although
    // helpCommand still finds and describes it.
    if (command == nullptr || command->handler == nullptr) {
        if (byWholeName) {
            raise("Function name '%s' unrecognised. See \"%s('help')\" for a list of supported commands.",
                  name.c_str(), module.moduleName);
        }
        raise("Unrecognised input\n");
    }
    command->handler(call);
}

namespace {

void replaceAll(std::string& text, const std::string& placeholder, const char* value) {
    const std::size_t length = std::strlen(value);
    // The search resumes behind the inserted value, so a value that contains its own placeholder
    // is not expanded again and the loop ends.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + length)) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

// The module's texts are inserted in list order, so a piece may refer to a later piece but not to
// an earlier one. Placeholders that match nothing stay in the text.
std::string withPlaceholders(const Module& module, const char* command, const char* text) {
    std::string result = text;
    // The module's own texts first: they may name the module too.
    for (const HelpText& piece : module.helpTexts) replaceAll(result, "{" + std::string(piece.name) + "}", piece.text);
    replaceAll(result, "{product}", module.product);
    replaceAll(result, "{module}", module.moduleName);
    replaceAll(result, "{prefix}", module.prefix);
    replaceAll(result, "{command}", command);
    return result;
}

namespace {

// A command's detailed help with its placeholders replaced before the
// layout, so that a text that takes several lines is indented as one.
std::string detailsOf(const Module& module, const Command& command) {
    // Null stays apart from empty text: an absent part becomes nullopt here and null again below,
    // so detailedText can tell that it is missing.
    const auto replaced = [&](const char* text) {
        return text != nullptr ? std::optional(withPlaceholders(module, command.name, text)) : std::nullopt;
    };
    const std::optional<std::string> summary = replaced(command.summary), usage = replaced(command.details.usage),
                                     arguments = replaced(command.details.arguments),
                                     example = replaced(command.details.example);
    const auto text = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
    // The copied help only points into the local strings above, so they have to live until
    // detailedText has returned its own string.
    CommandHelp help = command.details;
    help.usage = text(usage);
    help.arguments = text(arguments);
    help.example = text(example);
    return detailedText(command.name, text(summary), help);
}

}  // namespace

// With a text as second argument it describes that one command; with none, or with one that is not
// text, it prints the listing of all groups.
void helpCommand(Call& call) {
    const Module& module = call.module();
    const ovaArray* topic = call.argument(2);
    if (topic != nullptr && ovaIsChar(topic)) {
        const std::optional<std::string> name = readText(topic);
        if (!name) {
            raise("%s 'help': the command name is not a text of at most %zu characters", module.product,
                  kTextBufferSize - 1);
        }
        const Command* command = findCommand(module, *name);
        if (command == nullptr) {
            raise("%s 'help': no command is named '%s'. See \"%s('help')\" for a list of supported commands.",
                  module.product, name->c_str(), module.moduleName);
        }
        // The usage text decides whether a command counts as having detailed help; a row with
        // arguments or an example but no usage gets this notice.
        if (command->details.usage == nullptr) {
            orxPrintf("\n");
            orxPrintf("    No detailed help is available at this time. Please use the\n");
            orxPrintf("    generic help command: \"%s('help')\"\n", module.moduleName);
            orxPrintf("\n");
            return;
        }
        // The help goes through "%s" so that percent signs in it are printed as they stand.
        orxPrintf("%s", detailsOf(module, *command).c_str());
        return;
    }
    orxPrintf("\n");
    orxPrintf("    This is %s for Orvana help. The following commands are available:\n", module.product);
    for (const CommandGroup& group : module.groups) {
        if (group.heading != nullptr) orxPrintf("\n    %s:\n", group.heading);
        for (const Command& command : group.commands) {
            // A command without a summary is left out of the listing but can still be called and
            // looked up by name.
            if (command.summary != nullptr) {
                // Six blanks come before the name, which is padded to 25 characters. The test
                // helper listedCommands finds names by exactly this indent, so both have to change
                // together.
                orxPrintf("      %-25s %s\n", command.name, withPlaceholders(module, command.name, command.summary).c_str());
            }
        }
    }
    orxPrintf("\n    Type \"%s('help', '<command>')\" to find out more about each of the commands above.\n",
              module.moduleName);
}

void infoCommand(Call& call) { orxPrintf("%s", call.module().infoLine); }

// A module without an error function, or one whose function returns null, answers with an empty
// text rather than an error.
void lastErrorCommand(Call& call) {
    const char* text = call.module().lastErrorText != nullptr ? call.module().lastErrorText() : nullptr;
    reportValue(call, ovaCreateString(text != nullptr ? text : ""));
}

// Returns true when the call was a help request and has been answered, so the caller should stop;
// false means the call should go on as an ordinary one. Only the first argument is looked at, in
// any letter case.
bool answerHelpCall(const FunctionHelp& help, int nrhs, const ovaArray* const* prhs) {
    if (nrhs < 1) return false;
    const std::optional<std::string> word = readText(prhs[0]);
    if (!word || strcasecmp(word->c_str(), "help") != 0) return false;
    // A second argument is refused rather than ignored, so nobody takes the general help for an
    // answer about one topic.
    if (nrhs > 1) {
        raiseWithId(help.errorId, "%s 'help' takes no argument 2: the module has one call form, which %s('help') "
                    "describes in full.", help.moduleName, help.moduleName);
    }
    orxPrintf("%s", detailedText(help.moduleName, help.summary, help.help).c_str());
    return true;
}

}  // namespace kit
