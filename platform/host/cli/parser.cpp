/*
 * Turns script text into a Program of statement and expression trees by recursive descent.
 * parseProgram tokenizes the source, runs one Parser over the tokens and then attaches comment
 * text to each function. Statements read their expressions through a ladder of methods, one per
 * precedence level, from orOr down to primary. The methods share a cursor that moves only forward,
 * and inMatrix_, indexDepth_ and loopDepth_ record the context, because spaces, ':', 'end' and
 * 'break' change meaning with it. The first syntax error throws a ScriptError, so no partial tree
 * is returned.
 */
#include "parser.h"

#include <algorithm>
#include <initializer_list>

#include "lexer.h"
#include "value.h"

namespace orvana::script {

namespace {

// One instance parses one token list once. The list must end with EndOfInput, since the helpers
// clamp to the last token and the loops rely on meeting it.
class Parser {
public:
    Parser(std::vector<Token> tokens, std::string file) : toks_(std::move(tokens)), file_(std::move(file)) {}

    std::shared_ptr<Program> program() {
        auto prog = std::make_shared<Program>();
        prog->file = file_;
        skipSeparators();
        // The first token after any separators settles the file's type. A function file may hold
        // nothing but functions; in a script, all statements come before the first function.
        prog->isFunctionFile = isKeyword("function");
        while (true) {
            skipSeparators();
            if (at(Tok::EndOfInput)) break;
            if (isKeyword("function")) {
                auto fn = function();
                if (prog->functions.count(fn->name)) error("function '" + fn->name + "' is defined twice", fn->line);
                // The map serves lookup by name and the duplicate check, while functionList keeps
                // the order of the source.
                prog->functions[fn->name] = fn;
                prog->functionList.push_back(fn);
                continue;
            }
            if (prog->isFunctionFile) error("statement after the functions of a function file");
            if (!prog->functionList.empty()) error("statement after a function definition; functions go at the end of a script");
            if (isKeyword("end")) error("'end' without a matching block");
            prog->body.push_back(statement());
        }
        return prog;
    }

private:
    // --- token helpers ---
    const Token& tok() const { return toks_[pos_]; }
    const Token& peek(size_t ahead = 1) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
    bool at(Tok t) const { return tok().type == t; }
    bool isOp(const char* op) const { return tok().type == Tok::Op && tok().text == op; }
    bool isKeyword(const char* k) const { return tok().type == Tok::Keyword && tok().text == k; }
    // Stays put on the last token, so EndOfInput can be read again and again without leaving the
    // vector. The returned reference remains valid afterwards because toks_ is not modified during
    // parsing.
    const Token& advance() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }

    // A negative line stands for the line of the current token. Callers pass a line when the
    // cursor has already moved past the culprit, as with a function defined twice.
    [[noreturn]] void error(const std::string& what, int line = -1) {
        ScriptError e("orvana:syntax", what);
        e.trace.push_back({file_, line < 0 ? tok().line : line, ""});
        throw e;
    }

    static std::string describe(const Token& t) {
        switch (t.type) {
        case Tok::Newline: return "end of line";
        case Tok::EndOfInput: return "end of input";
        case Tok::Text: return "text '" + t.text + "'";
        default: return "'" + t.text + "'";
        }
    }

    void expectOp(const char* op) {
        if (!isOp(op)) error(std::string("expected '") + op + "' but found " + describe(tok()));
        advance();
    }

    std::string expectName(const char* what) {
        if (!at(Tok::Ident)) error(std::string("expected ") + what + " but found " + describe(tok()));
        return advance().text;
    }

    bool atSeparator() const { return at(Tok::Newline) || at(Tok::Semicolon) || at(Tok::Comma); }

    void skipSeparators() {
        while (atSeparator()) advance();
    }

