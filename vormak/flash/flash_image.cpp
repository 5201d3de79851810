#include "flash_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "flashimage/flash_image.h"
#include "vormak/xbv.h"

namespace vormak {

namespace flashimage = benchkit::flashimage;

FlashImageWriter::FlashImageWriter(const XbvFile& image, const char* path) : path_(path) {
    if (!write(image)) size_ = 0;
}

FlashImageWriter::~FlashImageWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

bool FlashImageWriter::write(const XbvFile& image) {
    // Every block is checked before the file is touched.
    std::vector<flashimage::BlockSource> blocks;
    for (const XbvChunkFwdl* block = image.nextFwdl(); block != nullptr; block = image.nextFwdl(block))
        blocks.push_back({block->address >> 24, block->address & 0xFFFFFF, block->words});
    std::vector<uint8_t> out;
    if (!flashimage::encodeImage(blocks, out, error_)) return false;

    file_ = std::fopen(path_.c_str(), "w+b");
    if (file_ == nullptr) {
        error_ = "Unable to create flash image file \"" + path_ + "\": " + std::strerror(errno);
        return false;
    }
    // An image without blocks leaves the file empty.
    if ((!out.empty() && std::fwrite(out.data(), 1, out.size(), file_) != out.size()) || std::fflush(file_) != 0) {
        error_ = "Unable to write flash image file \"" + path_ + "\": " + std::strerror(errno);
        return false;
    }
    size_ = out.size();
    return true;
}

// The position is kept in readOffset_ and moves only after a full read. On failure it stays put,
// `offset` is left unchanged and ok() turns false.
size_t FlashImageWriter::readPiece(uint8_t* out, uint32_t& offset) {
    if (file_ == nullptr || readOffset_ >= size_) return 0;
    if (std::fseek(file_, static_cast<long>(readOffset_), SEEK_SET) != 0) {
        error_ = "Unable to read flash image file \"" + path_ + "\": " + std::strerror(errno);
        return 0;
    }
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kFlashPieceOctets, size_ - readOffset_));
    const size_t got = std::fread(out, 1, wanted, file_);
    // `wanted` is already cut to what remains (32 octets at offset 192 of 224), so a shorter read
    // is an error and not the end.
    if (got != wanted) {
        error_ = "Flash image file \"" + path_ + "\" ended early or could not be read at offset " +
                 std::to_string(readOffset_);
        return 0;
    }
    offset = static_cast<uint32_t>(readOffset_);
    readOffset_ += got;
    return got;
}

}  // namespace vormak
