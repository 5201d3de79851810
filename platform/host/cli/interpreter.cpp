/*
 * Runs parsed scripts by walking their statements. execStatement puts the nesting guard, the
 * statement limit, the interrupt check and the error places around execStatementBody, which does
 * the work; a Flow value carries break, continue and return up through execBlock to the loop or
 * function concerned. callFunction decides what a name means, and callUser runs a script function
 * in its own frame on frames_. An error collects its places while it unwinds, with leftFunction
 * asking the next statement outward to add its line. An interrupt stays flagged until
 * stopIfInterrupted turns it into a ScriptInterrupt.
 */
#include "interpreter.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include <pthread.h>
#include <time.h>

#include "bytes/file_bytes.h"
#include "format.h"
#include "ops.h"
#include "parser.h"

namespace orvana::script {

namespace fs = std::filesystem;

namespace {

// Compared with frames_.size(), which includes the base frame.
constexpr size_t kMaxCallDepth = 200;

std::string readFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!benchkit::readFileBytes(path, bytes, error, benchkit::FileFormat{"script file", kMaxScriptFileSize})) fail(error);
    return std::string(bytes.begin(), bytes.end());
}

// Builds the value that a script's catch variable receives. The stack field has one row per place
// with the innermost first, the order in which the trace was filled; an error without places gives
// a stack of 0 rows.
Value errorStruct(const ScriptError& e) {
    Value s = Value::emptyStruct(1, 1, {"message", "identifier", "stack"});
    s.item(0, 0) = Value::text(e.message);
    s.item(0, 1) = Value::text(e.identifier);
    Value stack = Value::emptyStruct(e.trace.size(), 1, {"file", "name", "line"});
    for (size_t k = 0; k < e.trace.size(); ++k) {
        stack.item(k, 0) = Value::text(e.trace[k].file);
        stack.item(k, 1) = Value::text(e.trace[k].function);
        stack.item(k, 2) = Value::scalar(e.trace[k].line);
    }
    s.item(0, 2) = stack;
    return s;
}

}  // namespace

Interpreter::Interpreter(std::ostream& out, std::ostream& err, ModuleHost* modules)
    : out_(out), err_(err), modules_(modules) {
    // A steady clock does not jump when the system time is set, so differences between readings
    // stay meaningful.
    clock_ = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    sleeper_ = [this](double seconds) { sleepInSlices(seconds); };
    registerBuiltins(builtins_);
    // The base frame, in which top-level scripts run. callUser pops just the frames it pushed, so
    // this one and its variables last from one run to the next.
    frames_.push_back(std::make_unique<Frame>());
}

Interpreter::~Interpreter() = default;

void Interpreter::setBuiltin(const std::string& name, Builtin fn) {
    // An empty function takes the name out of the table, after which callFunction goes on to
    // function files and modules for it.
    if (fn) builtins_[name] = std::move(fn);
    else builtins_.erase(name);
}

bool Interpreter::interruptRequested() {
    // The answer sticks in interrupted_, because the check may hand out an interrupt just once, as
    // CtrlC::take does. A caller can therefore look without using it up; stopIfInterrupted clears
    // it.
    if (!interrupted_ && interruptCheck_ && interruptCheck_()) interrupted_ = true;
    return interrupted_;
}

void Interpreter::stopIfInterrupted() {
    if (!interruptRequested()) return;
    // Cleared before the throw, or the first statement of the next run would stop at once for the
    // same interrupt.
    interrupted_ = false;
    throw ScriptInterrupt{};
}

// Real time, not the script's clock: a replaced clock must not make a pause
// end early or never.  A signal cuts a slice short; the slices bound how
// long an interrupt that arrives another way waits to be seen.
void Interpreter::sleepInSlices(double seconds) {
    using namespace std::chrono;
    // The end is fixed once and the remaining time worked out anew each turn, so slices that run
    // long or are cut short do not add up to an error.
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (!interruptRequested()) {
        const auto left = end - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return;
        const auto slice = std::min<steady_clock::duration>(left, milliseconds(50));
        const auto ns = duration_cast<nanoseconds>(slice).count();
        // nanosleep's result is not needed: if a signal ends the slice early, the loop looks at
        // the interrupt flag and the clock again. An interrupt ends the loop with the flag still
        // set for the next stopIfInterrupted.
        const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        ::nanosleep(&wait, nullptr);
    }
}

