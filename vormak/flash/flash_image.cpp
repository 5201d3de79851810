/*
 * Lays the download blocks of a parsed firmware image out in one memory buffer, writes that buffer
 * to a file, and hands the file back in pieces. The constructor does all the writing through
 * write(), which walks the blocks twice: once to check and measure them, once to fill the buffer.
 * size_ is set only after the file has been written and flushed, and readPiece() takes it as the
 * end of the data, so a failed write reads as empty. Failures are kept as text in error_, which is
 * also what ok() tests.
 */
#include "flash_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "vormak/xbv.h"

namespace vormak {

namespace {

struct EntryFields {
    uint8_t type;
    uint8_t mask;
    uint32_t base;
};

// Table entry fields by the download block's memory space.
bool fieldsForSpace(uint32_t space, EntryFields& fields) {
    // Spaces 16 and 32 share type and base and differ only in mask; so do 17 and 33.
    switch (space) {
        case 16: fields = {13, 2, 0x8000}; return true;
        case 17: fields = {7, 1, 0xC00000}; return true;
        case 32: fields = {13, 8, 0x8000}; return true;
        case 33: fields = {7, 4, 0xC00000}; return true;
        default: return false;
    }
}

void put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Bits 31-16 first, then bits 15-0.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    put16(out, at, static_cast<uint16_t>(value >> 16));
    put16(out, at + 2, static_cast<uint16_t>(value & 0xFFFF));
}

}  // namespace

FlashImageWriter::FlashImageWriter(const XbvFile& image, const char* path) : path_(path) {
    if (!write(image)) size_ = 0;
}

FlashImageWriter::~FlashImageWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

bool FlashImageWriter::write(const XbvFile& image) {
    // Every block is checked before the file is touched.
    uint64_t blocks = 0;
    uint64_t words = 0;
    for (const XbvChunkFwdl* block = image.nextFwdl(); block != nullptr; block = image.nextFwdl(block)) {
        EntryFields fields{};
        // The top octet of a block's address is its memory space; the low 24 bits are an octet
        // address inside it.
        const uint32_t space = block->address >> 24;
        if (!fieldsForSpace(space, fields)) {
            error_ = "Download block " + std::to_string(blocks) + " lies in memory space " + std::to_string(space) +
                     ", which flash cannot hold (spaces 16, 17, 32 and 33 only)";
            return false;
        }
        ++blocks;
        words += block->wordCount();
    }
    if (blocks > 0xFFFF) {
        error_ = "The image has " + std::to_string(blocks) + " download blocks; a flash image holds at most 65535";
        return false;
    }
    // One block of 100 words gives 8 + 16 + 200 = 224 octets. Without blocks there is not even a
    // header.
    const uint64_t total = blocks == 0 ? 0 : kFlashHeaderOctets + kFlashEntryOctets * blocks + 2 * words;
    if (total > 0xFFFFFFFFu) {
        error_ = "The flash image would hold " + std::to_string(total) + " octets, more than 32-bit offsets reach";
        return false;
    }

    // Opened for update, so the same handle later serves readPiece(); an existing file is
    // truncated.
    file_ = std::fopen(path_.c_str(), "w+b");
    if (file_ == nullptr) {
        error_ = "Unable to create flash image file \"" + path_ + "\": " + std::strerror(errno);
        return false;
    }
    if (blocks == 0) return true;

    std::vector<uint8_t> out(static_cast<size_t>(total));
    put32(out, 0, kFlashImageMagic);
    put16(out, 4, kFlashImageVersion);
    put16(out, 6, static_cast<uint16_t>(blocks));
    size_t entry = kFlashHeaderOctets;
    size_t offset = kFlashHeaderOctets + kFlashEntryOctets * blocks;
    for (const XbvChunkFwdl* block = image.nextFwdl(); block != nullptr; block = image.nextFwdl(block)) {
        EntryFields fields{};
        // The result can be ignored: the first pass has already refused blocks in other spaces.
        fieldsForSpace(block->address >> 24, fields);
        // Octet address to word address: 0x200 becomes 0x100, which in space 17 gives the
        // destination 0xC00100.
        const uint32_t word = ((block->address & 0xFFFFFF) / 2) & 0x7FFFFF;
        uint16_t checksum = 0;
        for (size_t i = 0; i < block->words.size(); ++i) {
            // The sum wraps at 16 bits: 0xFFFF + 0x0002 is stored as 0x0001.
            checksum = static_cast<uint16_t>(checksum + block->words[i]);
            put16(out, offset + 2 * i, block->words[i]);
        }
        out[entry] = fields.mask;
        out[entry + 1] = fields.type;
        put32(out, entry + 2, static_cast<uint32_t>(offset));
        put32(out, entry + 6, (fields.base + word) & 0x7FFFFFFF);
        put32(out, entry + 10, block->wordCount());
        put16(out, entry + 14, checksum);
        entry += kFlashEntryOctets;
        offset += 2 * block->words.size();
    }
    // Flushing here brings out write errors that buffering would hide, and C requires it (or a
    // seek) before the stream may be read.
    if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() || std::fflush(file_) != 0) {
        error_ = "Unable to write flash image file \"" + path_ + "\": " + std::strerror(errno);
        return false;
    }
    size_ = total;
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
