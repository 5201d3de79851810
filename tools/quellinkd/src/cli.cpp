#include "cli.h"

#include "wire/remote_settings.h"

#include <cstdlib>

namespace quellinkd {
namespace {

bool parseWhole(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= max;
}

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

Parsed parseArguments(const std::vector<std::string>& args, ServerConfig& config, std::string& message) {
    message.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            message = helpText();
            return Parsed::Help;
        }
        if (option != "--listen" && option != "--port" && option != "--allow" && option != "--idle-timeout" &&
            option != "--token-file" && option != "--reply-delay-us" && option != "--flash-file" &&
            option != "--eeprom-file") {
            message = "unknown argument '" + option + "' (see quellinkd --help)";
            return Parsed::Error;
        }
        if (i + 1 >= args.size()) {
            message = option + " needs a value (see quellinkd --help)";
            return Parsed::Error;
        }
        const std::string& value = args[++i];
        if (option == "--listen") {
            if (!parseIpv4(value, config.listenAddress)) {
                message = "--listen '" + value + "' is not an IPv4 address such as 127.0.0.1";
                return Parsed::Error;
            }
        } else if (option == "--port") {
            if (!quellink::remote::parsePort(value, 0, config.port)) {
                message = "--port '" + value + "' is not a port from 1 to 65535 (or 0: any free port)";
                return Parsed::Error;
            }
        } else if (option == "--allow") {
            Network network;
            if (!parseNetwork(value, network)) {
                message = "--allow '" + value + "' is not ADDR or ADDR/BITS (IPv4 address, BITS 0 to 32)";
                return Parsed::Error;
            }
            config.allow.push_back(network);
        } else if (option == "--reply-delay-us") {
            unsigned long us = 0;
            if (!parseWhole(value, 1000000, us)) {
                message = "--reply-delay-us '" + value + "' is not a number of microseconds from 0 to 1000000";
                return Parsed::Error;
            }
            config.replyDelayUs = static_cast<uint32_t>(us);
        } else if (option == "--token-file") {
            if (value.empty()) {
                message = "--token-file needs the name of a file that holds the token";
                return Parsed::Error;
            }
            config.tokenFile = value;
        } else if (option == "--flash-file" || option == "--eeprom-file") {
            if (value.empty()) {
                message = option + " needs the name of a file that keeps the " +
                          (option == "--flash-file" ? "serial flash" : "EEPROM");
                return Parsed::Error;
            }
            (option == "--flash-file" ? config.flashFile : config.eepromFile) = value;
        } else {
            uint32_t ms = 0;
            if (!quellink::remote::parseSeconds(value, 1, 86400u * 1000u, ms)) {
                message = "--idle-timeout '" + value + "' is not a number of seconds from 0.001 to 86400";
                return Parsed::Error;
            }
            config.idleTimeoutMs = static_cast<int>(ms);
        }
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
