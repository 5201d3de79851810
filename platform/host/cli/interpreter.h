// Runs parsed scripts: workspaces, statements, expressions, function
// look-up (local functions, built-ins, NAME.orv files, modules).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ast.h"
#include "ops.h"
#include "value.h"

namespace orvana::script {

// Calls of names that are neither variables, built-ins nor script
// functions: the CLI binds this to the host's modules, tests to a fake.
class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    virtual bool has(const std::string& name) = 0;
    // Throws ScriptError carrying the module's identifier and text.
    virtual std::vector<Value> call(const std::string& name, int nargout, const std::vector<Value>& args) = 0;
    // call, with the console text the module prints appended to `console`
    // instead of shown (its warnings are still shown).  help uses it so that
    // a module's help can be returned as a value.
    virtual std::vector<Value> callCapturing(const std::string& name, int nargout, const std::vector<Value>& args,
                                             std::string& /*console*/) {
        return call(name, nargout, args);
    }
};

// The largest script or function file read; a larger one is refused.
inline constexpr size_t kMaxScriptFileSize = size_t{16} << 20;

class Interpreter;
using Builtin = std::function<std::vector<Value>(Interpreter&, std::vector<Value>& args, int nargout)>;

class Interpreter {
public:
    Interpreter(std::ostream& out, std::ostream& err, ModuleHost* modules = nullptr);
    ~Interpreter();

    // Folders searched for NAME.orv, in order.
    void setFunctionPath(std::vector<std::string> dirs) { path_ = std::move(dirs); }
    void addFunctionFolder(const std::string& dir);
    // Seconds from an arbitrary origin; tests install their own clock.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    // Asked before each statement, at each turn of a loop and while pause()
    // waits: true, once per request, when the user asked to stop (Ctrl-C).
    // The script then ends with ScriptInterrupt.
    void setInterruptCheck(std::function<bool()> check) { interruptCheck_ = std::move(check); }
    // How pause() waits.  The default sleeps in slices of at most 50 ms and
    // wakes early when interrupted; tests install one that only records.
    void setSleeper(std::function<void(double seconds)> sleeper) { sleeper_ = std::move(sleeper); }
    // Replaces or adds a built-in; an empty function removes it.  Embedders
    // (the fuzz target) use it to keep scripts away from files.
    void setBuiltin(const std::string& name, Builtin fn);
    // Stops a script after this many statements (0: no limit), so that an
    // embedder can bound endless loops.
    void setStatementLimit(size_t limit) { statementLimit_ = limit; }
    // Texts returned by argv(k); nargin at script level is their count.
    void setScriptArguments(std::vector<std::string> args) { scriptArgs_ = std::move(args); }

    // Run in the base workspace.  Throw ScriptError for an uncaught error.
    void runFile(const std::string& path);
    void runText(const std::string& text, const std::string& name);

    // "Error: ..." with identifier and every place, innermost first.
    static std::string describeError(const ScriptError& e);

    // --- used by the built-ins ---
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }
    double now() const { return clock_(); }
    void sleep(double seconds) { sleeper_(seconds); }
    // True when an interrupt was requested and not yet acted on.
    bool interruptRequested();
    // Throws ScriptInterrupt when an interrupt is pending (pause() and the
    // loops call it; the running statement fills in the place).
    void stopIfInterrupted();
    double ticStart = -1;
    const std::vector<std::string>& scriptArguments() const { return scriptArgs_; }
    // Folder of the file that is running, "" for text.
    std::string currentFolder() const;
    const Value* variable(const std::string& name) const;
    // The help text of a name: a function's doc comment, a built-in's usage
    // or a module's own help (the module is called with 'help' and `topics`).
    std::string helpText(const std::string& name, const std::vector<Value>& topics);

private:
    // One workspace: the base script's or a running function's.
    struct Frame {
        std::map<std::string, Value> vars;
        std::shared_ptr<Program> program;  // its local functions
        std::string file;
        std::string function;  // "" for the base workspace
    };
    enum class Flow { Normal, Break, Continue, Return };
    struct EndContext {
        const Value* base;
        size_t pos, count;
    };

    void runProgram(const std::shared_ptr<Program>& prog);
    void sleepInSlices(double seconds);
    Flow execBlock(const Block& block);
    Flow execStatement(const Stmt& st);
    Flow execStatementBody(const Stmt& st);
    void assignTo(const Expr& target, const Value& rhs);
    bool appendInPlace(const Stmt& st);
    void assignChain(Value& cur, const std::vector<const Expr*>& chain, size_t pos, const Value& rhs, const std::string& name);
    void display(const std::string& name, const Value& v);

    Value eval(const Expr& e);
    std::vector<Value> evalMulti(const Expr& e, int nargout);
    std::vector<Value> evalArguments(const Expr& call);
    std::vector<IndexArg> evalIndices(const Expr& call, const Value& base);
    Value field(const Value& base, const Expr& e);
    std::string fieldName(const Expr& e);

    std::vector<Value> callFunction(const std::string& name, std::vector<Value>& args, int nargout);
    std::vector<Value> callUser(const std::shared_ptr<Function>& fn, const std::shared_ptr<Program>& prog,
                                std::vector<Value>& args, int nargout);
    std::shared_ptr<Program> findFunctionFile(const std::string& name);

    // Counts `weight` levels of the depth budget while it lives.
    struct Nest {
        Nest(Interpreter& interpreter, int levels);
        ~Nest() { in.depth_ -= weight; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        Interpreter& in;
        int weight;
    };

    Frame& frame() { return *frames_.back(); }
    const Frame& frame() const { return *frames_.back(); }

    std::ostream& out_;
    std::ostream& err_;
    ModuleHost* modules_;
    std::vector<std::string> path_;
    std::vector<std::string> scriptArgs_;
    std::function<double()> clock_;
    std::function<bool()> interruptCheck_;
    std::function<void(double)> sleeper_;
    bool interrupted_ = false;  // asked for, not yet thrown
    std::map<std::string, Builtin> builtins_;
    std::map<std::string, std::shared_ptr<Program>> fileCache_;  // by path
    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<EndContext> endStack_;
    int depth_ = 0;  // levels of the depth budget in use
    const char* stackTop_ = nullptr;  // where the outermost level began
    size_t stackAllowance_ = 0;
    size_t statementLimit_ = 0, statements_ = 0;
};

// "s.a(...)" style name of an indexed expression, for error texts.
std::string exprName(const Expr& e);

// Register the language's built-in functions (builtins.cpp,
// builtins_numeric.cpp, builtins_signal.cpp, builtins_help.cpp,
// builtins_plot.cpp).
void registerBuiltins(std::map<std::string, Builtin>& table);
void registerNumericBuiltins(std::map<std::string, Builtin>& table);
void registerSignalBuiltins(std::map<std::string, Builtin>& table);
void registerHelpBuiltins(std::map<std::string, Builtin>& table);
void registerPlotBuiltins(std::map<std::string, Builtin>& table);
// The usage text of a built-in for help, "" when it has none.
std::string builtinUsage(const std::string& name);

}  // namespace orvana::script
