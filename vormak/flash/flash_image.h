// The flash image file of a firmware image (its layout: flashimage/flash_image.h),
// written once and read back in the pieces that are programmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vormak {

class XbvFile;

inline constexpr const char* kFlashImageName = "flashImage.bin";
inline constexpr size_t kFlashPieceOctets = 64;

// Writes the flash image of `image` to `path` on construction and reads it
// back in pieces.  Destroying it closes the file, which stays on disk.
class FlashImageWriter {
public:
    FlashImageWriter(const XbvFile& image, const char* path = kFlashImageName);
    ~FlashImageWriter();
    FlashImageWriter(const FlashImageWriter&) = delete;
    FlashImageWriter& operator=(const FlashImageWriter&) = delete;

    // False when the file could not be made; error() says why.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Octets in the file; 0 when nothing was written.
    uint64_t size() const { return size_; }

    // Reads the next piece of up to kFlashPieceOctets octets into `out`,
    // starting at offset 0; returns the octets read (0 at the end or on a
    // read error, which error() then names) and their file offset.
    size_t readPiece(uint8_t* out, uint32_t& offset);

private:
    bool write(const XbvFile& image);

    std::string path_;
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t readOffset_ = 0;
    std::string error_;
};

}  // namespace vormak
