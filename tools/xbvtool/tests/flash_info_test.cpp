// `xbvtool flashinfo`: a flash image's header and table, checksum checks.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "flash_info.h"
#include "xbvwriter/image_writer.h"

namespace {

// The flash image of one 100-word program block at word 0x100.
std::vector<uint8_t> hundredWordImage() {
    // Values are stored as 16-bit little-endian words, high word first where two form a 32-bit
    // value: 0x5A52 then 0x3031 is the magic 0x5A523031, and 0x00C0 then 0x0100 is the destination
    // 0xC00100. Eight header octets and one 16-octet table entry put the first program word at
    // offset 24 (0x18). Octet 8 is the entry's mask and octet 9 its type.
    std::vector<uint8_t> file = {0x52, 0x5A, 0x31, 0x30, 0x01, 0x00, 0x01, 0x00, 0x01, 0x07, 0x00, 0x00,
                                 0x18, 0x00, 0xC0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00};
    // The checksum is the sum of the words modulo 65536. The words 0xFF00 to 0xFF63 add up to
    // 0xAF56, so octets 22 and 23 end up as 0x56 and 0xAF.
    uint16_t sum = 0;
    for (uint16_t i = 0; i < 100; ++i) {
        const uint16_t word = static_cast<uint16_t>(0xFF00 + i);
        sum = static_cast<uint16_t>(sum + word);
        file.push_back(static_cast<uint8_t>(word & 0xFF));
        file.push_back(static_cast<uint8_t>(word >> 8));
    }
    file[22] = static_cast<uint8_t>(sum & 0xFF);
    file[23] = static_cast<uint8_t>(sum >> 8);
    return file;
}

// Runs flashInfo once, in the constructor, so a test can look at the status and both texts
// straight away. The path is the same for each Info, and a new one replaces the file of the last.
struct Info {
    explicit Info(const std::vector<uint8_t>& file) {
        const std::string path = bytes_testing::processScratchFolder() + "/flashinfo.bin";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before flashInfo opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                     static_cast<std::streamsize>(file.size()));
        status = xbvtool::flashInfo(path.c_str(), out, err);
    }
    int status;
    std::ostringstream out, err;
};

TEST(FlashInfo, PrintsHeaderAndTableOfAGoodImage) {
    Info info(hundredWordImage());
    EXPECT_EQ(info.status, 0) << info.err.str();
    EXPECT_NE(info.out.str().find("224 octets"), std::string::npos) << info.out.str();
    EXPECT_NE(info.out.str().find("magic 0x5A523031, format version 1, 1 blocks"), std::string::npos);
    EXPECT_NE(info.out.str().find("block 0: type 7, mask 1, offset 24, destination 0xC00100, 100 words"),
              std::string::npos)
        << info.out.str();
    EXPECT_NE(info.out.str().find(" ok\n"), std::string::npos);
}

// Each case damages a fresh good image in one place, so the expected text belongs to that damage
// alone.
TEST(FlashInfo, DamagedImagesFail) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* found;
    };
    const Case cases[] = {
        {"word changed", [](auto& f) { f[100] ^= 0x01; }, "BAD: words sum to"},
        {"magic changed", [](auto& f) { f[0] ^= 0x01; }, "is not 0x5A523031"},
        {"words cut off", [](auto& f) { f.resize(200); }, "run past the file's end"},
        {"header cut off", [](auto& f) { f.resize(5); }, "shorter than the 8-octet header"},
        {"another format version", [](auto& f) { f[4] = 7; }, "format version 7 is not 1"},
        {"type without a memory", [](auto& f) { f[8] = 0, f[9] = 99; }, "type 99 with mask 0 is no memory"},
        {"program type with a data mask", [](auto& f) { f[8] = 2; }, "type 7 with mask 2 is no memory"},
        {"destination beyond 31 bits", [](auto& f) { f[15] |= 0x80; }, "destination exceeds 31 bits"},
        {"words over the header", [](auto& f) { f[12] = 0; }, "start at offset 0, not 24"},
        {"octets after the last block", [](auto& f) { f.insert(f.end(), {1, 2}); }, "2 octets follow the last block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = hundredWordImage();
        c.damage(file);
        Info info(file);
        EXPECT_EQ(info.status, 1);
        // Both streams are searched together, because a case does not say whether its text belongs
        // to the report or to the errors.
        EXPECT_NE((info.out.str() + info.err.str()).find(c.found), std::string::npos) << info.out.str() << info.err.str();
    }
}

// Files of another kind: the reason on `err`, and no header line made of
// their bytes on `out`.
TEST(FlashInfo, OtherFilesShowNoHeader) {
    std::vector<uint8_t> otherMagic = hundredWordImage();
    otherMagic[0] ^= 0x01;
    const std::string text = "not a flash image at all\n";
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* found;
    } cases[] = {
        {"XBV image", xbvwriter::serialize(xbvwriter::image({xbvwriter::verf(1)})),
         "is an XBV firmware image: 'xbvtool dump' shows it"},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), "not a flash image: magic 0x6F6E2074 is not"},
        {"another magic", otherMagic, "not a flash image: magic 0x5A533031 is not 0x5A523031"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Info info(c.file);
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.out.str(), bytes_testing::processScratchFolder() + "/flashinfo.bin: " +
                                      std::to_string(c.file.size()) + " octets\n");
        EXPECT_NE(info.err.str().find(c.found), std::string::npos) << info.err.str();
    }
}

TEST(FlashInfo, FoldersAndFilesLargerThanTheFlashAreRefused) {
    std::ostringstream out, err;
    EXPECT_EQ(xbvtool::flashInfo(bytes_testing::processScratchFolder().c_str(), out, err), 1);
    EXPECT_NE(err.str().find("it is a folder, not a file"), std::string::npos) << err.str();

    std::vector<uint8_t> huge = hundredWordImage();
    // 32 x 65536 is 2097152, so this is one octet too many. The added zeros also follow the last
    // block, and the expected text shows that the size is what gets reported.
    huge.resize((size_t{32} << 16) + 1);
    Info info(huge);
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.err.str().find("is larger than the 2097152-octet flash"), std::string::npos) << info.err.str();
}

// No octets at all give status 0, whereas the five octets of the cut header above give status 1.
TEST(FlashInfo, EmptyFileIsAnImageWithoutBlocks) {
    Info info({});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.str().find("without download blocks"), std::string::npos);
}

}  // namespace
