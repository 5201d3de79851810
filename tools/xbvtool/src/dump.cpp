/*
 * Prints an XBV image as an indented chunk tree, followed by the entries of its look-up table.
 * dumpImage opens the file and goes on only if its status is good; printTree and printTable then
 * work on that same object. printTree first has payloadLengths work out the length of each chunk,
 * then asks describe for one line per chunk. Both tree walks keep their own stack instead of
 * recursing, so neither grows the call stack with the depth of nesting.
 */
#include "dump.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "vormak/slut.h"
#include "vormak/xbv.h"

namespace xbvtool {

namespace {

using vormak::XbvChunk;

constexpr const char* kTextTags[] = {"IBIN", "IBIS", "ICMT", "ICOP", "ICRO"};
constexpr int kDeepestIndent = 32;

// digits is a minimum width, filled with leading zeros. A 32-bit value needs at most 8 digits, and
// callers ask for no more, so the text and its terminator fit in 16 characters.
std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Four characters as they are, with anything unprintable escaped.
std::string printable(const char* chars, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that a byte above 0x7F prints as two digits, such as \xE9, and is not
        // sign-extended.
        const unsigned char c = static_cast<unsigned char>(chars[i]);
        // Quotes and backslashes are escaped too, since describe puts texts in quotes: a quote
        // inside one becomes \x22.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

// For example, 0x10000200 gives "space 16, byte 0x000200".
std::string pointerText(std::uint32_t packed) {
    return "space " + std::to_string(packed >> 24) + ", byte " + hex(packed & 0x00FFFFFFu, 6);
}

// Payload length of every chunk as the file holds it: the chunk's own bytes
// plus its sub-chunks'.  Worked out once, innermost chunks first, so that a
// deeply nested image costs time in proportion to its chunks.
std::unordered_map<const XbvChunk*, std::uint64_t> payloadLengths(const XbvChunk* root) {
    std::vector<const XbvChunk*> order;  // every chunk before its sub-chunks
    std::vector<const XbvChunk*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        const XbvChunk* chunk = pending.back();
        pending.pop_back();
        order.push_back(chunk);
        if (chunk->next) pending.push_back(chunk->next.get());
        if (chunk->child) pending.push_back(chunk->child.get());
    }
    std::unordered_map<const XbvChunk*, std::uint64_t> lengths;
    // Backwards, sub-chunks come before the chunk that holds them, so at(sub) finds its value. A
    // chunk with 4 bytes of its own and sub-chunks of 10 and 2 bytes gets 4 + 18 + 10 = 32, with 8
    // for each sub-chunk's header.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        std::uint64_t length = (*it)->writePayload(nullptr);
        for (const XbvChunk* sub = (*it)->child.get(); sub; sub = sub->next.get()) length += 8 + lengths.at(sub);
        lengths[*it] = length;
    }
    return lengths;
}

std::string describe(const XbvChunk& chunk, std::uint64_t payloadLength) {
    std::string line = printable(chunk.tag, 4) + " length " + std::to_string(payloadLength);
    if (const auto* list = dynamic_cast<const vormak::XbvChunkList*>(&chunk)) {
        return line + " list \"" + printable(list->listType, 4) + "\"";
    }
    if (const auto* verf = dynamic_cast<const vormak::XbvChunkVerf*>(&chunk)) {
        return line + ": version " + std::to_string(verf->version);
    }
    if (const auto* sltp = dynamic_cast<const vormak::XbvChunkSltp*>(&chunk)) {
        return line + ": look-up table at " + pointerText(sltp->pointer);
    }
    if (const auto* vmeq = dynamic_cast<const vormak::XbvChunkVmeq*>(&chunk)) {
        return line + ": " + hex(vmeq->value0, 8) + " " + hex(vmeq->value1, 4) + " " + hex(vmeq->value2, 4);
    }
    if (const auto* fwdl = dynamic_cast<const vormak::XbvChunkFwdl*>(&chunk)) {
        return line + ": " + pointerText(fwdl->address) + ", " + std::to_string(fwdl->wordCount()) + " words";
    }
    if (const auto* general = dynamic_cast<const vormak::XbvChunkGeneral*>(&chunk)) {
        for (const char* tag : kTextTags) {
            if (!vormak::xbvTagEquals(chunk.tag, tag)) continue;
            std::string text;
            // Each word holds one character in its low byte and the high byte is dropped: 0x0041
            // becomes A.
            for (std::uint16_t w : general->words) text.push_back(static_cast<char>(w & 0xFF));
            return line + ": text \"" + printable(text.data(), text.size()) + "\"";
        }
        return line + ": " + std::to_string(general->wordCount()) + " words";
    }
    // A chunk that matches none of the types above is still listed, with its tag and length alone.
    return line;
}

void printTree(const XbvChunk* root, std::ostream& out) {
    struct Pending {
        const XbvChunk* chunk;
        int depth;
    };
    const auto lengths = payloadLengths(root);
    std::vector<Pending> pending;
    if (root) pending.push_back({root, 0});
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        // Deeper than kDeepestIndent the level is written as a number, so
        // that the output grows with the chunks, not with their depth.
        if (item.depth <= kDeepestIndent)
            out << std::string(2 * static_cast<std::size_t>(item.depth), ' ');
        else
            out << std::string(2 * kDeepestIndent, ' ') << "[depth " << item.depth << "] ";
        out << describe(*item.chunk, lengths.at(item.chunk)) << '\n';
        // Pushed before the child, so it is popped after it: the whole sub-tree prints before the
        // next sibling, which stays at the same depth.
        if (item.chunk->next) pending.push_back({item.chunk->next.get(), item.depth});
        if (item.chunk->child) pending.push_back({item.chunk->child.get(), item.depth + 1});
    }
}

void printTable(vormak::XbvFile& file, std::ostream& out) {
    const std::uint32_t packed = file.sltpPointer();
    if (packed == 0) {
        out << "look-up table: none (no SLTP chunk, or its pointer is 0)\n";
        return;
    }
    vormak::ZandrelSlut table(&file);
    // A table that cannot be read is a line of output, not a failure: dumpImage still returns 0.
    if (!table.readTable(vormak::unpackPointer(packed))) {
        out << "look-up table at " << pointerText(packed) << ": not readable from the load blocks\n";
        return;
    }
    out << "look-up table at " << pointerText(packed) << ", " << table.entries().size() << " entries\n";
    for (const auto& [key, where] : table.entries()) {
        out << "  key " << key << ": " << pointerText(vormak::packPointer(where)) << '\n';
    }
}

}  // namespace

int dumpImage(const char* path, std::ostream& out, std::ostream& err) {
    vormak::XbvFile file(path);
    if (file.status() != vormak::kXbvOk) {
        err << file.message() << '\n';
        return 1;
    }
    printTree(file.root(), out);
    printTable(file, out);
    return 0;
}

}  // namespace xbvtool
