// pause() and Ctrl-C inside the interpreter and the prompted session: a
// recording sleeper and an interrupt flag of the test's own stand in for the
// clock and the signal, so nothing here waits in real time.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "interpreter.h"
#include "session.h"

using namespace orvana::script;

namespace {

// An interpreter whose pause() only records and moves a test clock, and
// whose Ctrl-C is `pressCtrlC()` (also a built-in of that name).
struct Bench {
    std::ostringstream out, err;
    Interpreter in{out, err};
    double now = 100;
    std::vector<double> slept;
    bool ctrlC = false;

    Bench() {
        in.setClock([this] { return now; });
        in.setSleeper([this](double seconds) {
            slept.push_back(seconds);
            now += seconds;
        });
        in.setInterruptCheck([this] {
            const bool pressed = ctrlC;
            ctrlC = false;
            return pressed;
        });
        in.setBuiltin("pressCtrlC", [this](Interpreter&, std::vector<Value>&, int) {
            ctrlC = true;
            return std::vector<Value>{};
        });
    }

    // Runs the text; the place where an interrupt stopped it, or "" when it ran to its end.
    std::string interruptedAt(const std::string& text) {
        try {
            in.runText(text, "t.orv");
        } catch (const ScriptInterrupt& stop) {
            return describeInterrupt(stop);
        }
        return "";
    }
};

TEST(Pause, SleepsThroughTheSleeperAndTheClockSeesIt) {
    Bench bench;
    EXPECT_EQ(bench.interruptedAt("tic; pause(2.5); pause(0); t = toc; disp(t)"), "");
    EXPECT_EQ(bench.slept, (std::vector<double>{2.5, 0}));
    EXPECT_EQ(bench.out.str(), "2.5000\n");
}

TEST(Pause, RefusesWhatIsNoNumberOfSeconds) {
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"pause(-1)", "pause needs seconds from 0 to 86400, not -1"},
        {"pause(86401)", "pause needs seconds from 0 to 86400, not 86401"},
        {"pause(NaN)", "pause needs seconds from 0 to 86400, not NaN"},
        {"pause(Inf)", "pause needs seconds from 0 to 86400, not Inf"},
        {"pause([1 2])", "the seconds of pause must be a scalar, not 1x2 double"},
        {"pause('1')", "pause needs the seconds to wait as a number, not 1x1 char"},
        {"pause(1i)", "the seconds of pause"},
        {"pause()", "pause takes 1 argument, not 0"},
    };
    for (const auto& c : cases) {
        Bench bench;
        try {
            bench.in.runText(c.call, "t.orv");
            ADD_FAILURE() << c.call << " was accepted";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.message.rfind(c.error, 0), 0u) << c.call << ": " << e.message;
        }
        EXPECT_TRUE(bench.slept.empty()) << c.call;
    }
}

// Ctrl-C stops a script between statements, at each turn of a loop (even
// one with an empty body) and before a pause; try/catch does not stop it, and
// the place named is the innermost statement that ran.
TEST(Interrupt, StopsLoopsPausesAndFunctionsButNotTry) {
    const struct {
        const char* name;
        const char* script;
        const char* where;  // describeInterrupt
    } cases[] = {
        {"while_with_body", "n = 0;\nwhile true\n  n = n + 1;\n  if n == 3, pressCtrlC(); end\nend",
         "Interrupted (Ctrl-C) at t.orv:2\n"},
        {"empty_while", "pressCtrlC();\nwhile true\nend", "Interrupted (Ctrl-C) at t.orv:2\n"},
        {"empty_for", "pressCtrlC();\nfor k = 1:1e8\nend", "Interrupted (Ctrl-C) at t.orv:2\n"},
        {"next_statement", "pressCtrlC();\ndisp('not shown')", "Interrupted (Ctrl-C) at t.orv:2\n"},
        {"pause", "pressCtrlC(); pause(5)", "Interrupted (Ctrl-C) at t.orv:1\n"},
        {"try_does_not_catch", "try\n  pressCtrlC();\n  while true, end\ncatch\n  disp('caught')\nend",
         "Interrupted (Ctrl-C) at t.orv:3\n"},
        {"inside_a_function", "spin()\nfunction spin()\n  pressCtrlC();\n  while true, end\nend",
         "Interrupted (Ctrl-C) at t.orv:4 in spin()\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        EXPECT_EQ(bench.interruptedAt(c.script), c.where);
        EXPECT_EQ(bench.out.str(), "");
        EXPECT_TRUE(bench.slept.empty()) << "a pending Ctrl-C keeps pause from starting";
    }
}

// A Ctrl-C that arrives while pause() waits ends the wait and the script.
TEST(Interrupt, EndsAPauseThatIsWaiting) {
    Bench bench;
    bench.in.setSleeper([&](double seconds) {
        bench.slept.push_back(seconds);
        bench.ctrlC = true;  // pressed half way
        EXPECT_TRUE(bench.in.interruptRequested());
    });
    EXPECT_EQ(bench.interruptedAt("disp(1)\npause(60)\ndisp(2)"), "Interrupted (Ctrl-C) at t.orv:2\n");
    EXPECT_EQ(bench.slept, std::vector<double>{60});
    EXPECT_EQ(bench.out.str(), "1\n");
    // Acted on once: the next script runs.
    EXPECT_EQ(bench.interruptedAt("disp(3)"), "");
}

// At the prompt a Ctrl-C stops the statement and keeps the workspace; one
// while typing drops the line; without a prompt it ends the session.
TEST(Interrupt, PromptComesBackWithTheWorkspaceKept) {
    Bench bench;
    const std::vector<std::pair<LineRead, std::string>> typed = {
        {LineRead::Line, "x = 5;"},   {LineRead::Line, "while true, x = x + 0; pressCtrlC(); end"},
        {LineRead::Line, "if x > 1"}, {LineRead::Interrupted, ""},
        {LineRead::Line, "disp(x)"},
    };
    size_t next = 0;
    const LineSource lines = [&](std::string& line) {
        if (next == typed.size()) return LineRead::End;
        line = typed[next].second;
        return typed[next++].first;
    };
    std::ostringstream prompt;
    EXPECT_EQ(runPromptedSession(bench.in, lines, bench.err, prompt), 0);
    EXPECT_EQ(bench.out.str(), "5\n");
    EXPECT_EQ(bench.err.str(), "Interrupted (Ctrl-C) at <stdin>:1\n");
    EXPECT_EQ(prompt.str(), ">> >> >> .. \n>> >> \n");

    Bench piped;
    std::istringstream text("disp(1)\npressCtrlC();\ndisp(2)\n");
    EXPECT_EQ(runSession(piped.in, text, piped.err, nullptr), kInterruptedStatus);
    EXPECT_EQ(piped.out.str(), "1\n");
    EXPECT_EQ(piped.err.str(), "Interrupted (Ctrl-C) at <stdin>:3\n");
}

// Endless input is not read without end: a script is at most 16 MiB.
TEST(Session, RefusesStandardInputLargerThanAScript) {
    struct Endless : std::streambuf {
        char blanks[4096];
        Endless() {
            std::fill(std::begin(blanks), std::end(blanks), ' ');
            setg(blanks, blanks, std::end(blanks));
        }
        int_type underflow() override {
            setg(blanks, blanks, std::end(blanks));
            return ' ';
        }
    } endless;
    std::istream in(&endless);
    Bench bench;
    EXPECT_EQ(runSession(bench.in, in, bench.err, nullptr), 1);
    EXPECT_EQ(bench.err.str(),
              "Error: standard input holds more than 16 MiB (16777216 bytes), the most a script may hold\n");
}

}  // namespace