    // --- functions and blocks ---
    std::shared_ptr<Function> function() {
        // Whether the first name is an output or the function's own name shows only in the token
        // after it, hence the look ahead for '=': "function y = f(x)" against "function f(x)".
        auto fn = std::make_shared<Function>();
        fn->line = advance().line;  // 'function'
        fn->file = file_;
        // Outputs: "[a, b] =", "a =" or none.
        if (isOp("[")) {
            advance();
            // Commas are skipped, not required, so "[a b]" and "[a, b]" declare the same outputs.
            while (!isOp("]")) {
                if (at(Tok::Comma)) { advance(); continue; }
                fn->outputs.push_back(expectName("an output name"));
            }
            advance();
            expectOp("=");
        } else if (at(Tok::Ident) && peek().type == Tok::Op && peek().text == "=") {
            fn->outputs.push_back(advance().text);
            advance();
        }
        fn->name = expectName("a function name");
        if (isOp("(")) {
            advance();
            while (!isOp(")")) {
                if (at(Tok::Comma)) { advance(); continue; }
                fn->params.push_back(expectName("a parameter name"));
            }
            advance();
        }
        // The closing 'end' is optional: a body also stops at the next 'function', which program()
        // then reads as a new definition, or at the end of the input.
        fn->body = block({"end", "function"}, true, "function '" + fn->name + "'", fn->line);
        if (isKeyword("end")) advance();
        return fn;
    }

    // Statements up to one of the keywords in `until` (not consumed).
    Block block(std::initializer_list<const char*> until, bool endOfInputEnds, const std::string& owner, int ownerLine) {
        // The stopping keyword stays current, because only the caller knows what 'else' or 'end'
        // means for it. When endOfInputEnds is false, a normal return guarantees that one of
        // `until` is current, so callers may advance without testing. `until` is searched before
        // the error checks, since a keyword that is legal for one owner is a stray for another.
        Block body;
        while (true) {
            skipSeparators();
            if (at(Tok::EndOfInput)) {
                if (endOfInputEnds) return body;
                error("missing 'end' for " + owner + " opened at line " + std::to_string(ownerLine));
            }
            if (tok().type == Tok::Keyword)
                for (const char* k : until)
                    if (tok().text == k) return body;
            if (isKeyword("function")) error("function definitions belong at the top level of a file");
            if (isKeyword("end") || isKeyword("else") || isKeyword("elseif") || isKeyword("catch"))
                error("'" + tok().text + "' does not belong to " + owner);
            body.push_back(statement());
        }
    }

    // --- statements ---
    std::unique_ptr<Stmt> statement() {
        // Blocks nest through statement(), so each open statement holds one level until it
        // returns.
        DepthGuard guard(*this);
        auto st = std::make_unique<Stmt>();
        st->line = tok().line;
        if (tok().type == Tok::Keyword) {
            const std::string k = tok().text;
            if (k == "if") ifStatement(*st);
            else if (k == "for") forStatement(*st);
            else if (k == "while") whileStatement(*st);
            else if (k == "try") tryStatement(*st);
            else if (k == "break" || k == "continue" || k == "return") {
                if (k != "return" && loopDepth_ == 0) error("'" + k + "' outside a loop");
                advance();
                st->kind = k == "break" ? StmtKind::Break : k == "continue" ? StmtKind::Continue : StmtKind::Return;
            } else {
                error("unexpected '" + k + "'");
            }
        } else if (isOp("[") && looksLikeMultiAssign()) {
            multiAssign(*st);
        } else if (at(Tok::Ident) && tok().text == "help" && peek().type == Tok::Ident && peek().spaceBefore) {
            helpCommand(*st);
        } else {
            // An assignment is recognised late: the left side is read as an ordinary expression,
            // and only a following '=' makes it a target. That is why checkTarget has to look at
            // the finished tree.
            ExprPtr e = expression();
            if (isOp("=")) {
                advance();
                checkTarget(*e);
                st->kind = StmtKind::Assign;
                st->targets.push_back(std::move(e));
                st->value = expression();
            } else {
                st->kind = StmtKind::Expression;
                st->value = std::move(e);
            }
        }
        endStatement(*st);
        return st;
    }

    // "help NAME [TOPIC...]": the words are text arguments of help.
    void helpCommand(Stmt& st) {
        // Builds the tree that help('NAME', 'TOPIC') would give, with the callee in args[0] and
        // the words behind it, so the result is an ordinary Call. Further words may be keywords
        // too.
        auto call = std::make_unique<Expr>();
        call->kind = ExprKind::Call;
        call->line = tok().line;
        auto callee = std::make_unique<Expr>();
        callee->kind = ExprKind::Name;
        callee->text = advance().text;
        callee->line = call->line;
        call->args.push_back(std::move(callee));
        while (at(Tok::Ident) || at(Tok::Keyword)) {
            auto word = std::make_unique<Expr>();
            word->kind = ExprKind::Text;
            word->line = tok().line;
            word->text = advance().text;
            call->args.push_back(std::move(word));
        }
        st.kind = StmtKind::Expression;
        st.value = grown(std::move(call));
    }

