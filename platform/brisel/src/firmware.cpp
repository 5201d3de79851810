/*
 * Takes two facts from a firmware file: the packed version in its first line and the number of
 * octets after that line. The checks run from cheap to costly: path, file type and size, then the
 * read and the header parse. The first to fail puts its reason in the error text and ends the call
 * without an image.
 */
#include "firmware.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace brisel {

namespace {

constexpr const char kMagic[] = "brisel-wifi-firmware ";
// The DUT's code memory; a larger file cannot be a firmware image.
constexpr std::size_t kMaxFileOctets = 4u << 20;

// Exactly four parts of 1 to 3 decimal digits, each 0..255, one dot
// between them and nothing else: no sign, blank or trailing text.
bool parseVersion(const std::string& text, uint32_t& packed) {
    uint32_t value = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        unsigned number = 0;
        std::size_t digits = 0;
        // Stopping after three digits makes a fourth fail as a missing dot or as trailing text:
        // 1234.0.0.0 stops at the 4.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            number = number * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || number > 255) return false;
        value = value << 8 | number;
    }
    if (at != text.size()) return false;
    packed = value;
    return true;
}

}  // namespace

std::optional<FirmwareImage> readFirmwareFile(const char* path, std::string& error) {
    if (path == nullptr || *path == '\0') {
        error = "no firmware file given";
        return std::nullopt;
    }
    const std::string name = std::string("'") + path + "'";
    struct stat info {};
    if (stat(path, &info) != 0) {
        error = "cannot open firmware file " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "firmware file " + name + " is not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::size_t>(info.st_size) > kMaxFileOctets) {
        error = "firmware file " + name + " has " + std::to_string(info.st_size) + " octets, more than the " +
                std::to_string(kMaxFileOctets) + " of the DUT's code memory";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read firmware file " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read firmware file " + name;
        return std::nullopt;
    }

    const std::size_t lineEnd = contents.find('\n');
    std::string header = contents.substr(0, lineEnd);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    FirmwareImage image;
    // sizeof counts the terminating zero, hence the minus 1. A header shorter than the magic fails
    // the compare, so substr is never called with a start beyond the header's end.
    if (header.compare(0, sizeof kMagic - 1, kMagic) != 0 ||
        !parseVersion(header.substr(sizeof kMagic - 1), image.version)) {
        error = "firmware file " + name + " is not a Wi-Fi firmware image: its first line should be '" +
                std::string(kMagic) + "A.B.C.D' with parts 0..255 of 1 to 3 digits";
        return std::nullopt;
    }
    // With lineEnd 28 and 1053 octets in the file, 1024 remain; a file without a newline is all
    // header and gives 0.
    image.imageOctets = lineEnd == std::string::npos ? 0 : contents.size() - lineEnd - 1;
    return image;
}

}  // namespace brisel
