#include "firmware_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "bytes/file_bytes.h"
#include "wifichip/firmware_image.h"

namespace brisel {

std::optional<FirmwareFile> readFirmwareFile(const char* path, std::string& error) {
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
    const std::size_t limit = wifichip::firmware::kMaxOctets;
    if (static_cast<std::size_t>(info.st_size) > limit) {
        error = "firmware file " + name + " has " + std::to_string(info.st_size) + " octets, more than the " +
                std::to_string(limit) + " of the DUT's code memory";
        return std::nullopt;
    }
    FirmwareFile file;
    bool truncated = false;
    std::string readError;
    if (!benchkit::readFileBytes(path, file.octets, readError, limit, &truncated)) {
        error = "cannot read firmware file: " + readError;
        return std::nullopt;
    }
    if (truncated) {
        error = "firmware file " + name + " grew past the " + std::to_string(limit) +
                " octets of the DUT's code memory while it was read";
        return std::nullopt;
    }
    const auto header = wifichip::firmware::readHeader(benchkit::ByteCursor(file.octets.data(), file.octets.size()));
    if (!header) {
        error = "firmware file " + name + " is not a Wi-Fi firmware image: " + wifichip::firmware::kHeaderRule;
        return std::nullopt;
    }
    file.version = header->version;
    return file;
}

}  // namespace brisel
