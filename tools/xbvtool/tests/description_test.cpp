// Image descriptions: what each directive puts into the image, and the
// errors for descriptions that cannot be built.
#include "bytes_testing/scratch_dir.h"
#include "xbvwriter/description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vormak/slut.h"
#include "vormak/xbv.h"

namespace {

// Takes a description through the builder and straight on to the reader, so that tests can check
// the image as the reader sees it. After a refused description, ok is false, error holds the
// message and bytes stays empty; file still exists, opened on no octets.
struct Built {
    explicit Built(const std::string& description, const std::string& baseDir = "") {
        xbvwriter::Chunk image;
        ok = xbvwriter::parseDescription(description, "desc.txt", baseDir, image, error);
        if (ok) bytes = xbvwriter::serialize(image);
        file = std::make_unique<vormak::XbvFile>(bytes.data(), bytes.size(), "built.xbv");
    }
    bool ok = false;
    std::string error;
    // Declared before file, so it outlives the reader, which was given a pointer into it. It must
    // not be changed after construction.
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<vormak::XbvFile> file;
};

TEST(Description, EveryDirectiveReachesTheImage) {
    // Covers quoted text with escaped quotes, trailing comments, a repeated key and a words line
    // that continues the block above it.
    Built built(R"(# a full description
version 7
buildid "sim build 1.2 \"quoted\""   # trailing comment
text ICMT plain
slut 16 0x200
entry 1 17 0x0
entry 9 16 0x400
entry 1 17 0x40          # a repeated key: the first one counts
fwdl 17 0x0 0x1111 0x2222
words 0x3333
vmeq 0x01020304 5 6
fwdl 33 0x10
words 0xAAAA
)");
    ASSERT_TRUE(built.ok) << built.error;
    vormak::XbvFile& file = *built.file;
    ASSERT_EQ(file.status(), vormak::kXbvOk) << file.message();

    ASSERT_TRUE(file.root() != nullptr && file.root()->child != nullptr);
    const auto* verf = dynamic_cast<const vormak::XbvChunkVerf*>(file.root()->child.get());
    ASSERT_NE(verf, nullptr);
    EXPECT_EQ(verf->version, 7);

    char text[64];
    ASSERT_TRUE(file.infoText("IBIS", text, sizeof text));
    EXPECT_STREQ(text, "sim build 1.2 \"quoted\"");
    ASSERT_TRUE(file.infoText("ICMT", text, sizeof text));
    EXPECT_STREQ(text, "plain");

    // The space is in the top 8 bits and the byte address in the low 24: space 16 with 0x200 gives
    // 0x10000200.
    EXPECT_EQ(file.sltpPointer(), 0x10000200u);
    vormak::ZandrelSlut table(&file);
    ASSERT_TRUE(table.readTable(vormak::unpackPointer(file.sltpPointer())));
    // Three entry lines but two different keys.
    ASSERT_EQ(table.entries().size(), 2u);
    // Key 1 leads to the first entry's address 0x0; the repeated one would give 0x11000040.
    EXPECT_EQ(vormak::packPointer(table.lookup(1)), 0x11000000u);
    EXPECT_EQ(vormak::packPointer(table.lookup(9)), 0x10000400u);

    std::vector<std::uint32_t> addresses;
    // Without an argument nextFwdl gives the first block, with a block the one after it, and null
    // ends the walk.
    for (auto* block = file.nextFwdl(); block != nullptr; block = file.nextFwdl(block)) addresses.push_back(block->address);
    // The table's block comes first because slut stands before the fwdl lines. The words line adds
    // no block of its own.
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x10000200, 0x11000000, 0x21000010}));
    std::uint16_t words[4];
    file.read({17, 0}, 4, words);
    // The block holds three words, two from fwdl and one from words. The fourth lies outside it
    // and reads as 0xFFFF.
    EXPECT_EQ(std::vector<std::uint16_t>(words, words + 4), (std::vector<std::uint16_t>{0x1111, 0x2222, 0x3333, 0xFFFF}));
    file.read({33, 0x10}, 1, words);
    EXPECT_EQ(words[0], 0xAAAA);
}

