// The daemon's run from its command line to its stop: options, token,
// listening, signals, the event loop.
#ifndef QUELLINKD_DAEMON_H
#define QUELLINKD_DAEMON_H

#include "server.h"

#include <functional>
#include <string>
#include <vector>

namespace quellinkd {

// `args` without the program name; `adjust` may change the configuration
// the options made (test programs).  Returns the exit status.
int runDaemon(const std::vector<std::string>& args, const std::function<void(ServerConfig&)>& adjust = {});

} // namespace quellinkd

#endif
