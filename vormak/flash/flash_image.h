// The flash image file: the download blocks of a firmware image laid out as
// the chip's flash loader reads them (header, block table, block words).
// 32-bit fields are two 16-bit words, bits 31-16 first; every 16-bit word is
// least significant octet first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vormak {

class XbvFile;

inline constexpr const char* kFlashImageName = "flashImage.bin";
inline constexpr uint32_t kFlashImageMagic = 0x5A523031;  // "ZR01"
inline constexpr uint16_t kFlashImageVersion = 1;
inline constexpr size_t kFlashHeaderOctets = 8;
inline constexpr size_t kFlashEntryOctets = 16;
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