    // A semicolon is the only ending that switches display off. Anything else directly behind a
    // simple statement, as in "x = 1 y = 2", is reported, which catches missing separators.
    void endStatement(Stmt& st) {
        if (at(Tok::Semicolon)) {
            st.display = false;
            advance();
        } else if (at(Tok::Comma) || at(Tok::Newline)) {
            advance();
        } else if (!at(Tok::EndOfInput) && !isBlockKeywordAfterBlock(st)) {
            error("unexpected " + describe(tok()) + " after the statement");
        }
    }

    // "if c, x = 1, end" style: the block keyword itself closes a compound statement.
    bool isBlockKeywordAfterBlock(const Stmt& st) const {
        // In "if a, if b, x = 1, end end" the inner 'if' is followed by the outer 'end' with no
        // separator, and this lets it through. After a simple statement a keyword is still an
        // error, so "x = 1 end" needs a separator before 'end'.
        bool compound = st.kind == StmtKind::If || st.kind == StmtKind::For || st.kind == StmtKind::While || st.kind == StmtKind::Try;
        return compound && tok().type == Tok::Keyword;
    }

    // conditions[i] belongs to blocks[i]. An 'else' adds a block without a condition, so one block
    // more than conditions is the sign of an 'else': if, elseif and else together give 2
    // conditions and 3 blocks.
    void ifStatement(Stmt& st) {
        st.kind = StmtKind::If;
        int line = advance().line;
        st.conditions.push_back(expression());
        st.blocks.push_back(block({"elseif", "else", "end"}, false, "'if'", line));
        while (isKeyword("elseif")) {
            advance();
            st.conditions.push_back(expression());
            st.blocks.push_back(block({"elseif", "else", "end"}, false, "'if'", line));
        }
        if (isKeyword("else")) {
            advance();
            st.blocks.push_back(block({"end"}, false, "'if'", line));
        }
        // No test is needed: block() has returned at one of its keywords, and the branches above
        // have used up the others.
        advance();  // end
    }

    void forStatement(Stmt& st) {
        st.kind = StmtKind::For;
        int line = advance().line;
        // The parentheses are optional, but an opened one must be closed: "for (i = 1:3)" and "for
        // i = 1:3" give the same tree.
        bool paren = isOp("(");
        if (paren) advance();
        st.name = expectName("a loop variable");
        expectOp("=");
        st.value = expression();
        if (paren) expectOp(")");
        // Raised for the body, so 'break' and 'continue' are accepted at whatever block depth
        // inside it, for instance within an 'if'.
        ++loopDepth_;
        st.blocks.push_back(block({"end"}, false, "'for'", line));
        --loopDepth_;
        advance();
    }

    void whileStatement(Stmt& st) {
        st.kind = StmtKind::While;
        int line = advance().line;
        st.conditions.push_back(expression());
        ++loopDepth_;
        st.blocks.push_back(block({"end"}, false, "'while'", line));
        --loopDepth_;
        advance();
    }

    void tryStatement(Stmt& st) {
        st.kind = StmtKind::Try;
        int line = advance().line;
        st.blocks.push_back(block({"catch", "end"}, false, "'try'", line));
        if (isKeyword("catch")) {
            int catchLine = advance().line;
            // A name counts as the error variable only on the line of 'catch'; on a later line it
            // begins the first statement of the handler.
            if (at(Tok::Ident) && tok().line == catchLine) st.name = advance().text;
            st.blocks.push_back(block({"end"}, false, "'try'", line));
        } else {
            // Without 'catch' an empty handler is added, so a Try statement has two blocks in both
            // forms.
            st.blocks.emplace_back();
        }
        advance();
    }

