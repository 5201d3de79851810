#include "wifichip/firmware_image.h"

#include <string_view>

namespace wifichip::firmware {

namespace {

constexpr std::string_view kMagic = "brisel-wifi-firmware ";

// Exactly four parts of 1 to 3 decimal digits, each 0..255, one dot
// between them and nothing else: no sign, blank or trailing text.
std::optional<uint32_t> parseVersion(std::string_view text) {
    uint32_t packed = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        unsigned number = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            number = number * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || number > 255) return std::nullopt;
        packed = packed << 8 | number;
    }
    if (at != text.size()) return std::nullopt;
    return packed;
}

}  // namespace

std::optional<Header> readHeader(benchkit::ByteCursor image) {
    const benchkit::ByteCursor lineCursor = image.takeUntil('\n');
    std::string_view line = lineCursor.text();
    const std::size_t lineOctets = image.offset();
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(kMagic)) return std::nullopt;
    const std::optional<uint32_t> version = parseVersion(line.substr(kMagic.size()));
    if (!version) return std::nullopt;
    return Header{*version, lineOctets};
}

}  // namespace wifichip::firmware
