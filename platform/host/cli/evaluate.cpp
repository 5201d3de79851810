// Expressions and assignment targets: evaluation, indexing, fields, calls
// by name, and assignments into indexed variables and fields.
#include "interpreter.h"

#include "format.h"
#include "ops.h"

namespace orvana::script {

// "s.a" style name of an indexed expression, for error texts.
std::string exprName(const Expr& e) {
    // The text grows from the inside out: for s(2).a the Field holds the Call, which holds the
    // Name, giving "s(...).a". Indices and computed field names show as "(...)" because nothing is
    // evaluated here.
    switch (e.kind) {
    case ExprKind::Name: return e.text;
    case ExprKind::Field: return exprName(*e.args[0]) + "." + (e.text.empty() ? "(...)" : e.text);
    case ExprKind::Call: return exprName(*e.args[0]) + "(...)";
    default: return "value";
    }
}


// Flattens the target into a name and a chain of links, then picks one of three ways to store. The
// tree has the last link at its root, so each step down goes to the front: s(2).a = v gives the
// name s and the chain [(2), .a].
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
        // This inserts an entry for an unknown name, so whether it existed has to be noted before.
        // If the index or the store then fails, the new entry is erased and the failed statement
        // defines nothing.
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
    // Deeper chains change a copy, which replaces the variable in the last step. A failure at any
    // depth therefore leaves the variable as it was.
    Value work = it == vars.end() ? Value{} : it->second;
    assignChain(work, chain, 0, rhs, name);
    vars[name] = std::move(work);
}

// Stores rhs at the place that chain[pos] onwards leads to, starting from cur. Each level handles
// one link and recurses; past the last link, cur itself is replaced. For s.a.b = 5, cur is s, then
// s.a, then s.a.b, which becomes 5.
void Interpreter::assignChain(Value& cur, const std::vector<const Expr*>& chain, size_t pos, const Value& rhs,
                              const std::string& name) {
    if (pos == chain.size()) {
        cur = rhs;
        return;
    }
    const Expr& e = *chain[pos];
    if (e.kind == ExprKind::Field) {
        std::string f = fieldName(e);
        // An empty numeric value or structure turns into one structure element and keeps the field
        // names it had, so a field can be set on it. Empty text is left out and is refused below.
        if (cur.empty() && (cur.kind == Kind::Double || cur.isStruct()) && !cur.isChar())
            if (!cur.isStruct() || cur.numel() == 0) cur = Value::emptyStruct(1, 1, cur.fields);
        if (!cur.isStruct()) fail("cannot set field '" + f + "' of '" + name + "', which is a " + cur.describe());
        if (cur.numel() != 1)
            fail("'" + name + "' is a " + cur.describe() + " array; set a field of one element, as in " + name + "(k)." + f);
        size_t k = cur.addField(f);
        assignChain(cur.item(0, k), chain, pos + 1, rhs, name);
        return;
    }
    // Evaluated against cur, so 'end' means the extent at this level of the chain.
    std::vector<IndexArg> args = evalIndices(e, cur);
    if (pos + 1 == chain.size()) {
        assignIndex(cur, args, rhs, name);
        return;
    }
    if (chain[pos + 1]->kind != ExprKind::Field) fail("'" + name + "(...)(...)' cannot be assigned; index once");
    if (!cur.isStruct() && !cur.empty()) fail("cannot set a field of '" + name + "', which is a " + cur.describe());
    // s(k).f = v: read the element (or a new one), set its field, store it back.
    bool inRange = true;
    // For s with 3 elements, s(4).f = v finds 4 > 3 and clears inRange, so a new element is made.
    // An index such as 0 is not past the extent and goes on to indexValue.
    for (size_t k = 0; k < args.size(); ++k) {
        const IndexArg& a = args[k];
        if (a.all || a.value.numel() != 1 || a.value.kind != Kind::Double || a.value.isComplex())
            fail("'" + name + "(...)." + fieldName(*chain[pos + 1]) + "' needs a number as index, selecting one element");
        double i = a.value.data[0];
        size_t extent = endExtent(cur, k, args.size());
        if (i > static_cast<double>(extent)) inRange = false;
    }
    Value elem = inRange ? indexValue(cur, args, name) : Value::emptyStruct(1, 1, cur.fields);
    assignChain(elem, chain, pos + 1, rhs, name);
    assignIndex(cur, args, elem, name);
}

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

// args[0] is what is being indexed, so argument k lands in slot k - 1. Before an index is
// evaluated, the base, the position and the index count go on endStack_: in x(2, end) the 'end'
// sees position 1 of 2. The entry is popped on failure too, or a later 'end' could use a pointer
// to a base that is gone.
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

// Pushes nothing on endStack_, so in x(max(end, 1)), with max a function, 'end' still refers to x.
std::vector<Value> Interpreter::evalArguments(const Expr& call) {
    std::vector<Value> out;
    for (size_t k = 1; k < call.args.size(); ++k) {
        const Expr& a = *call.args[k];
        if (a.kind == ExprKind::Colon) fail("':' can only index a variable, and '" + exprName(*call.args[0]) + "' is a function");
        out.push_back(eval(a));
    }
    return out;
}

// Variables hide functions of the same name. nargout matters to a function call alone; other
// expressions give exactly one value through eval.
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

// A name or call that matches no variable breaks out of the switch and goes to evalMulti as a
// function call. evalMulti comes back to eval for other expressions, so the two do not call each
// other endlessly.
Value Interpreter::eval(const Expr& e) {
    Nest nest(*this, 1);
    switch (e.kind) {
    case ExprKind::Number:
        // An imaginary literal: 3i becomes real part 0 and imaginary part 3.
        if (e.text == "i") {
            Value z = Value::scalar(0);
            z.imag = {e.number};
            return z;
        }
        return Value::scalar(e.number);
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
        // Evaluated in its own statement so that the left operand runs first; C++ leaves the order
        // of function arguments open.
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
        // The right side is evaluated just when the left leaves the result open, so in false &&
        // f() the function is not called.
        bool left = truth(*e.args[0]);
        if (e.kind == ExprKind::AndAnd) return Value::boolean(left && truth(*e.args[1]));
        return Value::boolean(left || truth(*e.args[1]));
    }
    case ExprKind::Range: {
        std::vector<double> parts;
        for (const auto& a : e.args) parts.push_back(toScalar(eval(*a), "a range bound"));
        // 1:5 has two parts and gets step 1; 0:2:6 passes on 0, 2 and 6.
        if (parts.size() == 2) return makeRange(parts[0], 1, parts[1]);
        return makeRange(parts[0], parts[1], parts[2]);
    }
    case ExprKind::Postfix: return transpose(eval(*e.args[0]), e.text == "'");
    }
    std::vector<Value> results = evalMulti(e, 1);
    if (results.empty()) fail("'" + exprName(e.kind == ExprKind::Call ? *e.args[0] : e) + "' gives no value");
    return std::move(results.front());
}


}  // namespace orvana::script
