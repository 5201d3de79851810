#include "interpreter.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "format.h"
#include "ops.h"
#include "parser.h"

namespace orvana::script {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxCallDepth = 200;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot open script file '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// "s.a" style name of an indexed expression, for error texts.
std::string exprName(const Expr& e) {
    switch (e.kind) {
    case ExprKind::Name: return e.text;
    case ExprKind::Field: return exprName(*e.args[0]) + "." + (e.text.empty() ? "(...)" : e.text);
    case ExprKind::Call: return exprName(*e.args[0]) + "(...)";
    default: return "value";
    }
}

}  // namespace

struct Interpreter::Frame {
    std::map<std::string, Value> vars;
    std::shared_ptr<Program> program;
    std::string file;
    std::string function;
};

Interpreter::Interpreter(std::ostream& out, std::ostream& err, ModuleHost* modules)
    : out_(out), err_(err), modules_(modules) {
    clock_ = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    registerBuiltins(builtins_);
    frames_.push_back(std::make_unique<Frame>());
}

Interpreter::~Interpreter() = default;

void Interpreter::addFunctionFolder(const std::string& dir) {
    path_.insert(path_.begin(), dir);
    for (auto it = fileCache_.begin(); it != fileCache_.end();) {
        it = it->second ? std::next(it) : fileCache_.erase(it);  // forget misses
    }
}

std::string Interpreter::currentFolder() const {
    const std::string& file = frame().file;
    if (file.empty() || file.front() == '<') return "";
    return fs::path(file).parent_path().string();
}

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
        std::vector<Value> args;
        for (const std::string& a : scriptArgs_) args.push_back(Value::text(a));
        try {
            callUser(prog->functionList.front(), prog, args, 0);
        } catch (ScriptError& e) {
            e.leftFunction = false;
            throw;
        }
        return;
    }
    runProgram(prog);
}

void Interpreter::runText(const std::string& text, const std::string& name) { runProgram(parseProgram(text, name)); }

void Interpreter::runProgram(const std::shared_ptr<Program>& prog) {
    Frame& base = frame();
    auto savedProgram = base.program;
    std::string savedFile = base.file;
    base.program = prog;
    base.file = prog->file;
    base.vars["nargin"] = Value::scalar(static_cast<double>(scriptArgs_.size()));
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
        if (e.trace.size() > head + tail + 1 && k == head) {
            out += "  ... " + std::to_string(e.trace.size() - head - tail) + " more\n";
            k = e.trace.size() - tail - 1;
            continue;
        }
        const Location& l = e.trace[k];
        out += "  at " + l.file + ":" + std::to_string(l.line);
        if (!l.function.empty()) out += " in " + l.function + "()";
        out += "\n";
    }
    return out;
}

// --- statements ---

