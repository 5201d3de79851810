#include "daemon.h"

#include "cli.h"
#include "server.h"

#include "quellink.h"
#include "wire/access_token.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The stop pipe's write end, for the signal handler (write is
// async-signal-safe).
volatile sig_atomic_t stopFd = -1;

void onSignal(int) {
    const char byte = 1;
    if (stopFd >= 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(stopFd, &byte, 1);
    }
}

// A log line that cannot be written (its reader gone) is lost, nothing more.
void logLine(const std::string& line) { std::fprintf(stderr, "quellinkd: %s\n", line.c_str()); }

} // namespace

namespace quellinkd {

int runDaemon(const std::vector<std::string>& args, const std::function<void(ServerConfig&)>& adjust) {
    // A closed log pipe or client must not end the daemon: failed writes
    // and sends report EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    quellinkd::ServerConfig config;
    std::string message;
    switch (quellinkd::parseArguments(args, config, message)) {
    case quellinkd::Parsed::Help: std::fputs(message.c_str(), stdout); return 0;
    case quellinkd::Parsed::Error: logLine(message); return 2;
    case quellinkd::Parsed::Run:
        if (!message.empty()) logLine(message);
        break;
    }
    if (adjust) adjust(config);
    quellink::remote::AccessToken token;
    if (!config.tokenFile.empty()) {
        std::string error, warning;
        if (!quellink::remote::AccessToken::load(config.tokenFile, token, error, warning)) {
            logLine("--token-file: " + error);
            return 2;
        }
        if (!warning.empty()) logLine("warning: " + warning);
    }
    const bool asksToken = !token.empty();
    quellinkd::Server server(config, logLine, std::move(token));
    std::string error;
    if (!server.listen(error)) {
        logLine(error);
        return 1;
    }
    stopFd = server.stopFd();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    logLine("serving the virtual DUT on " + quellinkd::formatIpv4(config.listenAddress) + ":" +
            std::to_string(server.port()) + (asksToken ? " (clients must prove the access token)" : ""));
    server.run();
    quell_close();
    logLine("stopped");
    return 0;
}

} // namespace quellinkd
