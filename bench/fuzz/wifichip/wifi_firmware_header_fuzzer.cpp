// Feeds arbitrary bytes to the Wi-Fi firmware header reader.  Nothing may
// crash or read out of bounds; a header it accepts must span the first line
// exactly, hold four dot-separated decimal parts and carry their values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "wifichip/firmware_image.h"

namespace firmware = wifichip::firmware;

namespace {

// The version's parts as the line spells them: four runs of digits, one dot
// between them; false for anything else.
bool versionParts(std::string_view text, uint32_t& packed) {
    packed = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return false;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        uint32_t number = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            number = number * 10 + static_cast<uint32_t>(text[digits] - '0');
            if (++digits > 3) return false;
        }
        if (digits == 0 || number > 255) return false;
        packed = packed << 8 | number;
        text.remove_prefix(digits);
    }
    return text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto header = firmware::readHeader(benchkit::ByteCursor(data, size));
    if (!header) return 0;

    // The header is the first line with its line end, or the whole file.
    const auto* lineFeed = static_cast<const std::uint8_t*>(std::memchr(data, '\n', size));
    const std::size_t lineEnd = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - data) + 1 : size;
    if (header->headerOctets != lineEnd) __builtin_trap();

    std::string_view line(reinterpret_cast<const char*>(data), lineFeed != nullptr ? lineEnd - 1 : size);
    if (line.ends_with('\r')) line.remove_suffix(1);
    constexpr std::string_view kMagic = "brisel-wifi-firmware ";
    if (!line.starts_with(kMagic)) __builtin_trap();
    uint32_t packed = 0;
    if (!versionParts(line.substr(kMagic.size()), packed) || packed != header->version) __builtin_trap();

    // The same version written without leading zeros reads back alike.
    const uint32_t v = header->version;
    const std::string again = std::string(kMagic) + std::to_string(v >> 24) + "." + std::to_string(v >> 16 & 0xFF) +
                              "." + std::to_string(v >> 8 & 0xFF) + "." + std::to_string(v & 0xFF) + "\n";
    const auto reread =
        firmware::readHeader(benchkit::ByteCursor(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    if (!reread || reread->version != v || reread->headerOctets != again.size()) __builtin_trap();
    return 0;
}
