#include "session.h"

#include <sstream>
#include <string>

namespace orvana::script {

int runSession(Interpreter& interp, std::istream& in, std::ostream& errors, std::ostream* prompt) {
    if (!prompt) {
        std::ostringstream all;
        all << in.rdbuf();
        try {
            interp.runText(all.str(), "<stdin>");
        } catch (const ScriptExit& e) {
            return e.status;
        } catch (const ScriptError& e) {
            interp.out().flush();
            errors << Interpreter::describeError(e);
            return 1;
        }
        return 0;
    }
    std::string pending, line;
    while (true) {
        *prompt << (pending.empty() ? ">> " : ".. ") << std::flush;
        if (!std::getline(in, line)) break;
        pending += line + "\n";
        try {
            interp.runText(pending, "<stdin>");
        } catch (const ScriptExit& e) {
            *prompt << "\n";
            return e.status;
        } catch (const ScriptError& e) {
            // Only the parser says "missing '...'": an open block or bracket
            // at the end of the text, so wait for the lines that close it.
            if (e.identifier == "orvana:syntax" && e.message.rfind("missing '", 0) == 0) continue;
            interp.out().flush();
            errors << Interpreter::describeError(e);
        }
        pending.clear();
    }
    *prompt << "\n";
    return 0;
}

}  // namespace orvana::script