void Interpreter::addFunctionFolder(const std::string& dir) {
    // The newest folder goes to the front and is searched first.
    path_.insert(path_.begin(), dir);
    for (auto it = fileCache_.begin(); it != fileCache_.end();) {
        // A name not found before may exist in the new folder, so the null entries go. Files
        // already loaded stay cached.
        it = it->second ? std::next(it) : fileCache_.erase(it);  // forget misses
    }
}

std::string Interpreter::currentFolder() const {
    const std::string& file = frame().file;
    // A name that starts with '<' stands for a source that is no file on disk, so it has no
    // folder.
    if (file.empty() || file.front() == '<') return "";
    return fs::path(file).parent_path().string();
}

// Looks in the current frame alone: a function does not see the variables of its caller. Null
// means that the name is not a variable here.
const Value* Interpreter::variable(const std::string& name) const {
    auto it = frame().vars.find(name);
    return it == frame().vars.end() ? nullptr : &it->second;
}

void Interpreter::runFile(const std::string& path) {
    std::shared_ptr<Program> prog;
    try {
        prog = parseProgram(readFile(path), path);
    } catch (ScriptError& e) {
        if (e.trace.empty()) e.trace.push_back({path, 0, ""});
        throw;
    }
    if (prog->isFunctionFile) {
        // A file that begins with a function runs that function, with the script arguments as its
        // text parameters and no results requested.
        std::vector<Value> args;
        for (const std::string& a : scriptArgs_) args.push_back(Value::text(a));
        try {
            callUser(prog->functionList.front(), prog, args, 0);
        } catch (ScriptError& e) {
            // callUser set this to ask for the calling statement's line, but no script statement
            // made this call.
            e.leftFunction = false;
            throw;
        }
        return;
    }
    runProgram(prog);
}

void Interpreter::runText(const std::string& text, const std::string& name) { runProgram(parseProgram(text, name)); }

void Interpreter::runProgram(const std::shared_ptr<Program>& prog) {
    // The program runs in the current frame, so its variables remain there afterwards. The
    // reference outlives calls made by the script, because frames_ holds pointers and its growth
    // does not move a Frame.
    Frame& base = frame();
    auto savedProgram = base.program;
    std::string savedFile = base.file;
    // callFunction finds the script's own functions through program, and error places take their
    // name from file, so both must be set before the first statement runs.
    base.program = prog;
    base.file = prog->file;
    base.vars["nargin"] = Value::scalar(static_cast<double>(scriptArgs_.size()));
    // A destructor puts program and file back when an error or interrupt leaves as well. By then
    // the statements inside have already recorded their places under this file's name.
    struct Restore {
        Frame& f;
        std::shared_ptr<Program> p;
        std::string file;
        ~Restore() {
            f.program = p;
            f.file = file;
        }
    } restore{base, savedProgram, savedFile};
    execBlock(prog->body);
}

std::string Interpreter::describeError(const ScriptError& e) {
    std::string out = "Error: " + e.message;
    if (!e.identifier.empty()) out += " [" + e.identifier + "]";
    out += "\n";
    // Deep recursion leaves hundreds of places; the ends tell the story.
    const size_t head = 10, tail = 3;
    for (size_t k = 0; k < e.trace.size(); ++k) {
        // The extra 1 avoids replacing a single place with a line that says so. With 20 places, 0
        // to 9 are printed, then "7 more", and k = 16 lets the loop go on with 17, 18 and 19.
        if (e.trace.size() > head + tail + 1 && k == head) {
            out += "  ... " + std::to_string(e.trace.size() - head - tail) + " more\n";
            k = e.trace.size() - tail - 1;
            continue;
        }
        const Location& l = e.trace[k];
        // A module has no source line to show, just its name.
        if (l.file == kModulePlace) {
            out += "  in module " + l.function + "\n";
            continue;
        }
        out += "  at " + l.file + ":" + std::to_string(l.line);
        if (!l.function.empty()) out += " in " + l.function + "()";
        out += "\n";
    }
    return out;
}

namespace {

// The stack the interpreter may use: half of the running thread's, so that
// builds with large frames (sanitizers, no optimisation) stop in time too.
size_t stackAllowance() {
    // 8 MiB is the assumption when the thread's attributes cannot be read.
    size_t size = size_t{8} << 20;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size / 2;
}

}  // namespace

