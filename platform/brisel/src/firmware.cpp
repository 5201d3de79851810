#include "firmware.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace brisel {

namespace {

constexpr const char kMagic[] = "brisel-wifi-firmware ";
// The DUT's code memory; a larger file cannot be a firmware image.
constexpr std::size_t kMaxFileOctets = 4u << 20;

bool parseVersion(const std::string& text, uint32_t& packed) {
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return false;
    packed = 0;
    for (unsigned part : parts) {
        if (part > 255) return false;
        packed = packed << 8 | part;
    }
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
    if (header.compare(0, sizeof kMagic - 1, kMagic) != 0 ||
        !parseVersion(header.substr(sizeof kMagic - 1), image.version)) {
        error = "firmware file " + name + " is not a Wi-Fi firmware image: its first line should be '" +
                std::string(kMagic) + "A.B.C.D' with parts 0..255";
        return std::nullopt;
    }
    image.imageOctets = lineEnd == std::string::npos ? 0 : contents.size() - lineEnd - 1;
    return image;
}

}  // namespace brisel
