/*
 * Runs script statements from a stream in one of two ways. Without a prompt the input is read
 * whole, up to a size limit, and run as one program by runReported, which turns exceptions into an
 * exit status. With a prompt, lines gather in a pending text that is tried after each line and
 * kept when the parser reports something left open. In both ways the script's output is flushed
 * before an error or interruption is described, so that the two appear in order.
 */
#include "session.h"

#include <sstream>
#include <string>

#include "bytes/file_bytes.h"

namespace orvana::script {

namespace {

// Reads all of `in`, refusing more than a script file may hold.
bool readWhole(std::istream& in, std::string& text, std::ostream& errors) {
    std::ostringstream all;
    char buffer[1 << 16];
    size_t total = 0;
    // The last, partly filled read fails but still has a count above 0, so its bytes are kept; the
    // next read counts 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        total += static_cast<size_t>(in.gcount());
        // Tested before the chunk is stored, so endless input cannot fill the memory.
        if (total > kMaxScriptFileSize) {
            errors << "Error: standard input holds more than " << benchkit::describeByteCount(kMaxScriptFileSize)
                   << ", the most a script may hold\n";
            return false;
        }
        all.write(buffer, in.gcount());
    }
    text = all.str();
    return true;
}

}  // namespace

std::string describeInterrupt(const ScriptInterrupt& stop) {
    std::string text = "Interrupted (Ctrl-C)";
    if (!stop.where.file.empty()) {
        text += " at " + stop.where.file + ":" + std::to_string(stop.where.line);
        if (!stop.where.function.empty()) text += " in " + stop.where.function + "()";
    }
    return text + "\n";
}

LineSource linesOf(std::istream& in) {
    // The returned function holds a reference, so the stream must outlive it.
    return [&in](std::string& line) { return std::getline(in, line) ? LineRead::Line : LineRead::End; };
}

int runSession(Interpreter& interp, std::istream& in, std::ostream& errors, std::ostream* prompt) {
    if (prompt) return runPromptedSession(interp, linesOf(in), errors, *prompt);
    std::string text;
    if (!readWhole(in, text, errors)) return 1;
    return runReported(
        interp,
        [&] {
            interp.runText(text, "<stdin>");
            return 0;
        },
        errors);
}

int runReported(Interpreter& interp, const std::function<int()>& work, std::ostream& errors) {
    try {
        return work();
    } catch (const ScriptExit& e) {
        return e.status;
    } catch (const ScriptInterrupt& stop) {
        interp.out().flush();
        errors << describeInterrupt(stop);
        return kInterruptedStatus;
    } catch (const ScriptError& e) {
        interp.out().flush();
        errors << Interpreter::describeError(e);
        return 1;
    }
}

int runPromptedSession(Interpreter& interp, const LineSource& lines, std::ostream& errors, std::ostream& prompt) {
    std::string pending, line;
    while (true) {
        prompt << (pending.empty() ? ">> " : ".. ") << std::flush;
        const LineRead got = lines(line);
        if (got == LineRead::End) break;
        if (got == LineRead::Interrupted) {
            // The terminal showed ^C on the line being typed: start afresh.
            pending.clear();
            prompt << "\n";
            continue;
        }
        pending += line + "\n";
        try {
            // The whole pending text is run again with each added line: "y = [1 2;" fails with
            // "missing ']'" and stays, then "3 4]" is appended and both lines run together.
            interp.runText(pending, "<stdin>");
        } catch (const ScriptExit& e) {
            prompt << "\n";
            return e.status;
        } catch (const ScriptInterrupt& stop) {
            interp.out().flush();
            errors << describeInterrupt(stop);
        } catch (const ScriptError& e) {
            // Only the parser says "missing '...'": an open block or bracket
            // at the end of the text, so wait for the lines that close it.
            if (e.identifier == "orvana:syntax" && e.message.rfind("missing '", 0) == 0) continue;
            interp.out().flush();
            errors << Interpreter::describeError(e);
        }
        // Reached after success and after a reported error, but skipped by the continue above,
        // which keeps the open text.
        pending.clear();
    }
    prompt << "\n";
    return 0;
}

}  // namespace orvana::script
