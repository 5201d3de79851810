// Splits script text into tokens.  The lexer resolves the two context
// questions of the language: whether a quote starts text or is a transpose,
// and (through spaceBefore) whether a blank separates matrix elements.
#pragma once

#include <string>
#include <vector>

namespace orvana::script {

enum class Tok { Number, Text, Ident, Keyword, Op, Newline, Semicolon, Comma, EndOfInput };

struct Token {
    Tok type = Tok::EndOfInput;
    std::string text;   // identifier, keyword, operator or the decoded text literal
    double number = 0;  // Number
    int line = 0;
    bool spaceBefore = false;
};

// Throws ScriptError naming `file` and the line for malformed input.
std::vector<Token> tokenize(const std::string& source, const std::string& file);

bool isKeyword(const std::string& word);

}  // namespace orvana::script