TEST(Description, BinaryFilesAreTakenFromTheDescriptionFolder) {
    const std::string dir = bytes_testing::processScratchFolder();
    {
        // The inner braces close the three files, so their contents are written out before the
        // builder reads them.
        std::ofstream bin(dir + "/code.bin", std::ios::binary);
        // Low octet first: 34 12 78 56 stands for the words 0x1234 and 0x5678.
        bin.write("\x34\x12\x78\x56", 4);
        std::ofstream odd(dir + "/odd.bin", std::ios::binary);
        odd.write("\x01\x02\x03", 3);
        std::ofstream desc(dir + "/image.txt");
        desc << "fwdl 17 0x100 0x0001\nbinary code.bin\n";
    }
    xbvwriter::Chunk image;
    std::string error;
    // No folder is passed here: code.bin is found next to image.txt because the path gives the
    // folder.
    ASSERT_TRUE(xbvwriter::readDescriptionFile(dir + "/image.txt", image, error)) << error;
    const std::vector<std::uint8_t> bytes = xbvwriter::serialize(image);
    vormak::XbvFile file(bytes.data(), bytes.size(), "bin.xbv");
    std::uint16_t words[3];
    file.read({17, 0x100}, 3, words);
    // The binary's words follow the one given on the fwdl line, in the same block.
    EXPECT_EQ(std::vector<std::uint16_t>(words, words + 3), (std::vector<std::uint16_t>{1, 0x1234, 0x5678}));

    // Three octets cannot be split into 16-bit words. Here the folder is passed to the parser
    // directly.
    Built odd("fwdl 17 0\nbinary odd.bin\n", dir);
    EXPECT_FALSE(odd.ok);
    EXPECT_NE(odd.error.find("odd number of bytes"), std::string::npos) << odd.error;
}

struct BadCase {
    const char* description;
    const char* error;  // the whole message, line number included
};

TEST(Description, ErrorsNameTheLineAndTheProblem) {
    // Two cases cross the end of a space. At 0xfffffe only one of the 3 words fits. At 0xfffffc
    // there is room for 4 octets, while a table with one entry takes 5 words, or 10 octets; that
    // error names the slut line, although the entry comes after it. In the last case the error
    // likewise names the fwdl line that got no words, not the line where this is noticed.
    const std::vector<BadCase> cases = {
        {"bogus 1", "desc.txt:1: unknown directive 'bogus'"},
        {"\n\nwords 1", "desc.txt:3: 'words' before any 'fwdl'"},
        {"fwdl 17 0x1", "desc.txt:1: address 0x1 is odd; words lie at even byte addresses"},
        {"fwdl 256 0", "desc.txt:1: space 256 is out of range (at most 0xff)"},
        {"fwdl 17 0x1000000", "desc.txt:1: address 0x1000000 is out of range (at most 0xffffff)"},
        {"fwdl 17 0 0x10000", "desc.txt:1: word 0x10000 is out of range (at most 0xffff)"},
        {"fwdl 17 zero", "desc.txt:1: address 'zero' is not a number"},
        {"fwdl 17", "desc.txt:1: 'fwdl' takes 2 or more arguments"},
        {"buildid \"open", "desc.txt:1: unterminated quoted text"},
        {"text ABCD x", "desc.txt:1: 'ABCD' is not a text tag (IBIN IBIS ICMT ICOP ICRO)"},
        {"entry 1 17 0", "desc.txt:1: 'entry' before 'slut'"},
        {"slut 16 0\nentry 0 17 0", "desc.txt:2: key 0 ends a table; keys are 1-65535"},
        {"sltp 16 0\nslut 16 2", "desc.txt:2: only one 'slut' or 'sltp' per image"},
        {"version 1\nversion 2", "desc.txt:2: version given twice"},
        {"buildid a\ntext IBIS b", "desc.txt:2: text IBIS given twice (buildid is text IBIS); an image holds one of each"},
        {"fwdl 17 0xfffffe 1 2 3",
         "desc.txt:1: load block of 3 words at byte 0xfffffe runs past byte address 0xffffff, the end of its space"},
        {"slut 16 0xfffffc\nentry 9 16 0", "desc.txt:1: the look-up table of 5 words at byte 0xfffffc runs past byte address "
                                          "0xffffff, the end of its space"},
        {"fwdl 17 0\nbinary /nonexistent/x.bin", "desc.txt:2: cannot open binary file /nonexistent/x.bin"},
        {"version 256", "desc.txt:1: version 256 is out of range (at most 0xff)"},
        {"fwdl 17 0 1\nfwdl 17 0x10\nvmeq 1 2 3", "desc.txt:2: load block has no words; give them after 'fwdl', with 'words' or 'binary'"},
    };
    for (const BadCase& c : cases) {
        // Adds the description to a failure's output, as the loop's line number alone would not
        // tell the cases apart.
        SCOPED_TRACE(c.description);
        Built built(c.description);
        EXPECT_FALSE(built.ok);
        EXPECT_EQ(built.error, c.error);
    }
}

