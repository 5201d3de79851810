// Look-ups in a read image: look-up table pointer, load blocks, texts,
// memory reads, and the chunk payload writers.
#include "vormak/xbv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "xbvwriter/image_writer.h"

namespace {

namespace w = xbvwriter;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// Members are initialised in declaration order, so `bytes` must stay ahead of `file`, which is
// built from its address and size.
struct Image {
    explicit Image(const w::Chunk& top) : bytes(w::serialize(top)), file(bytes.data(), bytes.size(), "test.xbv") {}
    Bytes bytes;
    vormak::XbvFile file;
};

// Mixes real entries with decoys of the same tag at the wrong level, so a search that ignores the
// path would return extra or wrong results.
TEST(XbvFileLookups, FindsPointerBlocksAndTextsOnTheirPaths) {
    Image image(w::image({
        w::verf(2),
        w::sltp(1, 0x10),  // not below FW: never looked at
        w::firmwareList({
            w::fwdl(17, 0x100, {1, 2}),
            w::list("FWDL", {}),  // a list of that type is not a load block
            w::infoList({w::text("ICMT", "comment"), w::list("MORE", {w::text("IBIS", "build 7")})}),
            w::sltp(16, 0x1F0),
            w::fwdl(33, 0x200, {3}),
            w::list("SUB ", {w::fwdl(16, 0, {9})}),  // nested deeper: not a load block of the image
            w::fwdl(16, 0x40, {4, 5, 6}),
        }),
    }));
    ASSERT_EQ(image.file.status(), vormak::kXbvOk) << image.file.message();
    // The space goes into the top byte: 16 and 0x1F0 give 0x100001F0. The decoy ahead of the FW
    // list would have given 0x01000010.
    EXPECT_EQ(image.file.sltpPointer(), 0x100001F0u);

    std::vector<std::uint32_t> addresses;
    std::vector<std::uint32_t> counts;
    // A call without argument gives the first load block, and passing a block gives the one after
    // it. Blocks come in file order, not sorted by address, and null ends the walk.
    for (const vormak::XbvChunkFwdl* block = image.file.nextFwdl(); block != nullptr; block = image.file.nextFwdl(block)) {
        addresses.push_back(block->address);
        counts.push_back(block->wordCount());
    }
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x11000100, 0x21000200, 0x10000040}));
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 1, 3}));

    // IBIS lies in a list inside the info list and is still found, so the text search goes deeper
    // than the load block search does. The tag is matched without regard to case, but it must have
    // exactly four characters.
    char text[64];
    EXPECT_TRUE(image.file.infoText("IBIS", text, sizeof text));
    EXPECT_STREQ(text, "build 7");
    EXPECT_TRUE(image.file.infoText("icmt", text, sizeof text));
    EXPECT_STREQ(text, "comment");
    EXPECT_FALSE(image.file.infoText("ICRO", text, sizeof text));  // a text tag not present
    EXPECT_FALSE(image.file.infoText("MORE", text, sizeof text));  // not a text tag
    EXPECT_FALSE(image.file.infoText("IBI", text, sizeof text));   // too short to be one
    EXPECT_FALSE(image.file.infoText("IBISX", text, sizeof text));
    // A buffer of one byte has room only for the terminator; the text counts as found and comes
    // back empty.
    EXPECT_TRUE(image.file.infoText("IBIS", text, 1));
    EXPECT_STREQ(text, "");
}

