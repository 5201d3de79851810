// Feeds arbitrary text to the foreign-function declaration parser.  It may
// only accept a declaration or refuse it with a script error of its own
// identifier that names the caller; a declaration it accepts, written out
// again in the plain form, must read back to the same one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foreign_signature.h"
#include "value.h"

namespace foreign = orvana::script::foreign;

namespace {

std::string written(const foreign::Declaration& d) {
    std::string text = std::string(foreign::typeName(d.result)) + " " + d.function + "(";
    for (std::size_t i = 0; i < d.params.size(); ++i) text += (i ? ", " : "") + std::string(foreign::typeName(d.params[i]));
    return text + ")";
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    foreign::Declaration d;
    try {
        d = foreign::parseDeclaration(text, "libdeclare");
    } catch (const orvana::script::ScriptError& e) {
        if (e.identifier != "orvana:foreign" || e.message.rfind("libdeclare: ", 0) != 0) __builtin_trap();
        return 0;
    }
    if (d.function.empty() || (d.function[0] >= '0' && d.function[0] <= '9')) __builtin_trap();
    for (char c : d.function)
        if (!isNameCharacter(c)) __builtin_trap();
    for (foreign::CType p : d.params)
        if (p == foreign::CType::Void) __builtin_trap();

    const foreign::Declaration again = foreign::parseDeclaration(written(d), "libdeclare");
    if (again.result != d.result || again.function != d.function || again.params != d.params) __builtin_trap();
    (void)foreign::covered(d.result, d.params);
    if (foreign::thunkName(d.result, d.params).size() < 5) __builtin_trap();
    return 0;
}
