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

std::string lastTransportError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text ? text : "";
}

// Names the store files on the virtual DUT.  They are device settings, kept
// across the open of each served client; the open here takes and loads them
// once, so a file that is held elsewhere, of the wrong size or in a missing
// folder stops the daemon before any client.  Closing saves and lets go.
bool bindStoreFiles(const quellinkd::ServerConfig& config, std::string& error) {
    if (config.flashFile.empty() && config.eepromFile.empty()) return true;
    if (quell_open("SPITRANS=SIM", 1, -1) == 0) {
        error = "cannot open the virtual DUT: " + lastTransportError();
        return false;
    }
    const struct {
        const char* option;
        const char* setting;
        const std::string& file;
    } stores[] = {{"--flash-file", "SIMFLASH", config.flashFile}, {"--eeprom-file", "SIMEEPROM", config.eepromFile}};
    for (const auto& store : stores) {
        if (store.file.empty() || quell_setvar(store.setting, store.file.c_str()) == 0) continue;
        error = std::string(store.option) + ": " + lastTransportError();
        quell_close();
        return false;
    }
    quell_close();
    return true;
}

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
    std::string error;
    if (!bindStoreFiles(config, error)) {
        logLine(error);
        return 2;
    }
    if (!config.flashFile.empty()) logLine("the serial flash is kept in " + config.flashFile);
    if (!config.eepromFile.empty()) logLine("the EEPROM is kept in " + config.eepromFile);
    const bool asksToken = !token.empty();
    quellinkd::Server server(config, logLine, std::move(token));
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
