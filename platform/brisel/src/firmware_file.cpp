#include "firmware_file.h"

#include "bytes/file_bytes.h"
#include "wifichip/firmware_image.h"

namespace brisel {

std::optional<FirmwareFile> readFirmwareFile(const char* path, std::string& error) {
    if (path == nullptr || *path == '\0') {
        error = "no firmware file given";
        return std::nullopt;
    }
    const std::string name = std::string("'") + path + "'";
    FirmwareFile file;
    benchkit::FileReadProblem problem;
    const benchkit::FileFormat format{"firmware file", wifichip::firmware::kMaxOctets};
    if (!benchkit::readFileBytes(path, file.octets, error, format, &problem)) {
        using Kind = benchkit::FileReadProblem::Kind;
        if (problem.kind == Kind::NotARegularFile) error = "firmware file " + name + " is not a regular file";
        if (problem.kind == Kind::TooLarge)
            error = "firmware file " + name + " is too large for the DUT's code memory: " + problem.reason;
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