// Round trip: every description the builder accepts gives an image the
// reader accepts whole; the others are refused at their line.
TEST(Description, BuilderAcceptsOnlyWhatTheReaderReads) {
    const std::string dir = bytes_testing::processScratchFolder() + "/roundtrip";
    // A folder with a file's name, for the case where binary is given something that exists but
    // cannot be read as a file.
    std::filesystem::create_directories(dir + "/folder.bin");
    std::ofstream(dir + "/empty.bin", std::ios::binary).flush();
    std::ofstream(dir + "/two.bin", std::ios::binary).write("\x01\x02\x03\x04", 4);
    // 32768 characters. Each takes a 16-bit word, so the payload is 65536 octets; the case with
    // one more character must be refused.
    const std::string longestText(0x10000 / 2, 'a');

    struct Case {
        const char* name;
        std::string description;
        const char* errorStart;  // nullptr: accepted
    };
    // The accepted cases include the edges: an empty description, the highest version, the longest
    // text, a table without entries and an empty text.
    const std::vector<Case> cases = {
        {"nothing at all", "", nullptr},
        {"one word block", "fwdl 17 0 1", nullptr},
        {"words given later", "fwdl 17 0\nwords 1 2", nullptr},
        {"binary words", "fwdl 33 0x10\nbinary two.bin", nullptr},
        {"highest version", "version 255", nullptr},
        {"longest text", "buildid " + longestText, nullptr},
        {"empty table", "slut 16 0x200", nullptr},
        {"table and pointer only", "sltp 16 0x200\nvmeq 1 2 3\ntext ICOP \"\"", nullptr},
        {"full image", "version 1\nbuildid b\nslut 16 0x200\nentry 9 16 0x400\nfwdl 17 0 1\nfwdl 33 0 2", nullptr},
        {"block without words", "version 1\nfwdl 17 0", "desc.txt:2: load block has no words"},
        {"block without words before others", "fwdl 17 0\nfwdl 17 2 1", "desc.txt:1: load block has no words"},
        {"empty binary", "fwdl 17 0\nbinary empty.bin", "desc.txt:2: binary file "},
        {"folder as binary", "fwdl 17 0 1\nbinary folder.bin", "desc.txt:2: binary file "},
        {"text past the limit", "text ICMT " + longestText + "a", "desc.txt:1: text of 32769 characters"},
        {"version past the limit", "version 0x100", "desc.txt:1: version 0x100 is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder lets the binary lines find their files by bare name.
        Built built(c.description, dir);
        if (c.errorStart != nullptr) {
            EXPECT_FALSE(built.ok);
            // Compares only the beginning, since the cases leave out the rest of the message.
            EXPECT_EQ(built.error.rfind(c.errorStart, 0), 0u) << built.error;
            // A refused description has no image to check.
            continue;
        }
        ASSERT_TRUE(built.ok) << built.error;
        EXPECT_EQ(built.file->status(), vormak::kXbvOk) << built.file->message();
        // Holds for the empty description too, whose image has no chunks inside.
        ASSERT_NE(built.file->root(), nullptr);
    }
}

// The table block is written where `slut` stands, with the entries given
// later; `words` after `slut` cannot add to it.
TEST(Description, TableBlockTakesOnlyItsEntries) {
    // slut opens no block that words could continue, so the message is the one for a missing fwdl.
    Built built("slut 16 0x20\nwords 5\n");
    EXPECT_FALSE(built.ok);
    EXPECT_EQ(built.error, "desc.txt:2: 'words' before any 'fwdl'");

    Built empty("slut 16 0x20\n");
    ASSERT_TRUE(empty.ok);
    vormak::ZandrelSlut table(empty.file.get());
    // A table without entries still has its first word and the closing 0, so reading it succeeds
    // and finds nothing.
    EXPECT_TRUE(table.readTable({16, 0x20}));
    EXPECT_TRUE(table.entries().empty());
}

}  // namespace
