/*
 * Builds image files from a tree of chunks. The small factory functions fill a Chunk's tag,
 * payload and children, and append turns the tree into octets: tag, 32-bit length, payload, then
 * the children. Numbers go out with the low octet first, and lengths are worked out only while
 * writing, so a tree can be put together in any order. writeFile then stores the octets and leaves
 * no partial file behind when writing fails.
 */
#include "xbvwriter/image_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace xbvwriter {

namespace {

// Low octet first: 0x1234 goes out as 34 12.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Tags and list types are four characters: longer names are cut, shorter
// ones padded with blanks.
void putFourChars(std::vector<std::uint8_t>& out, std::string_view text) {
    for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
}

std::vector<std::uint8_t> wordBytes(const std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * words.size());
    for (std::uint16_t w : words) putU16(bytes, w);
    return bytes;
}

}  // namespace

Chunk image(std::vector<Chunk> children) { return Chunk{"XBV1", {}, std::move(children), std::nullopt}; }

// The list type is the payload, which append writes ahead of the children; a list's length
// therefore counts 4 octets more than its children take.
Chunk list(std::string_view listType, std::vector<Chunk> children) {
    Chunk chunk{"LIST", {}, std::move(children), std::nullopt};
    putFourChars(chunk.payload, listType);
    return chunk;
}

Chunk firmwareList(std::vector<Chunk> children) { return list("FW  ", std::move(children)); }
Chunk infoList(std::vector<Chunk> children) { return list("INFO", std::move(children)); }

Chunk verf(std::uint16_t version) {
    Chunk chunk{"VERF", {}, {}, std::nullopt};
    putU16(chunk.payload, version);
    return chunk;
}

// The payload is the packed pointer and then the words, so 5 words make 4 + 10 = 14 octets.
Chunk fwdl(std::uint32_t space, std::uint32_t byteAddress, const std::vector<std::uint16_t>& words) {
    Chunk chunk{"FWDL", {}, {}, std::nullopt};
    putU32(chunk.payload, packPointer(space, byteAddress));
    const std::vector<std::uint8_t> bytes = wordBytes(words);
    chunk.payload.insert(chunk.payload.end(), bytes.begin(), bytes.end());
    return chunk;
}

Chunk sltp(std::uint32_t space, std::uint32_t byteAddress) {
    Chunk chunk{"SLTP", {}, {}, std::nullopt};
    putU32(chunk.payload, packPointer(space, byteAddress));
    return chunk;
}

Chunk vmeq(std::uint32_t first, std::uint16_t second, std::uint16_t third) {
    Chunk chunk{"VMEQ", {}, {}, std::nullopt};
    putU32(chunk.payload, first);
    putU16(chunk.payload, second);
    putU16(chunk.payload, third);
    return chunk;
}

Chunk text(std::string_view tag, std::string_view characters) {
    std::vector<std::uint16_t> payloadWords;
    payloadWords.reserve(characters.size());
    // The cast through unsigned char stops sign extension: where char is signed, the character
    // 0xE9 would otherwise become the word 0xFFE9.
    for (char c : characters) payloadWords.push_back(static_cast<unsigned char>(c));
    return words(tag, payloadWords);
}

Chunk words(std::string_view tag, const std::vector<std::uint16_t>& payloadWords) {
    return Chunk{std::string(tag), wordBytes(payloadWords), {}, std::nullopt};
}

// Takes the payload as it is, so it may have an odd number of octets; append adds no padding.
Chunk raw(std::string_view tag, std::vector<std::uint8_t> payload) {
    return Chunk{std::string(tag), std::move(payload), {}, std::nullopt};
}

// One fixed word, three words per entry and a closing 0, so one entry makes 5 words. Entries keep
// their order, and repeated keys are written as given. A key of 0 would look like the end of the
// table.
std::vector<std::uint16_t> lookupTableWords(const std::vector<TableEntry>& entries) {
    std::vector<std::uint16_t> table{0xD397};
    for (const TableEntry& entry : entries) {
        const std::uint32_t packed = packPointer(entry.space, entry.byteAddress);
        table.push_back(entry.key);
        // Low half first: the packed value 0x10000400 becomes 0x0400, 0x1000.
        table.push_back(static_cast<std::uint16_t>(packed & 0xFFFF));
        table.push_back(static_cast<std::uint16_t>(packed >> 16));
    }
    table.push_back(0);
    return table;
}

void append(const Chunk& chunk, std::vector<std::uint8_t>& out) {
    putFourChars(out, chunk.tag);
    // Kept as an index, not a pointer, because the vector may move its storage while the payload
    // and children are added.
    const std::size_t lengthAt = out.size();
    putU32(out, 0);
    const std::size_t payloadStart = out.size();
    out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
    for (const Chunk& child : chunk.children) append(child, out);
    // Counts what was written after the length field, the children's own headers included: a list
    // with one 14-octet child gets 4 + 8 + 14 = 26. A declaredLength replaces that count even if
    // it does not match.
    const std::uint32_t length = chunk.declaredLength.value_or(static_cast<std::uint32_t>(out.size() - payloadStart));
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

// Writes the chunks one after another with no chunk around them.
std::vector<std::uint8_t> serialize(const std::vector<Chunk>& chunks) {
    std::vector<std::uint8_t> out;
    for (const Chunk& chunk : chunks) append(chunk, out);
    return out;
}

std::vector<std::uint8_t> serialize(const Chunk& chunk) {
    std::vector<std::uint8_t> out;
    append(chunk, out);
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose may change errno, so the value left by a failed fwrite is kept for the message.
    const int savedErrno = errno;
    // Closes the file after a failed write too. Buffered octets may reach the disk only here, so a
    // full disk can show up as a failed close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace xbvwriter