TEST(XbvFileLookups, LowerCaseTagsAndListTypesAreFound) {
    // Payloads are spelled out as little-endian bytes. The load block holds address 0x11000010 and
    // the single word 0x1234, and the pointer bytes 2, 0, 0, 0x10 make 0x10000002.
    const Bytes bytes = w::serialize(w::raw(
        "xbv1", w::serialize(w::list("fw  ", {w::raw("fwdl", {0x10, 0, 0, 0x11, 0x34, 0x12}), w::raw("sltp", {2, 0, 0, 0x10}),
                                               w::list("info", {w::text("ibis", "lower")})}))));
    vormak::XbvFile file(bytes.data(), bytes.size(), "lower.xbv");
    ASSERT_EQ(file.status(), vormak::kXbvOk);
    EXPECT_EQ(file.sltpPointer(), 0x10000002u);
    ASSERT_NE(file.nextFwdl(), nullptr);
    EXPECT_EQ(file.nextFwdl()->address, 0x11000010u);
    char text[8];
    EXPECT_TRUE(file.infoText("IBIS", text, sizeof text));
    EXPECT_STREQ(text, "lower");
}

// The second image has a pointer and a load block, but in a list that is not FW, so both count as
// absent. An absent pointer is reported as 0.
TEST(XbvFileLookups, MissingPiecesAreNotFailures) {
    for (const w::Chunk& top : {w::image({}), w::image({w::list("OTHR", {w::sltp(1, 2), w::fwdl(17, 0, {1})})})}) {
        Image image(top);
        ASSERT_EQ(image.file.status(), vormak::kXbvOk);
        EXPECT_EQ(image.file.sltpPointer(), 0u);
        EXPECT_EQ(image.file.nextFwdl(), nullptr);
        char text[8] = "x";
        EXPECT_FALSE(image.file.infoText("IBIS", text, sizeof text));
        // Starts at 0 so that words the read leaves alone would differ from the expected 0xFFFF.
        Words words(3, 0);
        EXPECT_TRUE(image.file.read({17, 0}, 3, words.data()));
        EXPECT_EQ(words, Words(3, 0xFFFF));
    }
}

// Of the 300 characters 255 fit beside the terminator. The cut is not reported: the result is
// still true.
TEST(XbvFileLookups, InfoTextIsCutToTheBuffer) {
    const std::string longId(300, 'b');
    Image image(w::image({w::firmwareList({w::infoList({w::text("IBIS", longId)})})}));
    char buffer[256];
    ASSERT_TRUE(image.file.infoText("IBIS", buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), longId.substr(0, 255));
}

// `where` holds a byte address while `count` is in words.
struct ReadCase {
    const char* name;
    GenericPointer where;
    std::uint16_t count;
    Words expected;
};

