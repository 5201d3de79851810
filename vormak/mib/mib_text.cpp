#include "mib_text.h"

#include <limits>

#include "bytes/file_bytes.h"

namespace vormak {

namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Skips white space and an optional sign; returns true for a minus sign.
bool skipSpaceAndSign(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isCSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    return negative;
}

// Accumulates decimal digits from `pos`, stopping once the magnitude exceeds
// `limit` (then returns limit + 1 so callers can tell overflow apart).
uint64_t readMagnitude(std::string_view text, std::size_t pos, uint64_t limit) {
    uint64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const auto digit = static_cast<uint64_t>(text[pos] - '0');
        // Tests magnitude * 10 + digit > limit without computing it, so nothing can wrap. With
        // limit 4294967295 and magnitude 429496729, digit 5 passes and digit 6 returns limit + 1.
        if (magnitude > (limit - digit) / 10) return limit + 1;
        magnitude = magnitude * 10 + digit;
    }
    return magnitude;
}

}  // namespace

MibLineReader::Result MibLineReader::next(std::string_view& line) {
    if (stopped_ || rest_.atEnd()) return Result::End;
    std::string_view raw = rest_.takeUntil('\n').text();
    ++lineNumber_;
    // Dropped before the length test, so a line of exactly maxLength characters plus CR LF still
    // counts as whole.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > maxLength_) {
        // Makes each later call return End even with bytes left; lineNumber_ stays on this line
        // for the error text.
        stopped_ = true;
        line = raw.substr(0, maxLength_);
        return Result::OverLongLine;
    }
    line = raw;
    return Result::Line;
}

uint32_t parseMibUnsigned32(std::string_view text) {
    std::size_t pos = 0;
    const bool negative = skipSpaceAndSign(text, pos);
    constexpr uint64_t limit = std::numeric_limits<uint32_t>::max();
    const uint64_t magnitude = readMagnitude(text, pos, limit);
    if (magnitude > limit) return std::numeric_limits<uint32_t>::max();
    const auto value = static_cast<uint32_t>(magnitude);
    // Unsigned subtraction wraps, so "-1" gives 4294967295. Overflow was handled above, so
    // "-4294967296" saturates instead of wrapping to 0.
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

int64_t parseMibSigned64(std::string_view text) {
    std::size_t pos = 0;
    const bool negative = skipSpaceAndSign(text, pos);
    // The negative end of the range has one more magnitude than the positive.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    const uint64_t magnitude = readMagnitude(text, pos, limit);
    if (magnitude > limit) {
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    // Negated while unsigned because a magnitude of 2^63 has no positive int64_t; it converts
    // straight to the minimum.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool parseMibHex64(std::string_view digits, uint64_t& value) {
    uint64_t accumulated = 0;
    for (const char c : digits) {
        const int nibble = hexDigitValue(c);
        if (nibble < 0) return false;
        accumulated = (accumulated << 4) | static_cast<uint64_t>(nibble);
    }
    value = accumulated;
    return true;
}

bool parseMibHexBytes(std::string_view digits, std::vector<uint8_t>& bytes) {
    if (digits.empty()) return false;
    std::vector<uint8_t> parsed;
    parsed.reserve(digits.size() / 2 + 1);
    std::size_t pos = 0;
    // Taking the odd digit first leaves an even count, which keeps digits[pos + 1] in range below:
    // "abc" gives 0x0a, 0xbc.
    if (digits.size() % 2 != 0) {
        const int nibble = hexDigitValue(digits[0]);
        if (nibble < 0) return false;
        parsed.push_back(static_cast<uint8_t>(nibble));
        pos = 1;
    }
    for (; pos < digits.size(); pos += 2) {
        const int high = hexDigitValue(digits[pos]);
        const int low = hexDigitValue(digits[pos + 1]);
        if (high < 0 || low < 0) return false;
        parsed.push_back(static_cast<uint8_t>((high << 4) | low));
    }
    bytes = std::move(parsed);
    return true;
}

std::string formatMibHexBytes(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 + 2 * bytes.size());
    // No bytes gives a bare "0x". parseMibHexBytes refuses its empty digit part, but
    // setStringFromText then leaves an empty string, so the value survives a reload.
    text += "0x";
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string mibOverLongLineText(const char* path, const MibLineReader& reader) {
    // Building a std::string from a null pointer is undefined, hence the empty name.
    return "'" + std::string(path != nullptr ? path : "") + "': line " + std::to_string(reader.lineNumber()) +
           " is longer than " + std::to_string(reader.maxLength()) + " characters; reading stopped";
}

bool readMibFile(const char* path, std::size_t maxBytes, std::string& contents, std::string& error) {
    if (path == nullptr) {
        error = "no file name given";
        return false;
    }
    std::vector<uint8_t> bytes;
    // The callers name the kind of file in their own words.
    if (!benchkit::readFileBytes(path, bytes, error, benchkit::FileFormat{"", maxBytes})) return false;
    contents.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace vormak
