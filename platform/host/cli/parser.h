// Recursive-descent parser: the one definition of the language's grammar
// (LANGUAGE.md describes the same rules in words).
#pragma once

#include <memory>
#include <string>

#include "ast.h"

namespace orvana::script {

// Parses a whole file or a piece of text.  Throws ScriptError with the file
// and line of the first syntax error.
std::shared_ptr<Program> parseProgram(const std::string& source, const std::string& file);

}  // namespace orvana::script