// Blocks: space 17 words 0x10..0x13 = {1,2,3,4}; a later block overwrites
// words 0x12..0x14 with {7,8,9}; space 33 word 0x10 = {5}.
TEST(XbvFileRead, AnswersFromTheBlocksInFileOrder) {
    Image image(w::image({w::firmwareList({
        w::fwdl(17, 0x20, {1, 2, 3, 4}),
        w::fwdl(33, 0x20, {5}),
        w::fwdl(17, 0x24, {7, 8, 9}),
    })}));
    ASSERT_EQ(image.file.status(), vormak::kXbvOk);
    // Byte 0x23 rounds down to word 0x11, so two words from there are 2 and 7. Address 0x1000020
    // cut to 24 bits would be 0x20 and give 1; the expected 0xFFFF shows that it must not wrap
    // into the block.
    const std::vector<ReadCase> cases = {
        {"inside the first block", {17, 0x20}, 2, {1, 2}},
        {"later block wins where they overlap", {17, 0x20}, 5, {1, 2, 7, 8, 9}},
        {"uncovered head and tail", {17, 0x1C}, 9, {0xFFFF, 0xFFFF, 1, 2, 7, 8, 9, 0xFFFF, 0xFFFF}},
        {"odd byte address rounds down", {17, 0x23}, 2, {2, 7}},
        {"other space", {33, 0x1E}, 3, {0xFFFF, 5, 0xFFFF}},
        {"space no block uses", {16, 0x20}, 2, {0xFFFF, 0xFFFF}},
        {"byte address beyond 24 bits", {17, 0x1000020}, 1, {0xFFFF}},
        {"nothing asked", {17, 0x20}, 0, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra word also keeps the vector non-empty when the count is 0. It must come back
        // unchanged, which catches a write past the request.
        Words words(c.count + 1, 0xABCD);  // one guard word past the request
        EXPECT_TRUE(image.file.read(c.where, c.count, words.data()));
        EXPECT_EQ(words.back(), 0xABCD);
        words.pop_back();
        EXPECT_EQ(words, c.expected);
    }
}

// The block fills the last two words of the space, at bytes 0xFFFFFC and 0xFFFFFE. The fourth word
// asked for would be at 0x1000000, beyond the 24-bit range, and has to read as uncovered without
// overflow or failure.
TEST(XbvFileRead, ReachesTheEndOfTheAddressRange) {
    Image image(w::image({w::firmwareList({w::fwdl(17, 0xFFFFFC, {1, 2})})}));
    Words words(4, 0);
    EXPECT_TRUE(image.file.read({17, 0xFFFFFA}, 4, words.data()));
    EXPECT_EQ(words, (Words{0xFFFF, 1, 2, 0xFFFF}));
}

// The size of a chunk in file layout: header, payload, sub-chunks.
std::uint32_t chunkSize(const vormak::XbvChunk& chunk) {
    // With a null file writePayload only returns the payload length. The 8 covers tag and length
    // field. Sub-chunks are added separately, so the payload length must not include them.
    std::uint32_t size = 8 + chunk.writePayload(nullptr);
    for (const vormak::XbvChunk* sub = chunk.child.get(); sub != nullptr; sub = sub->next.get()) size += chunkSize(*sub);
    return size;
}

// Writes a chain back in file layout through writePayload; returns its size.
std::uint32_t writeChain(const vormak::XbvChunk* chunk, std::FILE* file) {
    // Recurses once per nesting level, which suits the shallow trees of this test.
    std::uint32_t total = 0;
    for (; chunk != nullptr; chunk = chunk->next.get()) {
        // The length field leaves out the chunk's own header but includes the sub-chunks with
        // theirs. A pointer chunk with 4 payload bytes has size 12 and length 4.
        const std::uint32_t length = chunkSize(*chunk) - 8;
        const unsigned char lengthBytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                              static_cast<unsigned char>(length >> 16),
                                              static_cast<unsigned char>(length >> 24)};
        std::fwrite(chunk->tag, 1, 4, file);
        std::fwrite(lengthBytes, 1, 4, file);
        // The counting call and the writing call must agree, or the length field just written
        // would be wrong.
        EXPECT_EQ(chunk->writePayload(file), chunk->writePayload(nullptr));
        EXPECT_EQ(chunk->reservedQuery(), 0);
        // Sub-chunks follow the payload directly. The returned size is dropped because `length`
        // already contains it.
        writeChain(chunk->child.get(), file);
        total += 8 + length;
    }
    return total;
}

// Covers lists, texts and each fixed-layout chunk, plus an unknown tag whose payload must survive
// unread.
TEST(XbvChunks, WritePayloadReproducesTheFile) {
    const Bytes original = w::serialize(w::image({
        w::verf(3),
        w::firmwareList({w::infoList({w::text("IBIS", "id"), w::text("ICOP", "(c)")}), w::sltp(16, 0x88),
                         w::vmeq(0x01020304, 0x0506, 0x0708), w::fwdl(17, 0x80, {0xBEEF, 0x1234}),
                         w::words("ZZZZ", {0xCAFE})}),
    }));
    vormak::XbvFile file(original.data(), original.size(), "round.xbv");
    ASSERT_EQ(file.status(), vormak::kXbvOk);

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const std::uint32_t written = writeChain(file.root(), out);
    std::rewind(out);
    // Sized by the computed total, so if fewer bytes reached the file, the read below comes up
    // short.
    Bytes copy(written);
    ASSERT_EQ(std::fread(copy.data(), 1, copy.size(), out), copy.size());
    std::fclose(out);
    EXPECT_EQ(copy, original);
}

}  // namespace