    // "[a, b] = ..." as opposed to a matrix expression: the matching ']' is followed by '='.
    bool looksLikeMultiAssign() const {
        // Looks ahead without moving the cursor and counts '[' and '(' together, so the inner pair
        // in "[a(1), b] = f(x)" does not end the search. "[1 2] == x" stays an expression because
        // '==' is a token of its own. A newline ends the search, so the list of targets has to
        // stand on one line.
        int depth = 0;
        for (size_t i = pos_; i < toks_.size(); ++i) {
            const Token& t = toks_[i];
            if (t.type == Tok::Newline || t.type == Tok::EndOfInput) return false;
            if (t.type != Tok::Op) continue;
            if (t.text == "[" || t.text == "(") ++depth;
            if (t.text == "]" || t.text == ")") {
                if (--depth == 0) {
                    const Token& next = toks_[std::min(i + 1, toks_.size() - 1)];
                    return next.type == Tok::Op && next.text == "=";
                }
            }
        }
        return false;
    }

    void multiAssign(Stmt& st) {
        st.kind = StmtKind::MultiAssign;
        advance();  // [
        bool saved = inMatrix_;
        // Matrix spacing lets a space separate targets: "[a b] = f(x)" has two. Each is read by
        // postfix(), as operators have no place in a target.
        inMatrix_ = true;
        while (!isOp("]")) {
            if (at(Tok::Comma)) { advance(); continue; }
            if (isOp("~")) {
                advance();
                // The null entry keeps the place of the skipped output, so the targets after it
                // still line up with theirs. Code that walks targets must test for null.
                st.targets.push_back(nullptr);
                continue;
            }
            ExprPtr target = postfix();
            checkTarget(*target);
            st.targets.push_back(std::move(target));
        }
        inMatrix_ = saved;
        advance();  // ]
        expectOp("=");
        st.value = expression();
        // A bare name is accepted because a function without arguments may be written without
        // parentheses, as in "[a, b] = f".
        if (st.value->kind != ExprKind::Call && st.value->kind != ExprKind::Name)
            error("the right side of a multiple assignment must be a function call");
    }

    void checkTarget(const Expr& e) {
        // args[0] is the thing being indexed or whose field is taken, so following it leads to the
        // root. s.list(2) goes from Call through Field to Name and passes; a + 1 is a Binary node
        // and fails at once.
        const Expr* p = &e;
        while (p->kind == ExprKind::Call || p->kind == ExprKind::Field) p = p->args[0].get();
        if (p->kind != ExprKind::Name) error("the left side of '=' must be a variable, an indexed variable or a field");
    }

