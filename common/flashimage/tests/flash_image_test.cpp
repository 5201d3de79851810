/*
 * Checks the flash image writer and reader against each other and against positions worked out by
 * hand. Most images come from one program block of 100 words, 224 octets long, which is read as it
 * is, with extra octets behind it, or after one deliberate change. The table of changes at the end
 * pairs each with the place where the reader must report it and the text it must give. Expected
 * octet numbers there follow from the layout: the only entry begins at 8 and the words at 24.
 */
#include "flashimage/flash_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace fi = benchkit::flashimage;
using Octets = std::vector<uint8_t>;

std::vector<uint16_t> ramp(std::size_t count, uint16_t first) {
    std::vector<uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = static_cast<uint16_t>(first + 7 * i);
    return words;
}

Octets encoded(const std::vector<fi::BlockSource>& blocks) {
    Octets file;
    std::string error;
    // Does not stop the test on failure, since a function that returns a value cannot use the
    // ASSERT form; the caller then goes on with an empty file.
    EXPECT_TRUE(fi::encodeImage(blocks, file, error)) << error;
    return file;
}

// One program block of 100 words at byte 0x200 of space 17: 224 octets.
const std::vector<uint16_t> kHundredWords = ramp(100, 0xFF00);
Octets hundredWordImage() {
    // A block only refers to its words, which is why they are kept in a constant that outlives the
    // call. They start at 0xFF00 and wrap from word 37 on (0xFF00 + 259 gives 0x0003), so high and
    // low octets both vary.
    return encoded({{17, 0x200, kHundredWords}});
}

TEST(FlashImageFormat, EveryMemoryRoundTripsThroughWriterAndReader) {
    // The four lengths differ, so a block matched with the wrong words or the wrong offset cannot
    // pass by chance.
    const std::vector<uint16_t> words[] = {ramp(3, 1), ramp(4, 2), ramp(5, 3), ramp(6, 4)};
    std::vector<fi::BlockSource> blocks;
    for (std::size_t i = 0; i < fi::memories().size(); ++i)
        blocks.push_back({fi::memories()[i].space, static_cast<uint32_t>(0x20 + 2 * i), words[i]});
    const Octets file = encoded(blocks);
    // 8 for the header, 64 for the table and 36 for 18 words: 108 octets.
    ASSERT_EQ(file.size(), 8u + 16 * 4 + 2 * (3 + 4 + 5 + 6));

    const fi::Image image = fi::readImage(file);
    ASSERT_TRUE(image.sound()) << image.unreadable;
    EXPECT_EQ(image.blockCount, 4);
    EXPECT_EQ(image.end, file.size());
    EXPECT_EQ(image.trailingOctets(), 0u);
    ASSERT_EQ(image.blocks.size(), 4u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(blocks[i].space);
        const fi::Block& block = image.blocks[i];
        ASSERT_NE(block.memory, nullptr);
        EXPECT_EQ(block.memory->space, blocks[i].space);
        EXPECT_EQ(block.byteAddress(), blocks[i].byteAddress);
        EXPECT_EQ(block.words(), words[i]);
        EXPECT_EQ(block.entryOctet, 8 + 16 * i);
    }
    // The second block begins at byte 0x22, which is word 0x11 of its memory.
    EXPECT_EQ(image.blocks[1].entry.destination, 0xC00011u) << "program memory: 0xC00000 + byte / 2";
    EXPECT_EQ(image.blocks[2].entry.destination, 0x8012u) << "data memory: 0x8000 + byte / 2";
}

TEST(FlashImageFormat, ReaderShowsTheHundredWordBlocksEntry) {
    const Octets file = hundredWordImage();
    ASSERT_EQ(file.size(), 224u);
    const fi::Image image = fi::readImage(file);
    ASSERT_TRUE(image.sound());
    const fi::Entry& entry = image.blocks.at(0).entry;
    EXPECT_EQ(entry.mask, 1);
    EXPECT_EQ(entry.type, 7);
    EXPECT_EQ(entry.offset, 24u);
    EXPECT_EQ(entry.destination, 0xC00100u);
    EXPECT_EQ(entry.words, 100u);
    EXPECT_EQ(image.blocks[0].sum, entry.checksum);
    // 32-bit fields high half first: the magic's octets are 52 5A 31 30.
    EXPECT_EQ(Octets(file.begin(), file.begin() + 4), (Octets{0x52, 0x5A, 0x31, 0x30}));
}

