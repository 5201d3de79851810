// Calls of extension modules from scripts: converts values to host arrays
// and back, and turns a module's error into a ScriptError.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "interpreter.h"

struct ovaArray;

namespace orvana::script {

class HostModules : public ModuleHost {
public:
    // `dirs` are searched for NAME.so in order; console text of modules goes
    // to out, their warnings to err.
    HostModules(std::vector<std::string> dirs, std::ostream& out, std::ostream& err);
    ~HostModules() override;  // runs the modules' exit functions
    HostModules(const HostModules&) = delete;
    HostModules& operator=(const HostModules&) = delete;

    bool has(const std::string& name) override;
    std::vector<Value> call(const std::string& name, int nargout, const std::vector<Value>& args) override;
    std::vector<Value> callCapturing(const std::string& name, int nargout, const std::vector<Value>& args,
                                     std::string& console) override;

private:
    static void print(const char* text, void* ctx);  // the host's print sink
    std::vector<std::string> dirs_;
    std::ostream& out_;
    std::ostream& err_;
    std::string* capture_ = nullptr;  // while set, console text goes here
};

// Conversions, exposed for tests.  toArray returns a new array the caller owns.
ovaArray* toArray(const Value& v);
Value fromArray(const ovaArray* a);

}  // namespace orvana::script