    // Bounds the parser's recursion so that absurdly nested input gets an
    // error instead of exhausting the stack.
    struct DepthGuard {
        // Held by statement(), expression() and unaryOf(); each recursive path through the parser
        // runs through one of them. The destructor gives the level back on every way out.
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxNesting) p.tooDeep(-1);
        }
        ~DepthGuard() { --p.depth_; }
        Parser& p;
    };

    [[noreturn]] void tooDeep(int line) {
        error("nesting deeper than " + std::to_string(kMaxNesting) + " levels", line);
    }

    // A new node's height: operator chains are built in loops, so the tree
    // (which the evaluator walks recursively) is bounded here.
    ExprPtr grown(ExprPtr e) {
        // Children must be attached before this call, as the height is one more than that of the
        // tallest child in args or rows. Reading 1 + 1 + 1 takes no recursion, yet each '+' pushes
        // the left tree one level down. Adding depth_ counts the levels already open around the
        // node.
        int h = 0;
        for (const auto& a : e->args) h = std::max(h, a->height);
        for (const auto& row : e->rows)
            for (const auto& a : row) h = std::max(h, a->height);
        e->height = h + 1;
        if (e->height + depth_ > kMaxNesting) tooDeep(e->line);
        return e;
    }

    // --- expressions, lowest precedence first ---
    ExprPtr expression() {
        DepthGuard guard(*this);
        return orOr();
    }

    ExprPtr binary(ExprKind kind, const std::string& op, ExprPtr a, ExprPtr b, int line) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->text = op;
        e->line = line;
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return grown(std::move(e));
    }

    ExprPtr orOr() {
        ExprPtr left = andAnd();
        // The loop groups to the left: a || b || c is (a || b) || c. Operands come from the next
        // lower method, which therefore binds tighter: a || b && c is a || (b && c). The other
        // binary levels work the same way.
        while (isOp("||")) {
            int line = advance().line;
            left = binary(ExprKind::OrOr, "||", std::move(left), andAnd(), line);
        }
        return left;
    }

    ExprPtr andAnd() {
        ExprPtr left = elementOr();
        while (isOp("&&")) {
            int line = advance().line;
            left = binary(ExprKind::AndAnd, "&&", std::move(left), elementOr(), line);
        }
        return left;
    }

    ExprPtr elementOr() {
        ExprPtr left = elementAnd();
        while (isOp("|") && !matrixBreak()) {
            int line = advance().line;
            left = binary(ExprKind::Binary, "|", std::move(left), elementAnd(), line);
        }
        return left;
    }

    ExprPtr elementAnd() {
        ExprPtr left = comparison();
        while (isOp("&") && !matrixBreak()) {
            int line = advance().line;
            left = binary(ExprKind::Binary, "&", std::move(left), comparison(), line);
        }
        return left;
    }

    ExprPtr comparison() {
        ExprPtr left = range();
        while ((isOp("==") || isOp("~=") || isOp("<") || isOp("<=") || isOp(">") || isOp(">=")) && !matrixBreak()) {
            const Token& t = advance();
            left = binary(ExprKind::Binary, t.text, std::move(left), range(), t.line);
        }
        return left;
    }

    ExprPtr range() {
        ExprPtr first = additive();
        // Inside an index, a ':' before ',' or ')' stands for a whole dimension and must not be
        // eaten as a range operator. Operands are additive, so 1:n+1 runs up to n+1. Two args mean
        // start and stop; with three, the step is in the middle.
        if (!isOp(":") || (indexDepth_ > 0 && isColonAll())) return first;
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Range;
        e->line = advance().line;
        e->args.push_back(std::move(first));
        e->args.push_back(additive());
        if (isOp(":")) {
            advance();
            e->args.push_back(additive());  // start:step:stop
        }
        return grown(std::move(e));
    }

    // In a matrix, "a -b" is two elements while "a - b" and "a-b" are one.
    bool matrixBreak() const {
        // In [a -b] the minus has a space before it and none after, so the loop in additive()
        // stops and "-b" is left for the next element. Within parentheses inMatrix_ is false, so
        // spacing does not matter there.
        return inMatrix_ && tok().spaceBefore && !peek().spaceBefore && peek().type != Tok::Newline;
    }

    ExprPtr additive() {
        ExprPtr left = multiplicative();
        while ((isOp("+") || isOp("-")) && !matrixBreak()) {
            const Token& t = advance();
            left = binary(ExprKind::Binary, t.text, std::move(left), multiplicative(), t.line);
        }
        return left;
    }

    ExprPtr multiplicative() {
        ExprPtr left = unary();
        // No matrixBreak() test here: these operators have no unary form, so [a *b] can only be a
        // product.
        while (isOp("*") || isOp("/") || isOp(".*") || isOp("./") || isOp("\\")) {
            const Token& t = advance();
            left = binary(ExprKind::Binary, t.text, std::move(left), unary(), t.line);
        }
        return left;
    }

    ExprPtr unaryOf(ExprPtr (Parser::*operand)()) {
        // The operand parser is a parameter because signs occur at two levels: in front of a whole
        // power, and in front of an exponent. Stacked signs such as -(-x) without the parentheses
        // recurse here, and the guard counts each one.
        DepthGuard guard(*this);
        if (isOp("-") || isOp("+") || isOp("~")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            const Token& t = advance();
            e->text = t.text;
            e->line = t.line;
            e->args.push_back(unaryOf(operand));
            return grown(std::move(e));
        }
        return (this->*operand)();
    }

    // Unary minus binds looser than '^': -2^2 is -(2^2).
    ExprPtr unary() { return unaryOf(&Parser::power); }

    ExprPtr power() {
        ExprPtr left = postfix();
        // Powers group to the left: 2^3^2 is (2^3)^2 = 64. An exponent may carry a sign, but its
        // operand stops at postfix(), which leaves the next '^' to this loop: 2^-1^2 is (2^-1)^2 =
        // 0.25.
        while (isOp("^") || isOp(".^")) {
            const Token& t = advance();
            left = binary(ExprKind::Binary, t.text, std::move(left), unaryOf(&Parser::postfix), t.line);
        }
        return left;
    }

    ExprPtr postfix() {
        // Each suffix wraps the tree built so far, so s.x(2)' becomes a transpose of a Call on a
        // Field on a Name.
        ExprPtr e = primary();
        while (true) {
            // In a matrix a space before '(' begins a new element: [a (1)] has two and [a(1)] has
            // one. The same test guards '.' below.
            if (isOp("(") && !(inMatrix_ && tok().spaceBefore)) {
                auto call = std::make_unique<Expr>();
                call->kind = ExprKind::Call;
                call->line = advance().line;
                call->args.push_back(std::move(e));
                arguments(*call);
                e = grown(std::move(call));
            } else if (isOp(".") && !(inMatrix_ && tok().spaceBefore)) {
                auto field = std::make_unique<Expr>();
                field->kind = ExprKind::Field;
                field->line = advance().line;
                field->args.push_back(std::move(e));
                if (isOp("(")) {
                    advance();
                    // In s.(expr) the name is an expression stored as args[1] and text stays
                    // empty, whereas s.name fills text and has one argument. The parentheses
                    // suspend matrix spacing, and the index depth is kept.
                    Nesting n(*this, false, 0);
                    field->args.push_back(expression());
                    expectOp(")");
                } else {
                    field->text = expectName("a field name after '.'");
                }
                e = grown(std::move(field));
            } else if (isOp("'") || isOp(".'")) {
                auto t = std::make_unique<Expr>();
                t->kind = ExprKind::Postfix;
                const Token& op = advance();
                t->text = op.text;
                t->line = op.line;
                t->args.push_back(std::move(e));
                e = grown(std::move(t));
            } else {
                return e;
            }
        }
    }

    bool isColonAll() const {
        // A range's ':' is followed by its next operand, so a ',' or ')' after it marks a whole
        // dimension, as in x(:, 2).
        const Token& next = peek();
        return isOp(":") && (next.type == Tok::Comma || (next.type == Tok::Op && next.text == ")"));
    }

    // Saves and restores the matrix and index context around a nested part.
    struct Nesting {
        // The matrix flag is replaced and so must be saved; the index depth is shifted and can be
        // subtracted again. Undoing both in the destructor covers early returns such as those in
        // arguments().
        Nesting(Parser& parser, bool inMatrix, int indexDelta) : p(parser), matrix(parser.inMatrix_), delta(indexDelta) {
            p.inMatrix_ = inMatrix;
            p.indexDepth_ += indexDelta;
        }
        ~Nesting() {
            p.inMatrix_ = matrix;
            p.indexDepth_ -= delta;
        }
        Parser& p;
        bool matrix;
        int delta;
    };

    void arguments(Expr& call) {
        // Starts just behind '(' and consumes the ')'. The raised index depth makes 'end' and a
        // lone ':' legal. f(1) and x(1) give the same Call node, because the parser does not know
        // whether a name is a function or a variable.
        Nesting n(*this, false, 1);
        if (isOp(")")) {
            advance();
            return;
        }
        while (true) {
            if (isColonAll()) {
                auto c = std::make_unique<Expr>();
                c->kind = ExprKind::Colon;
                c->line = advance().line;
                call.args.push_back(std::move(c));
            } else {
                call.args.push_back(expression());
            }
            if (isOp(")")) {
                advance();
                return;
            }
            if (!at(Tok::Comma)) error("expected ',' or ')' in the argument list but found " + describe(tok()));
            advance();
        }
    }

    ExprPtr primary() {
        auto e = std::make_unique<Expr>();
        const Token& t = tok();
        e->line = t.line;
        switch (t.type) {
        case Tok::Number:
            e->kind = ExprKind::Number;
            e->number = t.number;
            // The suffix is visible only in the token's text. The node keeps the plain number, and
            // text "i" tells it from a real one, whose text is empty; 3i and 3j give the same
            // node.
            if (!t.text.empty() && (t.text.back() == 'i' || t.text.back() == 'j')) e->text = "i";  // imaginary
            advance();
            return e;
        case Tok::Text:
            e->kind = ExprKind::Text;
            e->text = t.text;
            advance();
            return e;
        case Tok::Ident:
            e->kind = ExprKind::Name;
            e->text = t.text;
            advance();
            return e;
        case Tok::Keyword:
            // Within an index 'end' is the last position, and outside it closes a block. The two
            // cannot clash, since statements do not occur inside an argument list.
            if (t.text == "end" && indexDepth_ > 0) {
                e->kind = ExprKind::EndIndex;
                advance();
                return e;
            }
            error("unexpected keyword '" + t.text + "' in an expression");
        case Tok::Op:
            if (t.text == "(") {
                advance();
                // Parentheses leave no node of their own. They switch matrix spacing off, so [(a
                // -b)] is one element, and keep the index depth, so x((end)) works.
                Nesting n(*this, false, 0);
                ExprPtr inner = expression();
                expectOp(")");
                return inner;
            }
            if (t.text == "[") return matrix();
            if (t.text == "@" || t.text == "{") error("'" + t.text + "' (function handles and cell arrays) is not supported");
            error("unexpected " + describe(t) + " in an expression");
        default:
            error("expected an expression but found " + describe(t));
        }
    }

    ExprPtr matrix() {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Matrix;
        int line = advance().line;  // [
        e->line = line;
        Nesting n(*this, true, 0);  // "x([1 end])": end still refers to x
        e->rows.emplace_back();
        while (!isOp("]")) {
            if (at(Tok::EndOfInput)) error("missing ']' for the matrix opened at line " + std::to_string(line));
            if (at(Tok::Semicolon) || at(Tok::Newline)) {
                advance();
                // A new row opens only after a filled one, so blank lines, or a ';' followed by a
                // newline, add no empty rows. Row lengths are not compared here.
                if (!e->rows.back().empty()) e->rows.emplace_back();
                continue;
            }
            if (at(Tok::Comma)) {
                advance();
                continue;
            }
            e->rows.back().push_back(expression());
        }
        advance();  // ]
        // Removes the row that a trailing separator opened, or the initial one of "[]", which thus
        // ends with no rows.
        if (e->rows.back().empty()) e->rows.pop_back();
        return grown(std::move(e));
    }

    std::vector<Token> toks_;
    std::string file_;
    size_t pos_ = 0;
    bool inMatrix_ = false;
    // Number of argument lists open around the cursor; matrix brackets and grouping parentheses
    // inside them leave it unchanged.
    int indexDepth_ = 0;
    int loopDepth_ = 0;
    int depth_ = 0;  // a function body starts at 0: functions are top-level only
};

}  // namespace