Interpreter::Nest::Nest(Interpreter& interpreter, int levels) : in(interpreter), weight(levels) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    // The outermost level marks where the stack began for this run; at depth 0 it is taken afresh,
    // since the next run may start from another place or thread.
    if (in.depth_ == 0) in.stackTop_ = here;
    if (in.stackAllowance_ == 0) in.stackAllowance_ = stackAllowance();
    // The stack grows towards lower addresses, so the difference is the space used since the
    // outermost level. The level count alone would not do, as the frame size differs between
    // builds.
    if (in.depth_ + weight > kDepthBudget || in.stackTop_ - here > static_cast<std::ptrdiff_t>(in.stackAllowance_))
        failId("orvana:depth", "calls and expressions nested too deeply (at most " + std::to_string(kDepthBudget) +
                                   " levels, a call counting " + std::to_string(kCallWeight) +
                                   ", within half of the stack); look for a runaway recursion or split long expressions");
    // Raised after the check: when a constructor throws, its destructor does not run, so nothing
    // would take the weight off again.
    in.depth_ += weight;
}

// --- statements ---

Interpreter::Flow Interpreter::execBlock(const Block& block) {
    // The first statement that gives something other than Normal ends the block, and its Flow goes
    // to the caller. Loops consume Break and Continue; an if passes them on.
    for (const auto& st : block) {
        Flow f = execStatement(*st);
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execStatement(const Stmt& st) {
    auto annotate = [&](ScriptError& e) {
        if (e.trace.empty() || e.leftFunction) {
            e.trace.push_back({frame().file, st.line, frame().function});
            e.leftFunction = false;
        }
    };
    try {
        Nest nest(*this, 1);
        // A limit of 0 means no limit. The count runs across functions and loop turns, not per
        // block.
        if (statementLimit_ && ++statements_ > statementLimit_)
            failId("orvana:steps", "the script ran more than " + std::to_string(statementLimit_) + " statements");
        stopIfInterrupted();
        return execStatementBody(st);
    } catch (ScriptError& e) {
        annotate(e);
        throw;
    } catch (ScriptInterrupt& stop) {
        // Inner statements see the interrupt first, so the place that is already filled in is the
        // exact one and must not be overwritten.
        if (stop.where.file.empty()) stop.where = {frame().file, st.line, frame().function};
        throw;
    } catch (const std::bad_alloc&) {
        // Turned into a ScriptError so that a script's try can catch it and the report gets a
        // place. This handler has to stand before the one for std::exception, its base class.
        ScriptError e("orvana:nomem", "out of memory");
        annotate(e);
        throw e;
    } catch (const std::exception& ex) {
        ScriptError e("orvana:internal", ex.what());
        annotate(e);
        throw e;
    }
}

void Interpreter::display(const std::string& name, const Value& v) { out_ << displayNamed(name, v); }

Interpreter::Flow Interpreter::execStatementBody(const Stmt& st) {
    switch (st.kind) {
    case StmtKind::Expression: {
        const Expr& e = *st.value;
        // A bare variable name displays that variable and leaves ans alone. A name that is no
        // variable falls through and is evaluated as a call.
        if (e.kind == ExprKind::Name) {
            if (const Value* v = variable(e.text)) {
                if (st.display) display(e.text, *v);
                return Flow::Normal;
            }
        }
        // No results are requested, yet a function may still give one, and that one becomes ans. A
        // call that gives nothing leaves the old ans in place.
        std::vector<Value> results = evalMulti(e, 0);
        if (!results.empty()) {
            frame().vars["ans"] = results.front();
            if (st.display) display("ans", results.front());
        }
        return Flow::Normal;
    }
    case StmtKind::Assign: {
        // When this returns true the assignment is done; when false, nothing has been evaluated
        // yet, so the general path below runs the right-hand side once.
        if (appendInPlace(st)) {
            if (st.display) display(st.targets.front()->text, *variable(st.targets.front()->text));
            return Flow::Normal;
        }
        Value rhs = eval(*st.value);
        assignTo(*st.targets.front(), rhs);
        if (st.display) {
            // For a target such as s.a(3) the walk down the first arguments ends at the name s,
            // and the whole variable is displayed.
            const Expr* root = st.targets.front().get();
            while (root->kind != ExprKind::Name) root = root->args[0].get();
            display(root->text, *variable(root->text));
        }
        return Flow::Normal;
    }
    case StmtKind::MultiAssign: {
        int wanted = static_cast<int>(st.targets.size());
        std::vector<Value> results = evalMulti(*st.value, wanted);
        // Checked before the first assignment, so a call that gives too few results changes none
        // of the targets.
        if (static_cast<int>(results.size()) < wanted)
            fail("'" + exprName(*st.value) + "' gave " + plural(results.size(), "result") + " but " + std::to_string(wanted) +
                 (wanted == 1 ? " was" : " were") + " requested");
        for (size_t k = 0; k < st.targets.size(); ++k) {
            // A null target discards its result, but it still counts in the number requested.
            if (!st.targets[k]) continue;
            assignTo(*st.targets[k], results[k]);
        }
        if (st.display)
            for (const auto& t : st.targets) {
                // Display starts after the last assignment, so a variable that is named twice
                // shows its final value both times.
                if (!t) continue;
                const Expr* root = t.get();
                while (root->kind != ExprKind::Name) root = root->args[0].get();
                display(root->text, *variable(root->text));
            }
        return Flow::Normal;
    }
    case StmtKind::If:
        for (size_t k = 0; k < st.conditions.size(); ++k)
            if (isTrue(eval(*st.conditions[k]))) return execBlock(st.blocks[k]);
        // Conditions and blocks pair up by index; one block more than there are conditions is the
        // else branch.
        if (st.blocks.size() > st.conditions.size()) return execBlock(st.blocks.back());
        return Flow::Normal;
    case StmtKind::For: {
        Value range = eval(*st.value);
        // The range is evaluated once and walked by columns: a 2x3 matrix gives three turns with a
        // 2x1 value each. An array with no rows gives no turns, even if it has columns.
        for (size_t j = 0; j < range.cols && range.rows > 0; ++j) {
            if (range.isStruct() && range.rows == 1) {
                frame().vars[st.name] = range.element(j);
            } else {
                std::vector<IndexArg> column(2);
                column[0].all = true;
                // Script indices start at 1, so column j of the loop is asked for as j + 1.
                column[1].value = Value::scalar(static_cast<double>(j + 1));
                frame().vars[st.name] = indexValue(range, column, "range");
            }
            // A loop with an empty body runs no statement that would notice an interrupt, so the
            // turn itself checks.
            stopIfInterrupted();
            Flow f = execBlock(st.blocks[0]);
            if (f == Flow::Break) break;
            // Return must leave the enclosing function too, so it is passed on, whereas Break ends
            // here and Continue simply starts the next turn.
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    }
    case StmtKind::While:
        while (isTrue(eval(*st.conditions[0]))) {
            // An empty body still counts against the embedder's statement limit.
            if (statementLimit_ && ++statements_ > statementLimit_)
                failId("orvana:steps", "the script ran more than " + std::to_string(statementLimit_) + " statements");
            stopIfInterrupted();
            Flow f = execBlock(st.blocks[0]);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    case StmtKind::Try: {
        // The error is copied into a value inside the handler, and the catch block runs after the
        // handler has ended, so an error in that block travels outward as a new one. A return or
        // break in the try body leaves through the first execBlock.
        Value caught;
        bool failed = false;
        try {
            return execBlock(st.blocks[0]);
        } catch (const ScriptError& e) {
            caught = errorStruct(e);
            failed = true;
        }
        if (failed && !st.name.empty()) frame().vars[st.name] = caught;
        return execBlock(st.blocks[1]);
    }
    case StmtKind::Break: return Flow::Break;
    case StmtKind::Continue: return Flow::Continue;
    case StmtKind::Return: return Flow::Return;
    }
    return Flow::Normal;
}

// s = [s x ...] and s = [s; x; ...]: the variable grows where it is, with
// the vector's amortised capacity, instead of being copied into a new
// array on every append.  Returns false when the statement has another
// form; the result is the same as the general path's.
bool Interpreter::appendInPlace(const Stmt& st) {
    const Expr& target = *st.targets.front();
    const Expr& m = *st.value;
    // The tests up to the evaluation of the parts must have no effects, because a false result
    // sends the same statement through the general path.
    if (target.kind != ExprKind::Name || m.kind != ExprKind::Matrix || m.rows.empty()) return false;
    bool horizontal = m.rows.size() == 1;
    // One row needs at least one element to append after the variable; with several rows, each may
    // hold just one element.
    if (horizontal ? m.rows[0].size() < 2 : std::any_of(m.rows.begin(), m.rows.end(), [](const auto& r) { return r.size() != 1; }))
        return false;
    const Expr& first = *m.rows[0][0];
    if (first.kind != ExprKind::Name || first.text != target.text) return false;
    const Value* current = variable(target.text);
    // An undefined name, a structure or an empty array is left to the general path with its own
    // rules and messages.
    if (!current || current->isStruct() || current->empty()) return false;

    Nest nest(*this, 1);
    std::vector<Value> parts;
    if (horizontal)
        for (size_t k = 1; k < m.rows[0].size(); ++k) parts.push_back(eval(*m.rows[0][k]));
    else
        for (size_t k = 1; k < m.rows.size(); ++k) parts.push_back(eval(*m.rows[k][0]));
    // The new parts are joined with each other first, so the variable's old contents are not
    // copied. This also makes added a separate value, so s = [s s] does not insert a vector into
    // itself.
    Value added = horizontal ? concatHorizontal(parts) : concatVertical(parts);
    Value& v = frame().vars[target.text];  // evaluating the parts may not change it, but look again
    // Storage is by column, so elements put at the end can form new columns of equal height, or
    // new rows of a single column. [1 2; 3 4] is stored as 1 3 2 4: the column 5 6 goes on the
    // end, but a new row would have to go in between.
    bool fits = !added.empty() && added.kind == v.kind && added.logical == v.logical && !added.isComplex() && !v.isComplex() &&
                (horizontal ? added.rows == v.rows : (added.cols == 1 && v.cols == 1));
    if (!fits) {
        // The parts are already evaluated, so the statement must be finished here by an ordinary
        // join; returning false would evaluate them a second time.
        parts.insert(parts.begin(), v);
        v = horizontal ? concatHorizontal(parts) : concatVertical(parts);
        return true;
    }
    // The size is checked before the data grows, so a refusal leaves the variable as it was.
    checkSize(static_cast<double>(horizontal ? v.rows : v.rows + added.rows), static_cast<double>(horizontal ? v.cols + added.cols : 1),
              "a joined array");
    v.data.insert(v.data.end(), added.data.begin(), added.data.end());
    // The shape follows the data: should the insertion run out of memory, rows * cols still
    // matches the elements present.
    if (horizontal) v.cols += added.cols;
    else v.rows += added.rows;
    return true;
}

// Looks a name up in the same order as callFunction, after variables, so the help describes what a
// call would reach.
std::string Interpreter::helpText(const std::string& name, const std::vector<Value>& topics) {
    if (const Value* v = variable(name)) return "'" + name + "' is a variable (" + v->describe() + ").\n";
    auto userHelp = [&](const Function& fn) {
        if (!fn.doc.empty()) return fn.doc;
        return "'" + name + "' is a function in " + fn.file + " without a doc comment.\n";
    };
    if (const auto& prog = frame().program) {
        auto local = prog->functions.find(name);
        if (local != prog->functions.end()) return userHelp(*local->second);
    }
    if (builtins_.count(name)) {
        std::string usage = builtinUsage(name);
        return usage.empty() ? "'" + name + "' is a built-in function; LANGUAGE.md describes it.\n" : usage;
    }
    if (auto file = findFunctionFile(name)) return userHelp(*file->functionList.front());
    if (modules_ && modules_->has(name)) {
        std::vector<Value> args{Value::text("help")};
        args.insert(args.end(), topics.begin(), topics.end());
        std::vector<Value> got;
        std::string text;
        try {
            // What the module prints while it answers is captured in text; rows of a text result
            // are added after it.
            got = modules_->callCapturing(name, 0, args, text);
        } catch (const ScriptError& e) {
            // With a topic the module has help; its refusal of the topic is the answer.
            if (!topics.empty()) throw;
            return "'" + name + "' is a module without help of its own ('" + name + "('help')' said: " + e.message + ").\n";
        }
        if (!got.empty() && got[0].isChar()) {
            for (const std::string& row : charRows(got[0])) {
                text += row;
                if (text.empty() || text.back() != '\n') text += "\n";
            }
        }
        return text;
    }
    failId("orvana:undefined", "help: no variable, function, built-in or module is named '" + name + "'");
}

// --- functions ---

std::shared_ptr<Program> Interpreter::findFunctionFile(const std::string& name) {
    // The cache also holds null for names that were not found, so repeated lookups of them do not
    // search the folders again.
    auto cached = fileCache_.find(name);
    if (cached != fileCache_.end()) return cached->second;
    std::shared_ptr<Program> found;
    for (const std::string& dir : path_) {
        fs::path candidate = fs::path(dir) / (name + ".orv");
        std::error_code ec;
        // The form with an error code does not throw, so a missing or unreadable folder is passed
        // over like one without the file.
        if (!fs::is_regular_file(candidate, ec)) continue;
        found = parseProgram(readFile(candidate.string()), candidate.string());
        // The first folder with a file of this name decides. If it has the wrong first function
        // the error leaves before the cache is written, so the next call reads the file again.
        if (!found->isFunctionFile || found->functionList.front()->name != name)
            fail("'" + candidate.string() + "' must begin with 'function ... " + name + "(...)'");
        break;
    }
    fileCache_[name] = found;
    return found;
}

std::vector<Value> Interpreter::callFunction(const std::string& name, std::vector<Value>& args, int nargout) {
    // The order decides which definition hides another: functions of the running program,
    // built-ins, function files, then modules.
    if (const auto& prog = frame().program) {
        auto local = prog->functions.find(name);
        if (local != prog->functions.end()) return callUser(local->second, prog, args, nargout);
    }
    auto builtin = builtins_.find(name);
    if (builtin != builtins_.end()) return builtin->second(*this, args, nargout);
    std::shared_ptr<Program> file;
    try {
        file = findFunctionFile(name);
    } catch (ScriptError& e) {
        e.leftFunction = true;  // the caller's place matters too
        throw;
    }
    if (file) return callUser(file->functionList.front(), file, args, nargout);
    if (modules_ && modules_->has(name)) {
        try {
            return modules_->call(name, nargout, args);
        } catch (ScriptError& e) {
            // The module is the innermost place; the caller's line follows.
            e.trace.push_back({kModulePlace, 0, name});
            e.leftFunction = true;
            throw;
        }
    }
    failId("orvana:undefined", "undefined function or variable '" + name + "'");
}

std::vector<Value> Interpreter::callUser(const std::shared_ptr<Function>& fn, const std::shared_ptr<Program>& prog,
                                         std::vector<Value>& args, int nargout) {
    // Fewer arguments than parameters are accepted: those parameters stay undefined and the
    // function can test nargin.
    if (args.size() > fn->params.size())
        fail("too many arguments for '" + fn->name + "': " + std::to_string(args.size()) + " given, at most " +
             std::to_string(fn->params.size()) + " accepted");
    // One result may be requested even from a function without outputs; it then returns an empty
    // list, and the caller deals with the missing value.
    if (nargout > static_cast<int>(std::max<size_t>(1, fn->outputs.size())))
        fail("'" + fn->name + "' gives at most " + plural(fn->outputs.size(), "result") + ", " + std::to_string(nargout) +
             " requested");
    if (frames_.size() >= kMaxCallDepth) failId("orvana:recursion", "calls nested deeper than " + std::to_string(kMaxCallDepth) + " in '" + fn->name + "'");
    Nest nest(*this, kCallWeight);

    auto f = std::make_unique<Frame>();
    f->program = prog;
    f->file = fn->file;
    f->function = fn->name;
    // The arguments are moved into the frame, so the caller's vector holds no usable values
    // afterwards.
    for (size_t k = 0; k < args.size(); ++k) f->vars[fn->params[k]] = std::move(args[k]);
    f->vars["nargin"] = Value::scalar(static_cast<double>(args.size()));
    f->vars["nargout"] = Value::scalar(nargout);
    frames_.push_back(std::move(f));
    // Pops the frame on an error or interrupt too. The function's statements have recorded their
    // places by then, and the calling statement must find its own frame on top when it adds its
    // line.
    struct Pop {
        std::vector<std::unique_ptr<Frame>>& frames;
        ~Pop() { frames.pop_back(); }
    } pop{frames_};
    try {
        execBlock(fn->body);
    } catch (ScriptError& e) {
        e.leftFunction = true;
        throw;
    }
    std::vector<Value> results;
    // The first output is looked up even when nothing was requested, so that a call used as a
    // statement can set ans. With nargout 0 it may be unassigned without an error; with nargout 1
    // that is one.
    size_t count = std::min(fn->outputs.size(), static_cast<size_t>(std::max(nargout, 1)));
    for (size_t k = 0; k < count; ++k) {
        auto it = frame().vars.find(fn->outputs[k]);
        if (it == frame().vars.end()) {
            if (static_cast<int>(k) < nargout)
                fail("output '" + fn->outputs[k] + "' of '" + fn->name + "' was not assigned");
            break;
        }
        // The frame goes away on return, so its values are moved out rather than copied.
        results.push_back(std::move(it->second));
    }
    return results;
}

}  // namespace orvana::script
