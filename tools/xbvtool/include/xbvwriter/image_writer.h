// Writes XBV firmware images from a tree of chunk descriptions.  Tests use it
// to make small images (well-formed or deliberately broken) without hand-made
// bytes; xbvtool uses it to build images from a text description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xbvwriter {

// One chunk: a 4-character tag, the payload bytes that come before any
// sub-chunks (the list type of a LIST, the whole payload of a leaf), and the
// sub-chunks of a container.  The length field is the payload size plus the
// sub-chunks' sizes unless `declaredLength` says otherwise.
struct Chunk {
    std::string tag;
    std::vector<std::uint8_t> payload;
    std::vector<Chunk> children;
    std::optional<std::uint32_t> declaredLength;
};

// Containers.
Chunk image(std::vector<Chunk> children);                              // "XBV1"
Chunk list(std::string_view listType, std::vector<Chunk> children);    // "LIST" + type
Chunk firmwareList(std::vector<Chunk> children);                       // LIST "FW  "
Chunk infoList(std::vector<Chunk> children);                           // LIST "INFO"

// Leaves.
Chunk verf(std::uint16_t version);
Chunk fwdl(std::uint32_t space, std::uint32_t byteAddress, const std::vector<std::uint16_t>& words);
Chunk sltp(std::uint32_t space, std::uint32_t byteAddress);
Chunk vmeq(std::uint32_t first, std::uint16_t second, std::uint16_t third);
// A text chunk: one character per 16-bit word, in the low byte.
Chunk text(std::string_view tag, std::string_view characters);
// Any tag with the given 16-bit words (little-endian) or raw payload bytes.
Chunk words(std::string_view tag, const std::vector<std::uint16_t>& payloadWords);
Chunk raw(std::string_view tag, std::vector<std::uint8_t> payload);

// The words of a symbol look-up table: header 0xD397, then key and packed
// pointer (bits 15-0, bits 31-16) per entry, then a key of 0.
struct TableEntry {
    std::uint16_t key;
    std::uint32_t space;
    std::uint32_t byteAddress;
};
std::vector<std::uint16_t> lookupTableWords(const std::vector<TableEntry>& entries);

constexpr std::uint32_t packPointer(std::uint32_t space, std::uint32_t byteAddress) {
    return (space << 24) | (byteAddress & 0x00FFFFFFu);
}

// Appends the chunk in file layout (header, payload, sub-chunks) to `out`.
void append(const Chunk& chunk, std::vector<std::uint8_t>& out);
// The bytes of a file holding `chunks` one after another.
std::vector<std::uint8_t> serialize(const std::vector<Chunk>& chunks);
std::vector<std::uint8_t> serialize(const Chunk& chunk);

// Writes bytes to a file; on failure returns false and says why in `error`.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace xbvwriter