namespace {

// The comment block right under line `line` (or, when there is none, right
// above it), without the comment signs.
std::string docComment(const std::string& source, int line) {
    // Works on the raw source, as it needs comment text by line number. The block ends at the
    // first line that does not begin with '%' after blanks, so an empty line ends it too.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= source.size()) {
        size_t nl = source.find('\n', start);
        lines.push_back(source.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    auto comment = [&](int k, std::string& text) {
        if (k < 0 || k >= static_cast<int>(lines.size())) return false;
        const std::string& l = lines[static_cast<size_t>(k)];
        size_t at = l.find_first_not_of(" \t");
        // The empty-line test has to come first, because l[at] is only valid once a character was
        // found. A line opening with "%{" is refused as well.
        if (at == std::string::npos || l[at] != '%' || l.compare(at, 2, "%{") == 0) return false;
        size_t body = l.find_first_not_of('%', at);
        text = body == std::string::npos ? "" : l.substr(body);
        // Removes one space at most, so deeper indentation in the comment survives: "%%  Usage"
        // becomes " Usage".
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        return true;
    };
    std::string doc, text;
    for (int k = line; comment(k, text); ++k) doc += text + "\n";  // line is 1-based: k is the next line
    if (!doc.empty()) return doc;
    std::vector<std::string> above;
    for (int k = line - 2; comment(k, text); --k) above.insert(above.begin(), text);
    for (const std::string& t : above) doc += t + "\n";
    return doc;
}

}  // namespace

std::shared_ptr<Program> parseProgram(const std::string& source, const std::string& file) {
    auto prog = Parser(tokenize(source, file), file).program();
    // Done after the parse, when each function's line is known.
    for (const auto& fn : prog->functionList) fn->doc = docComment(source, fn->line);
    return prog;
}

}  // namespace orvana::script
