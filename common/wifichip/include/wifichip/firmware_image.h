// Wi-Fi firmware files: a header line "brisel-wifi-firmware A.B.C.D" (LF or
// CR LF, or the end of the file) and the image after it.  The version's four
// parts are 0..255, 1 to 3 decimal digits each, one dot between them and
// nothing else on the line.  The host library reads the file through this
// reader before it downloads it; the chip reads the image it was given with
// it again before it boots it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytes/byte_cursor.h"

namespace wifichip::firmware {

// The chip's code memory: a larger file cannot be a firmware image.
inline constexpr std::size_t kMaxOctets = 4u << 20;

// What a refused header should have been, for error texts.
inline constexpr const char* kHeaderRule =
    "its first line should be 'brisel-wifi-firmware A.B.C.D' with parts 0..255 of 1 to 3 digits";

struct Header {
    uint32_t version = 0;         // A.B.C.D packed most significant first
    std::size_t headerOctets = 0; // the header line with its line end
};

// The header at the start of `image`; nullopt when the first line is not one.
[[nodiscard]] std::optional<Header> readHeader(benchkit::ByteCursor image);

}  // namespace wifichip::firmware
