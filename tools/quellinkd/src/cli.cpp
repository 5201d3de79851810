#include "cli.h"

#include "wire/remote_settings.h"

#include <cstdlib>

namespace quellinkd {
namespace {

// Takes decimal digits only, so the signs, spaces and trailing text that strtoul would let through
// are refused. `value` is overwritten even when it turns out to be above `max`.
bool parseWhole(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= max;
}

// Without a slash the prefix stays at 32 bits, which means one single host, and substr(0, npos)
// passes on the whole text. A slash with nothing after it is refused, because parseWhole takes no
// empty text.
bool parseNetwork(const std::string& text, Network& network) {
    const size_t slash = text.find('/');
    unsigned long bits = 32;
    if (slash != std::string::npos && !parseWhole(text.substr(slash + 1), 32, bits)) return false;
    network.bits = static_cast<int>(bits);
    return parseIpv4(text.substr(0, slash), network.address);
}

} // namespace

std::string helpText() {
    return "usage: quellinkd [--listen ADDR] [--port N] [--allow ADDR[/BITS]]... [--idle-timeout SECONDS]\n"
           "                 [--token-file FILE] [--reply-delay-us N] [--flash-file FILE] [--eeprom-file FILE]\n"
           "\n"
           "Serves one virtual DUT to the REMOTE transport (SPITRANS=REMOTE SPIREMOTEIP=ADDR)\n"
           "over TCP, one client at a time.  A client that connects meanwhile is told at once\n"
           "who has the DUT, or waits for it when it asks to (SPIREMOTEWAIT=SECONDS).\n"
           "\n"
           "  --listen ADDR            IPv4 address to listen on (default 127.0.0.1, this machine only);\n"
           "                           anyone who can reach another address controls the DUT\n"
           "  --port N                 TCP port, 1 to 65535, or 0 for any free one (the log says which);\n"
           "                           default 10122, the clients' default: one quellinkd per DUT, each\n"
           "                           on its own port, reached with SPIREMOTEPORT=N\n"
           "  --allow ADDR[/BITS]      accept clients only from this address or network (repeatable;\n"
           "                           default: every client that reaches the port)\n"
           "  --idle-timeout SECONDS   drop a client silent for this long, 0.001 to 86400 (default 60);\n"
           "                           its next access connects again (SPIREMOTE clients do so by themselves)\n"
           "  --token-file FILE        require the access token in FILE (a regular file, readable by this\n"
           "                           user only); clients prove it with SPIREMOTETOKENFILE, it never travels\n"
           "  --flash-file FILE        keep the DUT's serial flash (2 MiB) in FILE, so that what clients\n"
           "                           wrote is there for the next client and after a restart (default:\n"
           "                           memory only; clients cannot name one: SIMFLASH is refused)\n"
           "  --eeprom-file FILE       the same for the Wi-Fi chip's EEPROM (SIMEEPROMSIZE words, 16-bit\n"
           "                           little-endian).  A store file's folder must exist; an existing file\n"
           "                           must have the part's size.  quellinkd holds it while it serves a\n"
           "                           client, and refuses to start when another process holds it\n"
           "  --reply-delay-us N       a measuring aid: hold every reply N microseconds, 0 to 1000000\n"
           "                           (default 0), as a link of that round trip would\n"
           "  --help                   this text\n"
           "\n"
           "Log lines go to stderr (at most 20 a second; a line counts the rest).  SIGINT or SIGTERM\n"
           "stop the daemon.\n";
}

namespace {

// Reads an option's value into the configuration; false with `message`
// saying what the value should have been.
using OptionReader = bool (*)(const std::string& value, ServerConfig& config, std::string& message);

bool readListen(const std::string& value, ServerConfig& config, std::string& message) {
    if (parseIpv4(value, config.listenAddress)) return true;
    message = "--listen '" + value + "' is not an IPv4 address such as 127.0.0.1";
    return false;
}

bool readPort(const std::string& value, ServerConfig& config, std::string& message) {
    if (quellink::remote::parsePort(value, 0, config.port)) return true;
    message = "--port '" + value + "' is not a port from 1 to 65535 (or 0: any free port)";
    return false;
}

bool readAllow(const std::string& value, ServerConfig& config, std::string& message) {
    Network network;
    if (!parseNetwork(value, network)) {
        message = "--allow '" + value + "' is not ADDR or ADDR/BITS (IPv4 address, BITS 0 to 32)";
        return false;
    }
    config.allow.push_back(network);
    return true;
}

bool readIdleTimeout(const std::string& value, ServerConfig& config, std::string& message) {
    uint32_t ms = 0;
    if (!quellink::remote::parseSeconds(value, 1, 86400u * 1000u, ms)) {
        message = "--idle-timeout '" + value + "' is not a number of seconds from 0.001 to 86400";
        return false;
    }
    config.idleTimeoutMs = static_cast<int>(ms);
    return true;
}

bool readTokenFile(const std::string& value, ServerConfig& config, std::string& message) {
    if (value.empty()) {
        message = "--token-file needs the name of a file that holds the token";
        return false;
    }
    config.tokenFile = value;
    return true;
}

bool readReplyDelay(const std::string& value, ServerConfig& config, std::string& message) {
    unsigned long us = 0;
    if (!parseWhole(value, 1000000, us)) {
        message = "--reply-delay-us '" + value + "' is not a number of microseconds from 0 to 1000000";
        return false;
    }
    config.replyDelayUs = static_cast<uint32_t>(us);
    return true;
}

bool readFlashFile(const std::string& value, ServerConfig& config, std::string& message) {
    if (value.empty()) {
        message = "--flash-file needs the name of a file that keeps the serial flash";
        return false;
    }
    config.flashFile = value;
    return true;
}

bool readEepromFile(const std::string& value, ServerConfig& config, std::string& message) {
    if (value.empty()) {
        message = "--eeprom-file needs the name of a file that keeps the EEPROM";
        return false;
    }
    config.eepromFile = value;
    return true;
}

struct Option {
    const char* name;
    OptionReader read;
};

constexpr Option kOptions[] = {
    {"--listen", readListen},           {"--port", readPort},
    {"--allow", readAllow},             {"--idle-timeout", readIdleTimeout},
    {"--token-file", readTokenFile},    {"--reply-delay-us", readReplyDelay},
    {"--flash-file", readFlashFile},    {"--eeprom-file", readEepromFile},
};

}  // namespace

Parsed parseArguments(const std::vector<std::string>& args, ServerConfig& config, std::string& message) {
    message.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            message = helpText();
            return Parsed::Help;
        }
        const Option* known = nullptr;
        for (const Option& o : kOptions)
            if (option == o.name) known = &o;
        if (known == nullptr) {
            message = "unknown argument '" + option + "' (see quellinkd --help)";
            return Parsed::Error;
        }
        if (i + 1 >= args.size()) {
            message = option + " needs a value (see quellinkd --help)";
            return Parsed::Error;
        }
        if (!known->read(args[++i], config, message)) return Parsed::Error;
    }
    if (!config.flashFile.empty() && config.flashFile == config.eepromFile) {
        message = "--flash-file and --eeprom-file both name '" + config.flashFile +
                  "': each store needs a file of its own";
        return Parsed::Error;
    }
    if ((config.listenAddress >> 24) != 127)
        message = "warning: listening on " + formatIpv4(config.listenAddress) +
                  ": anyone who can reach this port controls the DUT (limit clients with --allow)";
    return Parsed::Run;
}

} // namespace quellinkd
