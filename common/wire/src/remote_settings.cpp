/*
 * Turns settings text into milliseconds and port numbers, and milliseconds back into text for
 * people. The parsers write their result only on success, so a refused text leaves the caller's
 * value as it was.
 */
#include "wire/remote_settings.h"

namespace quellink::remote {

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool parseSeconds(std::string_view text, uint32_t minMs, uint32_t maxMs, uint32_t& ms) {
    // Digits, then optionally a point and more digits: no sign, exponent or
    // blanks.  Past the milliseconds, digits round.
    size_t i = 0;
    uint64_t whole = 0;
    while (i < text.size() && isDigit(text[i])) {
        whole = whole * 10 + static_cast<uint64_t>(text[i++] - '0');
        // Stops long digit strings before they overflow. The one second of slack leaves the exact
        // limit to the check on `total`.
        if (whole > maxMs / 1000 + 1) return false;
    }
    if (i == 0) return false;
    uint64_t fraction = 0;  // in tenths of a millisecond
    if (i < text.size()) {
        if (text[i++] != '.' || i == text.size()) return false;
        // "1.2345" gives 2000 + 300 + 40 + 5 = 2345 tenths, which round to 235 ms, so 1235 in all.
        // After four digits the scale is 0: later ones must still be digits but add nothing.
        uint64_t scale = 1000;
        for (; i < text.size(); ++i) {
            if (!isDigit(text[i])) return false;
            fraction += static_cast<uint64_t>(text[i] - '0') * scale;
            scale /= 10;
        }
    }
    const uint64_t total = whole * 1000 + (fraction + 5) / 10;
    if (total < minMs || total > maxMs) return false;
    ms = static_cast<uint32_t>(total);
    return true;
}

std::string formatSeconds(uint32_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (const uint32_t rest = ms % 1000; rest != 0) {
        // Adding 1000 keeps leading zeros: 2050 ms has rest 50, "1050" becomes "050", then "05",
        // giving "2.05 s".
        std::string digits = std::to_string(1000 + rest).substr(1);
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text + " s";
}

bool parsePort(std::string_view text, uint16_t minPort, uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value < minPort || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace quellink::remote
