/*
 * Turns the connect text into the simulated peer's settings. The text is split at blanks into
 * name=value items, whose names match in any letter case; the first must choose the SIM transport,
 * and later ones overwrite the defaults of a PeerSettings in the order given. The two number
 * parsers accept a value only if it is used up to its last character, and write their result only
 * on success. The first bad item ends parsing with a message in the caller's error string.
 */
#include "settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <strings.h>

namespace brisel {

namespace {

bool parsePercent(const std::string& value, double& fraction) {
    // strtod on empty text stops at the terminator and returns 0, which the check below would take
    // for a valid 0 percent.
    if (value.empty()) return false;
    char* end = nullptr;
    const double percent = std::strtod(value.c_str(), &end);
    // NaN fails both range comparisons and would slip through, so isfinite has to catch it. A
    // value such as 2.5 becomes 0.025.
    if (*end != '\0' || !std::isfinite(percent) || percent < 0.0 || percent > 100.0) return false;
    fraction = percent / 100.0;
    return true;
}

// Decimal, or hexadecimal after 0x, as the transport's settings read
// numbers; a leading 0 is no octal prefix ("010" is ten).
bool parseSeed(const std::string& value, uint64_t& seed) {
    std::string_view digits = value;
    int base = 10;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty()) return false;
    uint64_t number = 0;
    // from_chars takes no sign, blank or prefix for an unsigned number.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    // Catches a value past 64 bits, such as 18446744073709551616, as well as leftover characters
    // after the digits.
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    seed = number;
    return true;
}

}  // namespace

std::optional<PeerSettings> parseConnectSettings(const char* settings, std::string& error) {
    PeerSettings peer;
    if (settings == nullptr || *settings == '\0') return peer;

    std::istringstream items(settings);
    std::string item;
    bool first = true;
    while (items >> item) {
        const std::size_t equals = item.find('=');
        // Without an equals sign the whole item becomes the name and the value stays empty, which
        // the checks below refuse for the known names.
        const std::string name = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        if (first) {
            first = false;
            if (strcasecmp(name.c_str(), "SPITRANS") != 0) {
                error = "settings must begin with SPITRANS=SIM, not '" + item + "'";
                return std::nullopt;
            }
            if (strcasecmp(value.c_str(), "SIM") != 0) {
                error = "transport '" + value +
                        "' does not reach the Wi-Fi DUT; use SPITRANS=SIM or no settings (the virtual DUT)";
                return std::nullopt;
            }
        } else if (strcasecmp(name.c_str(), "SIMPER") == 0) {
            if (!parsePercent(value, peer.packetErrorRate)) {
                error = "SIMPER: '" + value + "' is not a packet error rate in percent (0 to 100)";
                return std::nullopt;
            }
        } else if (strcasecmp(name.c_str(), "SIMSEED") == 0) {
            if (!parseSeed(value, peer.seed)) {
                error = "SIMSEED: '" + value + "' is not a seed (a whole number 0 to 2^64-1)";
                return std::nullopt;
            }
        } else {
            error = "unknown setting '" + name + "'; the Wi-Fi DUT takes SPITRANS=SIM, SIMPER and SIMSEED";
            return std::nullopt;
        }
    }
    return peer;  // blanks only count as no settings
}

}  // namespace brisel
