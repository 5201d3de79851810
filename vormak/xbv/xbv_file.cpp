// Look-ups in a read XBV image: the look-up table pointer, the load blocks,
// the text chunks, and chip memory as the load blocks would leave it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vormak/xbv.h"

namespace vormak {

namespace {

constexpr const char* kTextTags[] = {"IBIN", "IBIS", "ICMT", "ICOP", "ICRO"};

// A chunk answers to `name` by its tag or, for a list, by its list type.
bool answersTo(const XbvChunk& chunk, const char* name) {
    if (xbvTagEquals(chunk.tag, name)) return true;
    const auto* list = dynamic_cast<const XbvChunkList*>(&chunk);
    return list != nullptr && xbvTagEquals(chunk.tag, "LIST") && xbvTagEquals(list->listType, name);
}

// The first chunk of the chain from `first` that answers to `name`.
const XbvChunk* find(const XbvChunk* first, const char* name) {
    for (const XbvChunk* chunk = first; chunk != nullptr; chunk = chunk->next.get()) {
        if (answersTo(*chunk, name)) return chunk;
    }
    return nullptr;
}

// The chain of chunks directly below XBV1 / "FW  ", or none.
const XbvChunk* firmwareChain(const XbvChunk* root) {
    const XbvChunk* image = find(root, "XBV1");
    const XbvChunk* firmware = image != nullptr ? find(image->child.get(), "FW  ") : nullptr;
    return firmware != nullptr ? firmware->child.get() : nullptr;
}

// The first load block in the chain from `first`.  A chunk that answers to
// "FWDL" without being a load block (a list of that type) is passed over.
const XbvChunkFwdl* firstFwdl(const XbvChunk* first) {
    for (const XbvChunk* chunk = first; chunk != nullptr; chunk = chunk->next.get()) {
        if (!answersTo(*chunk, "FWDL")) continue;
        if (const auto* block = dynamic_cast<const XbvChunkFwdl*>(chunk)) return block;
    }
    return nullptr;
}

}  // namespace

std::uint32_t XbvFile::sltpPointer() const {
    for (const XbvChunk* chunk = firmwareChain(root_.get()); chunk != nullptr; chunk = chunk->next.get()) {
        if (!answersTo(*chunk, "SLTP")) continue;
        if (const auto* sltp = dynamic_cast<const XbvChunkSltp*>(chunk)) return sltp->pointer;
    }
    return 0;
}

const XbvChunkFwdl* XbvFile::nextFwdl(const XbvChunkFwdl* previous) const {
    if (previous == nullptr) return firstFwdl(firmwareChain(root_.get()));
    return firstFwdl(previous->next.get());
}

bool XbvFile::infoText(const char* tagText, char* buffer, std::size_t size) const {
    // Tags are compared four characters at a time, so a shorter name could
    // never match and must not be read past its end.
    if (tagText == nullptr || std::strlen(tagText) != 4 || buffer == nullptr || size == 0) return false;
    const bool isTextTag =
        std::any_of(std::begin(kTextTags), std::end(kTextTags), [&](const char* t) { return xbvTagEquals(t, tagText); });
    if (!isTextTag) return false;
    const XbvChunk* info = find(firmwareChain(root_.get()), "INFO");
    if (info == nullptr) return false;

    // Depth first in chain order, each chunk before its sub-chunks.
    std::vector<const XbvChunk*> pending;
    if (info->child) pending.push_back(info->child.get());
    while (!pending.empty()) {
        const XbvChunk* chunk = pending.back();
        pending.pop_back();
        if (chunk->next) pending.push_back(chunk->next.get());
        if (chunk->child) pending.push_back(chunk->child.get());
        if (!xbvTagEquals(chunk->tag, tagText)) continue;
        const auto* text = dynamic_cast<const XbvChunkGeneral*>(chunk);
        if (text == nullptr) continue;
        const std::size_t n = std::min<std::size_t>(text->wordCount(), size - 1);
        for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(text->words[i] & 0xFF);
        buffer[n] = '\0';
        return true;
    }
    return false;
}

bool XbvFile::read(GenericPointer where, std::uint16_t count, std::uint16_t* words) {
    std::fill_n(words, count, std::uint16_t{0xFFFF});
    const std::uint64_t first = where.address / 2;
    const std::uint64_t end = first + count;
    for (const XbvChunkFwdl* block = nextFwdl(); block != nullptr; block = firstFwdl(block->next.get())) {
        if ((block->address >> 24) != where.space) continue;
        const std::uint64_t blockFirst = (block->address & 0x00FFFFFFu) / 2;
        const std::uint64_t blockEnd = blockFirst + block->wordCount();
        const std::uint64_t from = std::max(first, blockFirst);
        const std::uint64_t to = std::min(end, blockEnd);
        if (from >= to) continue;
        std::copy(block->words.begin() + static_cast<std::ptrdiff_t>(from - blockFirst),
                  block->words.begin() + static_cast<std::ptrdiff_t>(to - blockFirst), words + (from - first));
    }
    return true;
}

}  // namespace vormak
