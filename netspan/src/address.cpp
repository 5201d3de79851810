/*
 * Sorts and reads the text of an address: namesHost picks out texts that need a look-up, and
 * parseAddress turns the others into four octets, checking neither the separators nor the size of
 * the numbers.
 */
#include "netspan_internal.h"

#include <cstring>

namespace netspan {

bool parseAddress(const char* text, std::array<uint8_t, 4>& bytes) {
    if (text == nullptr) return false;
    const size_t end = std::strlen(text);
    size_t position = 0;
    for (uint8_t& byte : bytes) {
        // Equality still reads a 0: "10.0.0." has 7 characters and position 7. "10.0.0" has 6,
        // also reaches 7 and fails.
        if (position > end) return false;
        // Wrapping arithmetic keeps the low 8 bits of any long number.
        uint32_t value = 0;
        while (position < end && text[position] >= '0' && text[position] <= '9')
            value = value * 10u + static_cast<uint32_t>(text[position++] - '0');
        byte = static_cast<uint8_t>(value & 0xFFu);
        ++position; // past one separator
    }
    return true;
}

bool namesHost(const char* text) {
    if (text == nullptr) return false;
    for (; *text != '\0'; ++text)
        if ((*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z')) return true;
    return false;
}

} // namespace netspan
