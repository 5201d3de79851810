#include "vormak/slut.h"

#include <quellink.h>

#include <array>
#include <optional>

namespace vormak {
namespace {

GenericPointer fromWords(uint16_t low, uint16_t high) {
    return unpackPointer((uint32_t{high} << 16) | low);
}

}  // namespace

ZandrelSlut::ZandrelSlut(IMemoryReaderGP* reader) : reader_(reader != nullptr ? reader : this) {}

bool ZandrelSlut::read(GenericPointer where, uint16_t count, uint16_t* words) {
    std::optional<uint16_t> address = toWordAddress(where);
    if (!address) return false;
    return quell_read_block_verify(*address, count, words) == 0;
}

GenericPointer ZandrelSlut::lookup(uint16_t key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? GenericPointer{0, 0} : it->second;
}

bool ZandrelSlut::readFromChip() {
    uint16_t low = 0;
    uint16_t high = 0;
    if (!reader_->read(kChipPointerLow, 1, &low)) return false;
    if (!reader_->read(kChipPointerHigh, 1, &high)) return false;
    return readTable(fromWords(low, high));
}

bool ZandrelSlut::readTable(GenericPointer where) {
    // Follow indirections up to a fixed depth, so a chain that loops ends.
    for (int indirections = 0;; ++indirections) {
        std::array<uint16_t, 3> header{};
        if (!reader_->read(where, static_cast<uint16_t>(header.size()), header.data())) return false;
        if (header[0] == kTableHeader) return readEntries(where);
        if (header[0] != kIndirectionHeader || indirections == kMaxIndirections) return false;
        where = fromWords(header[1], header[2]);
    }
}

bool ZandrelSlut::readEntries(GenericPointer table) {
    constexpr uint32_t kEntryWords = 3;
    constexpr uint32_t kEntriesPerBlock = kBlockWords / kEntryWords;  // 21
    constexpr uint32_t kAdvanceWords = kEntriesPerBlock * kEntryWords;  // 63
    // 64-bit so that a table near the top of a space cannot wrap around.
    const uint64_t startWord = table.address / 2;
    uint64_t position = uint64_t{table.address} + 2;  // byte address of the first key
    std::array<uint16_t, kBlockWords> block{};
    for (;;) {
        GenericPointer at{table.space, static_cast<uint32_t>(position)};
        if (!reader_->read(at, kBlockWords, block.data())) return false;
        for (uint32_t i = 0; i < kAdvanceWords; i += kEntryWords) {
            if (block[i] == 0) return true;
            // emplace keeps the first pointer of a key that occurs twice.
            entries_.emplace(block[i], fromWords(block[i + 1], block[i + 2]));
        }
        position += 2 * kAdvanceWords;
        if (position / 2 - startWord >= kMaxTableWords) return true;
    }
}

}  // namespace vormak
