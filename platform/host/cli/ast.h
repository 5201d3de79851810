// Syntax tree of the script language, built by the parser and walked by
// the interpreter.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvana::script {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
    Number,    // number
    Text,      // text
    Name,      // text: variable, function or module name
    Colon,     // a lone ':' index (all of a dimension)
    EndIndex,  // 'end' inside an index
    Matrix,    // rows
    Unary,     // op, args[0]
    Binary,    // op, args[0], args[1]
    AndAnd,    // args[0], args[1], short-circuit
    OrOr,
    Range,     // args: start, [step,] stop
    Call,      // args[0] is the base, args[1..] the index or call arguments
    Field,     // args[0] is the base; text is the field name, or args[1] the dynamic name
    Postfix    // op "'" or ".'"
};

struct Expr {
    ExprKind kind = ExprKind::Number;
    int line = 0;
    int height = 1;  // levels of the tree below and including this node
    double number = 0;
    std::string text;  // name, text literal, operator or field name
    std::vector<ExprPtr> args;
    std::vector<std::vector<ExprPtr>> rows;  // Matrix
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

enum class StmtKind { Expression, Assign, MultiAssign, If, For, While, Break, Continue, Return, Try };

struct Stmt {
    StmtKind kind = StmtKind::Expression;
    int line = 0;
    bool display = true;                 // not ended by ';'
    ExprPtr value;                       // Expression, Assign, MultiAssign: right side; For: range
    std::vector<ExprPtr> targets;        // Assign/MultiAssign: Name/Call/Field chains, null for '~'
    std::vector<ExprPtr> conditions;     // If: one per if/elseif; While: one
    std::vector<Block> blocks;           // If: one per condition, then else; For/While: body; Try: body, catch body
    std::string name;                    // For: loop variable; Try: catch variable ("" when none)
};

struct Function {
    std::string name;
    std::vector<std::string> params, outputs;
    Block body;
    std::string file;
    int line = 0;
    std::string doc;  // the comment lines under the function line, for help
};

// One parsed file: its statements (a script) or its functions (a function
// file has no statements and its first function is the one it exports).
struct Program {
    std::string file;
    Block body;
    std::vector<std::shared_ptr<Function>> functionList;  // in file order
    std::map<std::string, std::shared_ptr<Function>> functions;
    bool isFunctionFile = false;
};

}  // namespace orvana::script
