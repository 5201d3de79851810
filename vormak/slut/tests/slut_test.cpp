/*
 * Runs the table reader against a word memory held in a map, so that table layouts, pointer chains
 * and read errors can be set up word by word. A test fills the fake memory, hands its address to
 * the reader, starts a table or chip read, and then compares the stored entries and the log of
 * reads. The reader keeps only a pointer, so the memory is declared first and outlives it. The
 * last test uses no fake: there the reader serves as its own memory source.
 */
#include "vormak/slut.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using vormak::ZandrelSlut;

// Sparse word memory per space.  Unwritten words read as 0xFFFF, like
// unprogrammed memory; reads touching a word listed in `failing` fail.
class FakeMemory : public vormak::IMemoryReaderGP {
public:
    // Logs the call before it can fail, so a refused read counts in `calls` too. The byte address
    // is halved, which drops an odd bit. On a failing word the words ahead of it are already
    // written.
    bool read(GenericPointer where, uint16_t count, uint16_t* words) override {
        calls.push_back({where, count});
        uint32_t first = where.address / 2;
        for (uint32_t i = 0; i < count; ++i) {
            auto key = std::make_pair(where.space, first + i);
            // Only the presence of the key matters; the mapped bool is never looked at.
            if (failing.count(key)) return false;
            auto it = words_.find(key);
            words[i] = it == words_.end() ? 0xFFFF : it->second;
        }
        return true;
    }

    void put(uint32_t space, uint32_t wordAddress, std::vector<uint16_t> words) {
        for (uint16_t w : words) words_[{space, wordAddress++}] = w;
    }
    // A table of `count` entries with keys 1..count (pointers {2, 4 * key}),
    // optionally terminated.
    void putTable(uint32_t space, uint32_t wordAddress, uint32_t count, bool terminated = true) {
        // With count 0 and a terminator this yields just the header and a zero word. Without a
        // terminator the words behind the last entry read as 0xFFFF, a non-zero key, so the reader
        // does not stop there.
        std::vector<uint16_t> words{ZandrelSlut::kTableHeader};
        for (uint32_t key = 1; key <= count; ++key) {
            // Key 5 packs to 0x02000014 and is stored as the words 5, 0x0014, 0x0200: the low half
            // goes first, as fromWords expects.
            uint32_t packed = (2u << 24) | (4 * key);
            words.insert(words.end(), {static_cast<uint16_t>(key), static_cast<uint16_t>(packed & 0xFFFF),
                                       static_cast<uint16_t>(packed >> 16)});
        }
        if (terminated) words.push_back(0);
        put(space, wordAddress, words);
    }
    // The target is a byte address and must stay below 2^24, or it would spill into the space
    // bits.
    void putIndirection(uint32_t space, uint32_t wordAddress, uint32_t targetSpace, uint32_t targetByte) {
        uint32_t packed = (targetSpace << 24) | targetByte;
        put(space, wordAddress,
            {ZandrelSlut::kIndirectionHeader, static_cast<uint16_t>(packed & 0xFFFF),
             static_cast<uint16_t>(packed >> 16)});
    }

    struct Call {
        GenericPointer where;
        uint16_t count;
    };
    std::vector<Call> calls;
    std::map<std::pair<uint32_t, uint32_t>, bool> failing;

private:
    // Keyed by space and word address, not by byte address.
    std::map<std::pair<uint32_t, uint32_t>, uint16_t> words_;
};

constexpr uint32_t kTableWord = 0x1000;
constexpr GenericPointer kTable = {4, 2 * kTableWord};

// Header reads ask for three words, so the count tells them apart from block reads.
size_t blockReads(const FakeMemory& memory) {
    size_t n = 0;
    for (const auto& call : memory.calls) n += call.count == ZandrelSlut::kBlockWords;
    return n;
}

struct SizeCase {
    uint32_t entries;
    bool terminated;
    size_t expectEntries;
    size_t expectBlocks;
};

// Blocks start at word offsets 1, 64, 127, 190 and 253 and hold 21 entries each.
const SizeCase kSizeCases[] = {
    {0, true, 0, 1},       // first key word is 0
    {20, true, 20, 1},     // terminator inside the first block
    {21, true, 21, 2},     // terminator is the first word of the second block
    {104, true, 104, 5},
    {105, true, 105, 5},   // terminator beyond reach: stops after five blocks
    {200, false, 105, 5},  // no terminator at all
};

// With 105 entries the terminator sits at word offset 316. The fifth block is searched only from
// offset 253 to 315, so the table limit ends the read and it still succeeds.
TEST(ZandrelSlut, TableSizesAndBlockReads) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries");
        FakeMemory memory;
        memory.putTable(4, kTableWord, c.entries, c.terminated);
        ZandrelSlut slut(&memory);
        ASSERT_TRUE(slut.readTable(kTable));
        EXPECT_EQ(slut.entries().size(), c.expectEntries);
        EXPECT_EQ(blockReads(memory), c.expectBlocks);
        for (const auto& call : memory.calls) {
            EXPECT_TRUE(call.count == 3 || call.count == ZandrelSlut::kBlockWords);
            EXPECT_EQ(call.where.space, 4u);
        }
        // Key 0 marks the end of a table, so an empty table has no last entry to look up. For 21
        // entries the last pointer is {2, 84}.
        if (c.expectEntries > 0) {
            GenericPointer last = slut.lookup(static_cast<uint16_t>(c.expectEntries));
            EXPECT_EQ(last.space, 2u);
            EXPECT_EQ(last.address, 4 * c.expectEntries);
        }
        // In the 200-entry case key 106 is in memory, so its absence here shows that reading
        // stopped at the limit.
        EXPECT_FALSE(slut.contains(static_cast<uint16_t>(c.expectEntries + 1)));
    }
}