TEST(FlashImageFormat, NoBlocksIsAnEmptyFileAndAFlashMayHoldMoreThanTheImage) {
    EXPECT_TRUE(encoded({}).empty());
    const fi::Image none = fi::readImage({});
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.sound());

    // Imitates reading back a flash larger than the file: 1000 erased octets follow the image. The
    // reader finds the end from the last entry, 24 + 200 = 224, and the rest does not spoil the
    // image.
    Octets flash = hundredWordImage();
    flash.resize(flash.size() + 1000, 0xFF);
    const fi::Image image = fi::readImage(flash);
    EXPECT_TRUE(image.sound());
    EXPECT_EQ(image.end, 224u);
    EXPECT_EQ(image.trailingOctets(), 1000u);
}

// Where the reader reports a problem.
enum class Where { Unreadable, File, Block };

// One row of the damage table: the change to apply to a sound image and the report it must cause.
struct Damage {
    const char* name;
    std::function<void(Octets&)> damage;
    Where where;
    std::string text;   // part of the problem's text
    std::string octet;  // the octet it names ("" when it names none)
};

class DamagedImage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedImage, IsNotSoundAndSaysWhatAndWhere) {
    Octets file = hundredWordImage();
    GetParam().damage(file);
    // The blocks in the result refer to the damaged octets, so the vector has to stay alive while
    // they are used.
    const fi::Image image = fi::readImage(file);
    EXPECT_FALSE(image.sound());
    std::vector<std::string> found;
    switch (GetParam().where) {
        case Where::Unreadable: found = {image.unreadable}; break;
        case Where::File: found = image.problems; break;
        case Where::Block: found = image.blocks.at(0).problems; break;
    }
    bool named = false;
    // One text has to hold both the wording and the octet. Other problems may stand beside it, as
    // a single change can upset more than one check.
    for (const std::string& text : found)
        named = named ||
                (text.find(GetParam().text) != std::string::npos && text.find(GetParam().octet) != std::string::npos);
    EXPECT_TRUE(named) << ::testing::PrintToString(found);
}

// The changed octets follow the stored order. The destination 0xC00100 lies at 14 to 17 as C0 00
// 00 01, so setting the top bit of octet 15 gives 0x80C00100 and clearing octet 14 gives 0x000100.
// The offset 24 lies at 10 to 13 as 00 00 18 00, so clearing octet 12 makes it 0. A block count of
// 20 puts the table's end at 8 + 320 = 328. The row names become part of the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImage,
    ::testing::Values(
        Damage{"WordChanged", [](Octets& f) { f[100] ^= 0x01; }, Where::Block, "words sum to", "(octet 22)"},
        Damage{"MagicChanged", [](Octets& f) { f[0] ^= 0x01; }, Where::Unreadable, "is not 0x5A523031", "(octet 0)"},
        Damage{"HeaderCutOff", [](Octets& f) { f.resize(5); }, Where::Unreadable,
               "5 octets is shorter than the 8-octet header", ""},
        Damage{"TablePastTheEnd", [](Octets& f) { f[6] = 20; }, Where::Unreadable,
               "the table of 20 blocks runs past the file's end", "ends at octet 328"},
        Damage{"WordsCutOff", [](Octets& f) { f.resize(200); }, Where::Block, "words run past the file's end",
               "(octet 18)"},
        Damage{"OtherFormatVersion", [](Octets& f) { f[4] = 7; }, Where::File, "format version 7 is not 1",
               "(octet 4)"},
        Damage{"TypeWithoutMemory", [](Octets& f) { f[8] = 0, f[9] = 99; }, Where::Block,
               "type 99 with mask 0 is no memory", "(octet 8)"},
        Damage{"ProgramTypeWithDataMask", [](Octets& f) { f[8] = 2; }, Where::Block, "type 7 with mask 2 is no memory",
               ""},
        Damage{"DestinationBeyond31Bits", [](Octets& f) { f[15] |= 0x80; }, Where::Block,
               "destination exceeds 31 bits: 0x80C00100", "(octet 14)"},
        Damage{"DestinationBelowTheMemory", [](Octets& f) { f[14] = 0; }, Where::Block,
               "destination 0x000100 lies below the program memory of processor 1", "(octet 14)"},
        Damage{"WordsOverTheHeader", [](Octets& f) { f[12] = 0; }, Where::Block, "start at offset 0, not 24",
               "(octet 10)"}),
    [](const ::testing::TestParamInfo<Damage>& row) { return std::string(row.param.name); });

}  // namespace