Interpreter::Flow Interpreter::execBlock(const Block& block) {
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
        return execStatementBody(st);
    } catch (ScriptError& e) {
        annotate(e);
        throw;
    } catch (const std::bad_alloc&) {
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
        if (e.kind == ExprKind::Name) {
            if (const Value* v = variable(e.text)) {
                if (st.display) display(e.text, *v);
                return Flow::Normal;
            }
        }
        std::vector<Value> results = evalMulti(e, 0);
        if (!results.empty()) {
            frame().vars["ans"] = results.front();
            if (st.display) display("ans", results.front());
        }
        return Flow::Normal;
    }
    case StmtKind::Assign: {
        Value rhs = eval(*st.value);
        assignTo(*st.targets.front(), rhs);
        if (st.display) {
            const Expr* root = st.targets.front().get();
            while (root->kind != ExprKind::Name) root = root->args[0].get();
            display(root->text, *variable(root->text));
        }
        return Flow::Normal;
    }
    case StmtKind::MultiAssign: {
        int wanted = static_cast<int>(st.targets.size());
        std::vector<Value> results = evalMulti(*st.value, wanted);
        if (static_cast<int>(results.size()) < wanted)
            fail("'" + exprName(*st.value) + "' gave " + std::to_string(results.size()) + " results but " + std::to_string(wanted) +
                 " were requested");
        for (size_t k = 0; k < st.targets.size(); ++k) {
            if (!st.targets[k]) continue;
            assignTo(*st.targets[k], results[k]);
        }
        if (st.display)
            for (const auto& t : st.targets) {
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
        if (st.blocks.size() > st.conditions.size()) return execBlock(st.blocks.back());
        return Flow::Normal;
    case StmtKind::For: {
        Value range = eval(*st.value);
        for (size_t j = 0; j < range.cols && range.rows > 0; ++j) {
            if (range.isStruct() && range.rows == 1) {
                frame().vars[st.name] = range.element(j);
            } else {
                std::vector<IndexArg> column(2);
                column[0].all = true;
                column[1].value = Value::scalar(static_cast<double>(j + 1));
                frame().vars[st.name] = indexValue(range, column, "range");
            }
            Flow f = execBlock(st.blocks[0]);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    }
    case StmtKind::While:
        while (isTrue(eval(*st.conditions[0]))) {
            Flow f = execBlock(st.blocks[0]);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    case StmtKind::Try: {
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

void Interpreter::assignTo(const Expr& target, const Value& rhs) {
    std::vector<const Expr*> chain;
    const Expr* p = &target;
    while (p->kind != ExprKind::Name) {
        chain.insert(chain.begin(), p);
        p = p->args[0].get();
    }
    const std::string& name = p->text;
    auto& vars = frame().vars;
    if (chain.empty()) {
        vars[name] = rhs;
        return;
    }
    if (chain.size() == 1 && chain[0]->kind == ExprKind::Call) {
        // x(i) = v, the common case inside loops: in place, and assignIndex
        // leaves x untouched when it fails.
        bool created = !vars.count(name);
        Value& v = vars[name];
        try {
            assignIndex(v, evalIndices(*chain[0], v), rhs, name);
        } catch (...) {
            if (created) vars.erase(name);
            throw;
        }
        return;
    }
    auto it = vars.find(name);
    Value work = it == vars.end() ? Value{} : it->second;
    assignChain(work, chain, 0, rhs, name);
    vars[name] = std::move(work);
}

void Interpreter::assignChain(Value& cur, const std::vector<const Expr*>& chain, size_t pos, const Value& rhs,
                              const std::string& name) {
    if (pos == chain.size()) {
        cur = rhs;
        return;
    }
    const Expr& e = *chain[pos];
    if (e.kind == ExprKind::Field) {
        std::string f = fieldName(e);
        if (cur.empty() && (cur.kind == Kind::Double || cur.isStruct()) && !cur.isChar())
            if (!cur.isStruct() || cur.numel() == 0) cur = Value::emptyStruct(1, 1, cur.fields);
        if (!cur.isStruct()) fail("cannot set field '" + f + "' of '" + name + "', which is a " + cur.describe());
        if (cur.numel() != 1)
            fail("'" + name + "' is a " + cur.describe() + " array; set a field of one element, as in " + name + "(k)." + f);
        size_t k = cur.addField(f);
        assignChain(cur.item(0, k), chain, pos + 1, rhs, name);
        return;
    }
    std::vector<IndexArg> args = evalIndices(e, cur);
    if (pos + 1 == chain.size()) {
        assignIndex(cur, args, rhs, name);
        return;
    }
    if (chain[pos + 1]->kind != ExprKind::Field) fail("'" + name + "(...)(...)' cannot be assigned; index once");
    if (!cur.isStruct() && !cur.empty()) fail("cannot set a field of '" + name + "', which is a " + cur.describe());
    // s(k).f = v: read the element (or a new one), set its field, store it back.
    bool inRange = true;
    for (size_t k = 0; k < args.size(); ++k) {
        const IndexArg& a = args[k];
        if (a.all || a.value.numel() != 1)
            fail("'" + name + "(...)." + fieldName(*chain[pos + 1]) + "' needs an index that selects one element");
        double i = a.value.data[0];
        size_t extent = endExtent(cur, k, args.size());
        if (i > static_cast<double>(extent)) inRange = false;
    }
    Value elem = inRange ? indexValue(cur, args, name) : Value::emptyStruct(1, 1, cur.fields);
    assignChain(elem, chain, pos + 1, rhs, name);
    assignIndex(cur, args, elem, name);
}

// --- expressions ---

std::string Interpreter::fieldName(const Expr& e) {
    if (!e.text.empty()) return e.text;
    Value v = eval(*e.args[1]);
    std::string f = toText(v, "a dynamic field name");
    if (f.empty()) fail("a dynamic field name must not be empty");
    return f;
}

Value Interpreter::field(const Value& base, const Expr& e) {
    std::string f = fieldName(e);
    std::string where = exprName(*e.args[0]);
    if (!base.isStruct()) fail("'" + where + "' is a " + base.describe() + ", not a structure, so it has no field '" + f + "'");
    if (base.numel() != 1)
        fail("'" + where + "' is a " + base.describe() + " array; read a field of one element, as in " + where + "(k)." + f);
    int k = base.fieldIndex(f);
    if (k < 0) {
        std::string list;
        for (const std::string& name : base.fields) list += (list.empty() ? "" : ", ") + name;
        fail("'" + where + "' has no field '" + f + "' (fields: " + (list.empty() ? "none" : list) + ")");
    }
    return base.item(0, static_cast<size_t>(k));
}

std::vector<IndexArg> Interpreter::evalIndices(const Expr& call, const Value& base) {
    std::vector<IndexArg> out(call.args.size() - 1);
    for (size_t k = 1; k < call.args.size(); ++k) {
        const Expr& a = *call.args[k];
        if (a.kind == ExprKind::Colon) {
            out[k - 1].all = true;
            continue;
        }
        endStack_.push_back({&base, k - 1, call.args.size() - 1});
        try {
            out[k - 1].value = eval(a);
        } catch (...) {
            endStack_.pop_back();
            throw;
        }
        endStack_.pop_back();
    }
    return out;
}

std::vector<Value> Interpreter::evalArguments(const Expr& call) {
    std::vector<Value> out;
    for (size_t k = 1; k < call.args.size(); ++k) {
        const Expr& a = *call.args[k];
        if (a.kind == ExprKind::Colon) fail("':' can only index a variable, and '" + exprName(*call.args[0]) + "' is a function");
        out.push_back(eval(a));
    }
    return out;
}

std::vector<Value> Interpreter::evalMulti(const Expr& e, int nargout) {
    if (e.kind == ExprKind::Name && !variable(e.text)) {
        std::vector<Value> none;
        return callFunction(e.text, none, nargout);
    }
    if (e.kind == ExprKind::Call && e.args[0]->kind == ExprKind::Name && !variable(e.args[0]->text)) {
        std::vector<Value> args = evalArguments(e);
        return callFunction(e.args[0]->text, args, nargout);
    }
    return {eval(e)};
}

Value Interpreter::eval(const Expr& e) {
    switch (e.kind) {
    case ExprKind::Number: return Value::scalar(e.number);
    case ExprKind::Text: return Value::text(e.text);
    case ExprKind::Name:
        if (const Value* v = variable(e.text)) return *v;
        break;
    case ExprKind::Call:
        if (e.args[0]->kind == ExprKind::Name) {
            // No expression assigns, so the variable stays put while its
            // indices are evaluated; indexing it in place avoids a copy.
            if (const Value* v = variable(e.args[0]->text)) return indexValue(*v, evalIndices(e, *v), e.args[0]->text);
            break;
        } else {
            Value base = eval(*e.args[0]);
            return indexValue(base, evalIndices(e, base), exprName(*e.args[0]));
        }
    case ExprKind::Field: return field(eval(*e.args[0]), e);
    case ExprKind::Colon: fail("':' alone is only an index");
    case ExprKind::EndIndex:
        if (endStack_.empty()) fail("'end' is used outside an index");
        {
            const EndContext& c = endStack_.back();
            return Value::scalar(static_cast<double>(endExtent(*c.base, c.pos, c.count)));
        }
    case ExprKind::Matrix: {
        std::vector<Value> rows;
        for (const auto& row : e.rows) {
            std::vector<Value> parts;
            for (const auto& el : row) parts.push_back(eval(*el));
            rows.push_back(concatHorizontal(parts));
        }
        return concatVertical(rows);
    }
    case ExprKind::Unary: return unaryOp(e.text, eval(*e.args[0]));
    case ExprKind::Binary: {
        Value a = eval(*e.args[0]);
        return binaryOp(e.text, a, eval(*e.args[1]));
    }
    case ExprKind::AndAnd:
    case ExprKind::OrOr: {
        auto truth = [&](const Expr& side) {
            Value v = eval(side);
            if (v.isStruct() || v.numel() != 1)
                fail("operands of '" + e.text + "' must be scalars, not " + v.describe());
            return isTrue(v);
        };
        bool left = truth(*e.args[0]);
        if (e.kind == ExprKind::AndAnd) return Value::boolean(left && truth(*e.args[1]));
        return Value::boolean(left || truth(*e.args[1]));
    }
    case ExprKind::Range: {
        std::vector<double> parts;
        for (const auto& a : e.args) parts.push_back(toScalar(eval(*a), "a range bound"));
        if (parts.size() == 2) return makeRange(parts[0], 1, parts[1]);
        return makeRange(parts[0], parts[1], parts[2]);
    }
    case ExprKind::Postfix: return transpose(eval(*e.args[0]));
    }
    std::vector<Value> results = evalMulti(e, 1);
    if (results.empty()) fail("'" + exprName(e.kind == ExprKind::Call ? *e.args[0] : e) + "' gives no value");
    return std::move(results.front());
}

// --- functions ---

std::shared_ptr<Program> Interpreter::findFunctionFile(const std::string& name) {
    auto cached = fileCache_.find(name);
    if (cached != fileCache_.end()) return cached->second;
    std::shared_ptr<Program> found;
    for (const std::string& dir : path_) {
        fs::path candidate = fs::path(dir) / (name + ".orv");
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        found = parseProgram(readFile(candidate.string()), candidate.string());
        if (!found->isFunctionFile || found->functionList.front()->name != name)
            fail("'" + candidate.string() + "' must begin with 'function ... " + name + "(...)'");
        break;
    }
    fileCache_[name] = found;
    return found;
}

std::vector<Value> Interpreter::callFunction(const std::string& name, std::vector<Value>& args, int nargout) {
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
    if (modules_ && modules_->has(name)) return modules_->call(name, nargout, args);
    failId("orvana:undefined", "undefined function or variable '" + name + "'");
}

std::vector<Value> Interpreter::callUser(const std::shared_ptr<Function>& fn, const std::shared_ptr<Program>& prog,
                                         std::vector<Value>& args, int nargout) {
    if (args.size() > fn->params.size())
        fail("too many arguments for '" + fn->name + "': " + std::to_string(args.size()) + " given, at most " +
             std::to_string(fn->params.size()) + " accepted");
    if (nargout > static_cast<int>(std::max<size_t>(1, fn->outputs.size())))
        fail("'" + fn->name + "' gives at most " + std::to_string(fn->outputs.size()) + " results, " + std::to_string(nargout) +
             " requested");
    if (frames_.size() >= kMaxCallDepth) failId("orvana:recursion", "calls nested deeper than " + std::to_string(kMaxCallDepth) + " in '" + fn->name + "'");

    auto f = std::make_unique<Frame>();
    f->program = prog;
    f->file = fn->file;
    f->function = fn->name;
    for (size_t k = 0; k < args.size(); ++k) f->vars[fn->params[k]] = std::move(args[k]);
    f->vars["nargin"] = Value::scalar(static_cast<double>(args.size()));
    f->vars["nargout"] = Value::scalar(nargout);
    frames_.push_back(std::move(f));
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
    size_t count = std::min(fn->outputs.size(), static_cast<size_t>(std::max(nargout, 1)));
    for (size_t k = 0; k < count; ++k) {
        auto it = frame().vars.find(fn->outputs[k]);
        if (it == frame().vars.end()) {
            if (static_cast<int>(k) < nargout)
                fail("output '" + fn->outputs[k] + "' of '" + fn->name + "' was not assigned");
            break;
        }
        results.push_back(std::move(it->second));
    }
    return results;
}

}  // namespace orvana::script