TEST(ZandrelSlut, EntriesSplitPackedPointersAndKeepTheFirstOfADuplicate) {
    FakeMemory memory;
    // The read succeeds only if kTableHeader equals the literal 0xD397.
    memory.put(4, kTableWord,
               {0xD397, 9, 0x3456, 0x1012,  // key 9 -> space 0x10, byte 0x123456
                7, 0x0010, 0x0400,          // key 7 -> space 4, byte 0x10
                9, 0x0002, 0x0400,          // key 9 again: ignored
                0});
    ZandrelSlut slut(&memory);
    ASSERT_TRUE(slut.readTable(kTable));
    ASSERT_TRUE(slut.contains(9));
    EXPECT_EQ(slut.lookup(9).space, 0x10u);
    EXPECT_EQ(slut.lookup(9).address, 0x123456u);
    EXPECT_EQ(slut.lookup(7).space, 4u);
    EXPECT_EQ(slut.lookup(7).address, 0x10u);
    EXPECT_EQ(slut.entries().size(), 2u);
    EXPECT_FALSE(slut.contains(1));
    // An absent key gives {0, 0}, the same as a stored null pointer would; contains() tells the
    // two apart.
    EXPECT_EQ(slut.lookup(1).space, 0u);
    EXPECT_EQ(slut.lookup(1).address, 0u);
}

// A chain of exactly kMaxIndirections hops still works, because the table header is read once
// after the last hop. One hop more puts another indirection at that place, and the read fails.
TEST(ZandrelSlut, IndirectionChainsAreFollowedUpToTheLimit) {
    for (int depth : {1, ZandrelSlut::kMaxIndirections, ZandrelSlut::kMaxIndirections + 1}) {
        SCOPED_TRACE(depth);
        FakeMemory memory;
        // Hop k lies at word 0x100 + 8k of space 1; the last hop points at the table in space 16.
        for (int k = 0; k < depth; ++k) {
            bool last = k == depth - 1;
            // At depth 2, hop 0 at word 0x100 points to byte 0x210, which is word 0x108, and hop 1
            // points to byte 0x80, the table at word 0x40.
            memory.putIndirection(1, 0x100 + 8 * k, last ? 16 : 1, last ? 2 * 0x40 : 2 * (0x100 + 8 * (k + 1)));
        }
        memory.putTable(16, 0x40, 3);
        ZandrelSlut slut(&memory);
        bool ok = slut.readTable({1, 2 * 0x100});
        EXPECT_EQ(ok, depth <= ZandrelSlut::kMaxIndirections);
        if (ok) {
            EXPECT_EQ(slut.entries().size(), 3u);
        }
    }
}

// Each indirection names the other, so only the depth limit ends the walk.
TEST(ZandrelSlut, ALoopOfIndirectionsFails) {
    FakeMemory memory;
    memory.putIndirection(4, 0x10, 4, 2 * 0x20);
    memory.putIndirection(4, 0x20, 4, 2 * 0x10);
    ZandrelSlut slut(&memory);
    EXPECT_FALSE(slut.readTable({4, 2 * 0x10}));
    EXPECT_LE(memory.calls.size(), size_t(ZandrelSlut::kMaxIndirections + 1));
}

TEST(ZandrelSlut, FailuresOfHeaderAndReads) {
    {
        FakeMemory memory;  // unprogrammed: header 0xFFFF
        ZandrelSlut slut(&memory);
        EXPECT_FALSE(slut.readTable(kTable));
    }
    {
        FakeMemory memory;
        memory.putTable(4, kTableWord, 2);
        memory.failing[{4, kTableWord}] = true;
        ZandrelSlut slut(&memory);
        EXPECT_FALSE(slut.readTable(kTable));
    }
    {
        // The second block fails: the first block's entries stay.
        FakeMemory memory;
        // Thirty entries need two blocks: 21 come from the first, and the second starts at word
        // offset 64. A false result can thus leave a partly filled map.
        memory.putTable(4, kTableWord, 30);
        memory.failing[{4, kTableWord + 65}] = true;  // only in the second block
        ZandrelSlut slut(&memory);
        EXPECT_FALSE(slut.readTable(kTable));
        EXPECT_EQ(slut.entries().size(), 21u);
    }
}

TEST(ZandrelSlut, ReadFromChipUsesThePublishedPointer) {
    FakeMemory memory;
    memory.put(4, 0xF84B, {0x0200});  // bits 15-0 of the packed pointer
    memory.put(4, 0xF84C, {0x1000});  // bits 31-16: space 16, byte 0x200
    memory.putTable(16, 0x100, 9);
    ZandrelSlut slut(&memory);
    ASSERT_TRUE(slut.readFromChip());
    EXPECT_TRUE(slut.contains(9));

    // The table itself is readable here, so the failure can only come from one half of the
    // pointer.
    for (uint32_t broken : {0xF84Bu, 0xF84Cu}) {
        FakeMemory failing;
        failing.put(4, 0xF84B, {0x0200});
        failing.put(4, 0xF84C, {0x1000});
        failing.putTable(16, 0x100, 9);
        failing.failing[{4, broken}] = true;
        ZandrelSlut chip(&failing);
        EXPECT_FALSE(chip.readFromChip()) << std::hex << broken;
    }
}

// The address check comes before the transport call, so a refused space needs no open connection.
TEST(ZandrelSlut, OwnReadRefusesSpacesOutsideTheSpiMap) {
    ZandrelSlut slut;
    uint16_t word = 0;
    for (uint32_t space : {0u, 2u, 17u, 32u, 33u}) EXPECT_FALSE(slut.read({space, 0}, 1, &word)) << space;
}

}  // namespace
