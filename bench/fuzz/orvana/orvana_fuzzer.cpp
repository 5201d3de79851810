// Runs arbitrary bytes as an orvana script.  Any outcome but a script error
// or a normal end is a finding: crashes, leaks, undefined behaviour, hangs.
// Built-ins that reach files or libraries are replaced or removed, and a
// statement limit ends endless loops.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "interpreter.h"
#include "svgplot.h"

using namespace orvana::script;

namespace {

std::vector<Value> plotToNothing(Interpreter&, std::vector<Value>& a, int) {
    if (a.size() == 4 && !a[1].isStruct() && !a[2].isStruct() && a[3].isChar() && !a[1].isComplex() && !a[2].isComplex())
        (void)svgLinePlot(a[1].data, a[2].data, a[3].str());
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::ostringstream out, err;
    Interpreter in(out, err);
    for (const char* name : {"addpath", "loadlib", "libdeclare", "calllib", "unloadlib", "libthunks", "libisloaded"})
        in.setBuiltin(name, nullptr);
    in.setBuiltin("svgplot", plotToNothing);
    in.setStatementLimit(20000);
    in.setClock([] { return 0.0; });
    in.setSleeper([](double) {});  // pause(86400) must not stall the run
    try {
        in.runText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.orv");
    } catch (const ScriptError& e) {
        (void)Interpreter::describeError(e);
    } catch (const ScriptExit&) {
    }
    return 0;
}
