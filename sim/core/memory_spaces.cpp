/*
 * Keeps the table of byte ranges that each memory space has, and stores the words of the ranges
 * that are not views of the word map. The table kRanges drives it all: outsideSpace turns it into
 * an error text, findSpaceRange looks up one address, and the OwnMemories constructor sizes one
 * page list per range without a word map base. Reads and writes of OwnMemories both go through
 * place, which turns a space and byte address into a memory index and a word index.
 */
#include "memory_spaces.h"

#include "vdut/serial_flash.h"

#include <algorithm>
#include <cstdio>

namespace vdut {

static_assert(kProgramMemoryBytes >= 2 * kFlashOctets, "program memory holds twice what the flash can");
static_assert(kProgramMemoryBytes < kWifiCodeMemoryFirstByte, "the Wi-Fi code memory lies above program memory");

namespace {

// Bounds are inclusive byte addresses. Rows of one space must stay next to each other, because
// outsideSpace lists a space number whenever it differs from the row before.
constexpr SpaceRange kRanges[] = {
    {kSpaceData, 0, 0x17FFF, "word map 0x4000 to 0xFFFF", 0x4000},
    {kSpaceRegisters, 0, 0x1FFFF, "word map 0x0000 to 0xFFFF", 0x0000},
    {kSpaceDataMem1, 0, 0xFFFF, "data memory of processor 1, word map 0x8000 to 0xFFFF", 0x8000},
    {kSpaceProgram1, 0, kProgramMemoryBytes - 1, "program memory of processor 1", std::nullopt},
    {kSpaceProgram1, kWifiCodeMemoryFirstByte, kWifiCodeMemoryFirstByte + kWifiCodeMemoryBytes - 1,
     "code memory of the Wi-Fi processor", std::nullopt},
    {kSpaceDataMem2, 0, kDataMemory2Bytes - 1, "data memory of processor 2", std::nullopt},
    {kSpaceProgram2, 0, kProgramMemoryBytes - 1, "program memory of processor 2", std::nullopt},
};

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

std::span<const SpaceRange> spaceRanges() { return kRanges; }

std::string Dut::outsideSpace(uint32_t space, uint32_t byteAddress, uint32_t words) {
    // A word's byte address may be odd; the word begins at the even one.
    const uint32_t first = byteAddress & ~1u;
    // The sum is 64 bits wide, so two words at 0xFFFFFFFE end at 0x100000001 instead of wrapping
    // into a range. Zero words count as one.
    const uint64_t last = first + 2ull * std::max(words, 1u) - 1;
    std::string ranges;
    for (const SpaceRange& range : kRanges) {
        if (range.space != space) continue;
        // The block has to fit into a single range; one that reaches from the first range of space
        // 17 into the second is refused.
        if (first >= range.first && last <= range.last) return "";
        if (!ranges.empty()) ranges += " and ";
        ranges += hex(range.first) + " to " + hex(range.last) + " (" + range.memory + ")";
    }
    if (ranges.empty()) {
        std::string spaces;
        for (size_t i = 0; i < std::size(kRanges); ++i)
            if (i == 0 || kRanges[i].space != kRanges[i - 1].space)
                spaces += (i == 0 ? "" : ", ") + std::to_string(kRanges[i].space);
        return "the chip has no memory space " + std::to_string(space) + " (it has spaces " + spaces + ")";
    }
    const std::string where = words <= 1 ? "byte address " + hex(byteAddress) + " is outside"
                                         : "byte addresses " + hex(first) + " to " + hex(last) + " are not all inside";
    return "space " + std::to_string(space) + " holds byte addresses " + ranges + "; " + where;
}

namespace detail {

const SpaceRange* findSpaceRange(uint32_t space, uint32_t byteAddress) {
    for (const SpaceRange& range : kRanges)
        if (range.space == space && byteAddress >= range.first && byteAddress <= range.last) return &range;
    return nullptr;
}

OwnMemories::OwnMemories() {
    for (const SpaceRange& range : kRanges) {
        if (range.wordMapBase) continue;
        // Both bounds belong to the range: 0 to 0xFFFF gives 0x7FFF + 1 = 0x8000 words, which is
        // 16 pages of 2048.
        const uint32_t words = (range.last - range.first) / 2 + 1;
        memories_.push_back({&range, std::vector<std::unique_ptr<Page>>((words + kPageWords - 1) / kPageWords)});
    }
}

std::optional<OwnMemories::Place> OwnMemories::place(uint32_t space, uint32_t byteAddress) const {
    const SpaceRange* range = findSpaceRange(space, byteAddress);
    // Comparing pointers is enough, since both point into kRanges; a null range ends the loop
    // before its first pass.
    for (size_t i = 0; range && i < memories_.size(); ++i)
        if (memories_[i].range == range) return Place{i, (byteAddress - range->first) / 2};
    return std::nullopt;
}

std::optional<uint16_t> OwnMemories::read(uint32_t space, uint32_t byteAddress) const {
    const std::optional<Place> at = place(space, byteAddress);
    if (!at) return std::nullopt;
    const std::unique_ptr<Page>& page = memories_[at->memory].pages[at->word / kPageWords];
    return page ? (*page)[at->word % kPageWords] : uint16_t{0};
}

bool OwnMemories::write(uint32_t space, uint32_t byteAddress, uint16_t value) {
    const std::optional<Place> at = place(space, byteAddress);
    if (!at) return false;
    std::unique_ptr<Page>& page = memories_[at->memory].pages[at->word / kPageWords];
    // make_unique value-initialises the array, so the other 2047 words of a new page read 0.
    if (!page) page = std::make_unique<Page>();
    (*page)[at->word % kPageWords] = value;
    return true;
}

} // namespace detail
} // namespace vdut
