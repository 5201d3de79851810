// quellinkd's command line.
#ifndef QUELLINKD_CLI_H
#define QUELLINKD_CLI_H

#include "server.h"

#include <string>
#include <vector>

namespace quellinkd {

enum class Parsed { Run, Help, Error };

// Fills `config`; `message` holds the help text, the error (naming the
// argument and what is accepted), or for Run any warning to print.
Parsed parseArguments(const std::vector<std::string>& args, ServerConfig& config, std::string& message);

std::string helpText();

} // namespace quellinkd

#endif
