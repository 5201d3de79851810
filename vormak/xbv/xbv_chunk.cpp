// Chunk classes of the XBV image tree and their payload writers.
#include <cctype>
#include <cstring>
#include <utility>

#include "vormak/xbv.h"

namespace vormak {

namespace {

// Reads exactly four characters and stops at no terminator, so a bare char[4] such as the tag the
// reader takes from the file works, while a shorter string would be read past its end.
void copyFourChars(char (&out)[5], const char* text) {
    std::memcpy(out, text, 4);
    out[4] = '\0';
}

// A null file skips the write, and the payload writers return their size either way, so calling
// one with null yields the payload length alone.
void putBytes(std::FILE* file, const void* bytes, std::size_t n) {
    if (file != nullptr) std::fwrite(bytes, 1, n, file);
}

// Shifting fixes the byte order whatever the host uses: 0x1234 goes out as 34 12.
void putU16(std::FILE* file, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    putBytes(file, b, sizeof b);
}

void putU32(std::FILE* file, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    putBytes(file, b, sizeof b);
}

void putWords(std::FILE* file, const std::vector<std::uint16_t>& words) {
    if (file == nullptr) return;
    for (std::uint16_t w : words) putU16(file, w);
}

}  // namespace

// Compares four characters regardless of case and without stopping at a terminator, so both
// arguments need four readable characters. The casts matter because toupper is undefined for
// negative char values.
bool xbvTagEquals(const char* a, const char* b) {
    for (int i = 0; i < 4; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

XbvChunk::XbvChunk(const char* tagText) { copyFourChars(tag, tagText); }

XbvChunk::~XbvChunk() {
    // Unlink everything below and behind this chunk into a work list, so
    // that each chunk is destroyed with no links left and nothing recurses.
    std::vector<std::unique_ptr<XbvChunk>> pending;
    if (child) pending.push_back(std::move(child));
    if (next) pending.push_back(std::move(next));
    while (!pending.empty()) {
        // Ownership moves to a local before the links are pushed, so a reallocation of the list
        // cannot disturb the chunk. It dies at the end of this pass with both links empty.
        std::unique_ptr<XbvChunk> chunk = std::move(pending.back());
        pending.pop_back();
        if (chunk->child) pending.push_back(std::move(chunk->child));
        if (chunk->next) pending.push_back(std::move(chunk->next));
    }
}

std::uint32_t XbvChunk::writePayload(std::FILE*) const { return 0; }

XbvChunkVerf::XbvChunkVerf(const char* tagText, std::uint16_t formatVersion)
    : XbvChunk(tagText), version(formatVersion) {}

std::uint32_t XbvChunkVerf::writePayload(std::FILE* file) const {
    putU16(file, version);
    return 2;
}

XbvChunkList::XbvChunkList(const char* tagText, const char* listTypeText) : XbvChunk(tagText) {
    copyFourChars(listType, listTypeText);
}

// The 4 covers the list type alone; chunks below the list are neither written nor counted here.
std::uint32_t XbvChunkList::writePayload(std::FILE* file) const {
    putBytes(file, listType, 4);
    return 4;
}

XbvChunkSltp::XbvChunkSltp(const char* tagText, std::uint32_t packedPointer)
    : XbvChunk(tagText), pointer(packedPointer) {}

std::uint32_t XbvChunkSltp::writePayload(std::FILE* file) const {
    putU32(file, pointer);
    return 4;
}

XbvChunkVmeq::XbvChunkVmeq(const char* tagText, std::uint32_t first, std::uint16_t second, std::uint16_t third)
    : XbvChunk(tagText), value0(first), value1(second), value2(third) {}

std::uint32_t XbvChunkVmeq::writePayload(std::FILE* file) const {
    putU32(file, value0);
    putU16(file, value1);
    putU16(file, value2);
    return 8;
}

XbvChunkGeneral::XbvChunkGeneral(const char* tagText, std::vector<std::uint16_t> payloadWords)
    : XbvChunk(tagText), words(std::move(payloadWords)) {}

std::uint32_t XbvChunkGeneral::writePayload(std::FILE* file) const {
    putWords(file, words);
    return 2 * wordCount();
}

XbvChunkFwdl::XbvChunkFwdl(const char* tagText, std::uint32_t packedAddress, std::vector<std::uint16_t> payloadWords)
    : XbvChunkGeneral(tagText, std::move(payloadWords)), address(packedAddress) {}

// The address precedes the words because the reader takes it first. Three words give 4 + 2 * 3 =
// 10 bytes.
std::uint32_t XbvChunkFwdl::writePayload(std::FILE* file) const {
    putU32(file, address);
    putWords(file, words);
    return 4 + 2 * wordCount();
}

}  // namespace vormak
