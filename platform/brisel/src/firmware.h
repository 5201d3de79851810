// Wi-Fi firmware files: a header line "brisel-wifi-firmware A.B.C.D" and
// the image after it, read whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brisel {

struct FirmwareImage {
    uint32_t version = 0;     // A.B.C.D packed most significant first
    std::size_t imageOctets = 0;  // octets after the header line
};

// Reads the file at `path`; nullopt with the reason in `error`.
std::optional<FirmwareImage> readFirmwareFile(const char* path, std::string& error);

}  // namespace brisel
