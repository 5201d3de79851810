// Wi-Fi firmware files as the library loads them: read whole, with the
// header line checked by the one reader of the format
// (wifichip/firmware_image.h) before anything goes to the chip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

struct FirmwareFile {
    uint32_t version = 0;        // A.B.C.D packed most significant first
    std::vector<uint8_t> octets; // the whole file, header line included
};

// Reads the file at `path`; nullopt with the reason in `error`.
std::optional<FirmwareFile> readFirmwareFile(const char* path, std::string& error);

}  // namespace brisel
