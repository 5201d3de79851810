/*
 * Maps a chip's identifier to the constants a download needs: register addresses, initialisation
 * writes and the code base address. Each row joins one write list with one register map, and
 * findChip returns the first enabled row whose masked identifier matches, or the default row.
 * Everything is constant data, so the returned references and spans stay valid for the whole run.
 */
#include "vormak/chip.h"

#include <array>

namespace vormak {
namespace {

constexpr ChipInitWrite kInitVeltra1[] = {
    {0xFDBB, 0xFFFF}, {0xFDB6, 0x03FF}, {0xFDB1, 0x01E3}, {0xFDB3, 0x0FFF},
    {0xFEE3, 0x08F0}, {0xFEE7, 0x3C3F}, {0xFEE6, 0x0050}, {0xFDBA, 0x0000},
};

constexpr ChipInitWrite kInitVeltra23[] = {
    {0xFDB6, 0x0FFF}, {0xF023, 0x3F3F}, {0xFDB1, 0x01E3}, {0xFDB3, 0x0FFF},
    {0xF003, 0x08F0}, {0xF007, 0x3C3F}, {0xF006, 0x0050},
};

constexpr ChipInitWrite kInitVeltra45[] = {
    {0xF81C, 0x00FF}, {0xF80C, 0x1FFF}, {0xFA25, 0x001F}, {0xF804, 0x00FF}, {0xF802, 0x0FFF},
};

// One enable bit after another, lowest first.
constexpr ChipInitWrite kInitZandrel[] = {
    {0xF81C, 0x0100}, {0xF80C, 0x0001}, {0xF80C, 0x0002}, {0xF80C, 0x0004}, {0xF80C, 0x0008},
    {0xF80C, 0x0010}, {0xF80C, 0x0020}, {0xF80C, 0x0040}, {0xF80C, 0x0080}, {0xF80C, 0x0100},
};

// Registers shared by every row.
constexpr uint16_t kChipId = 0xFE81;
constexpr uint16_t kPcHigh = 0xFFE9;
constexpr uint16_t kPcLow = 0xFFEA;
constexpr uint16_t kSlutLow = 0xF84B;
constexpr uint16_t kSlutHigh = 0xF84C;

// The map is filled by position and all its values are uint16_t, so two swapped arguments would
// still compile. The order here must follow the members of ChipRegisterMap.
constexpr ChipRegisterMap registerMap(uint16_t setupA, uint16_t doorbell, uint16_t setupB,
                                      uint16_t procSelect, uint16_t setupC) {
    return {kChipId, setupA, doorbell, setupB, procSelect, setupC, kPcHigh, kPcLow, kSlutLow, kSlutHigh};
}

// Takes the length from the array's type, so a row's count follows its list when writes are added
// or removed.
template <size_t N>
constexpr uint32_t countOf(const ChipInitWrite (&)[N]) {
    return static_cast<uint32_t>(N);
}

constexpr ChipRegisterMap kEarlyMap = registerMap(0xFE87, 0x006B, 0xFE9C, 0xFE91, 0xFE70);
constexpr ChipRegisterMap kLateMap = registerMap(0xF84F, 0xF81D, 0x006B, 0xF830, 0x0055);
// The last row swaps the doorbell and the second set-up register.
constexpr ChipRegisterMap kZandrelMap = registerMap(0xF84F, 0x006B, 0xF81D, 0xF830, 0x0055);

// An idValue must have no bits outside its idMask, or the row can never match. No identifier fits
// two of these rows, since their low octets or top digits differ.
constexpr std::array<ChipDescription, 6> kRows = {{
    {0, 0xF0FF, 0x1001, "Brumble", "Veltra-1", countOf(kInitVeltra1), kInitVeltra1, kEarlyMap, 0x100000},
    {0, 0xF0FF, 0x2001, "Gourdel", "Veltra-2", countOf(kInitVeltra23), kInitVeltra23, kEarlyMap, 0x100000},
    {0, 0xF0FF, 0x3001, "Gourdel", "Veltra-3", countOf(kInitVeltra23), kInitVeltra23, kEarlyMap, 0x100000},
    {0, 0x00FF, 0x0022, "Emberlin", "Veltra-4", countOf(kInitVeltra45), kInitVeltra45, kLateMap, 0xC00000},
    {0, 0x00FF, 0x0023, "Seravine", "Panveltra (5)", countOf(kInitVeltra45), kInitVeltra45, kLateMap, 0xC00000},
    {0, 0x00FF, 0x0020, "Skitter", "Zandrel", countOf(kInitZandrel), kInitZandrel, kZandrelMap, 0xC00000},
}};

constexpr ChipDescription kDefault = {
    0, 0x0000, 0x0000, "", "", 0, nullptr, registerMap(0x0000, 0x006B, 0x0000, 0x0000, 0x0000), 0,
};

}  // namespace

std::span<const ChipDescription> chipRows() { return kRows; }

const ChipDescription& defaultChip() { return kDefault; }

// With id 0x2A01 the mask 0xF0FF leaves 0x2001, which selects Veltra-2. An unknown id is no error
// here: the caller gets the default row.
const ChipDescription& findChip(uint16_t id) {
    for (const ChipDescription& row : kRows) {
        if (row.disabled == 0 && (id & row.idMask) == row.idValue) return row;
    }
    return kDefault;
}

}  // namespace vormak
