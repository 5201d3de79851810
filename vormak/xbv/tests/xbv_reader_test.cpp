// Reading XBV images: which byte sequences are images, and the status and
// message the reader gives for the ones that are not.
#include "bytes_testing/scratch_dir.h"
#include "vormak/xbv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "xbvwriter/image_writer.h"

namespace {

namespace w = xbvwriter;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::vector<w::Chunk>& chunks) { return w::serialize(chunks); }

// An image with the usual firmware list around `firmware`.
Bytes imageWith(std::vector<w::Chunk> firmware) {
    // The version chunk and the FW list are both valid, so the status depends on the chunks passed
    // in.
    return w::serialize(w::image({w::verf(1), w::firmwareList(std::move(firmware))}));
}

// Changes only the length written in the header; the contents keep their real size. That is how
// the cases below get headers that disagree with their data.
w::Chunk withLength(w::Chunk chunk, std::uint32_t length) {
    chunk.declaredLength = length;
    return chunk;
}

// ICMT has no fixed layout, so only the general length rules apply: even, and at most 65536 bytes.
w::Chunk generalOfLength(std::uint32_t bytes) { return w::raw("ICMT", Bytes(bytes, 'a')); }

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct StatusCase {
    const char* name;
    Bytes bytes;
    int status;
    const char* message;  // for the name fw.xbv: what was expected and found where
};

std::vector<StatusCase> statusCases() {
    const Bytes good = imageWith({w::sltp(16, 0x100), w::fwdl(17, 0, {1, 2, 3})});
    Bytes truncated = good;
    truncated.resize(good.size() - 2);
    return {
        {"minimal image", good, vormak::kXbvOk,
         "No error"},
        {"empty XBV1", w::serialize(w::image({})), vormak::kXbvOk,
         "No error"},
        {"lower-case tags", bytesOf({w::raw("xbv1", w::serialize(w::list("fw  ", {w::raw("fwdl", {0, 0, 0, 0x11, 1, 0})})))}),
         vormak::kXbvOk,
         "No error"},
        {"chunks ahead of XBV1", concat(w::serialize(w::text("ICMT", "ahead")), good), vormak::kXbvOk,
         "No error"},
        {"bytes after XBV1", concat(good, Bytes{'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 1}), vormak::kXbvOk,
         "No error"},
        {"empty file", {}, vormak::kXbvCorrupt,
         "fw.xbv corrupt: expected an XBV image (a chunk tagged XBV1): the file is empty"},
        {"file ends before XBV1", w::serialize(w::text("ICMT", "only")), vormak::kXbvCorrupt,
         "fw.xbv corrupt: expected an XBV image (a chunk tagged XBV1): the file ends at byte 16"},
        // Files that are no image at all.
        {"text file", Bytes{'n', 'o', 't', 'e', 's', ':', ' ', 'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'},
         vormak::kXbvCorrupt,
         "fw.xbv corrupt: expected an XBV image (a chunk tagged XBV1): chunk 'note' at byte 0 declares 1847605875 "
         "bytes, but the file ends 7 bytes after its header"},
        {"binary tag", Bytes{0, 1, 0xFF, 'z', 100, 0, 0, 0, 9, 9}, vormak::kXbvCorrupt,
         "fw.xbv corrupt: expected an XBV image (a chunk tagged XBV1): chunk '\\x00\\x01\\xFFz' at byte 0 declares "
         "100 bytes, but the file ends 2 bytes after its header"},
        {"half a header", Bytes{'X', 'B', 'V', '1', 0}, vormak::kXbvCorrupt,
         "fw.xbv corrupt: expected an XBV image (a chunk tagged XBV1): the file ends 5 bytes into the 8-byte chunk "
         "header at byte 0"},
        {"truncated payload", truncated, vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'FWDL' at byte 46 declares 10 bytes, but the file "
         "ends 8 bytes after its header"},
        {"XBV1 longer than the file", w::serialize(withLength(w::image({w::verf(1)}), 100)), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'XBV1' at byte 0, the file ends at byte 18, 90 bytes before the end that "
         "chunk declares"},
        {"XBV1 shorter than its contents", w::serialize(withLength(w::image({w::verf(1)}), 9)), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'XBV1' at byte 0, chunk 'VERF' at byte 8 declares 2 bytes; with its 8-byte "
         "header that is more than the 9 bytes left in its container"},
        {"chunk longer than its list", imageWith({withLength(w::fwdl(17, 0, {1}), 8)}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'FWDL' at byte 34 declares 8 bytes; with its 8-byte "
         "header that is more than the 14 bytes left in its container"},
        {"list shorter than its type", w::serialize(w::image({withLength(w::raw("LIST", {'F', 'W'}), 2)})),
         vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'XBV1' at byte 0, chunk 'LIST' at byte 8 declares 2 bytes, too few for its "
         "4-byte list type"},
        {"general chunk of 65536 bytes", imageWith({generalOfLength(0x10000)}), vormak::kXbvOk,
         "No error"},
        {"general chunk of 65538 bytes", imageWith({generalOfLength(0x10002)}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'ICMT' at byte 34 declares 65538 bytes; a chunk of "
         "words holds an even length of at most 65536"},
        {"general chunk of odd length", imageWith({generalOfLength(3)}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'ICMT' at byte 34 declares 3 bytes; a chunk of "
         "words holds an even length of at most 65536"},
        {"VERF 255", w::serialize(w::image({w::verf(255)})), vormak::kXbvOk,
         "No error"},
        {"VERF 256", w::serialize(w::image({w::verf(256)})), vormak::kXbvVersionTooNew,
         "fw.xbv uses a version later than I know about: format version 256 (chunk 'VERF' at byte 8); this reader "
         "knows versions up to 255"},
        {"VERF 256 deep in lists", imageWith({w::infoList({w::list("DEEP", {w::verf(0x8000)})})}),
         vormak::kXbvVersionTooNew,
         "fw.xbv uses a version later than I know about: format version 32768 (chunk 'VERF' at byte 66); this "
         "reader knows versions up to 255"},
        {"VERF of 4 bytes", w::serialize(w::image({w::raw("VERF", {1, 0, 0, 0})})), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'XBV1' at byte 0, chunk 'VERF' at byte 8 declares 4 bytes; it holds exactly 2"},
        {"SLTP of 2 bytes", imageWith({w::raw("SLTP", {1, 0})}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'SLTP' at byte 34 declares 2 bytes; it holds "
         "exactly 4"},
        {"SLTP of 8 bytes", imageWith({w::raw("SLTP", Bytes(8, 0))}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'SLTP' at byte 34 declares 8 bytes; it holds "
         "exactly 4"},
        {"VMEQ of 8 bytes", imageWith({w::vmeq(1, 2, 3)}), vormak::kXbvOk,
         "No error"},
        {"VMEQ of 6 bytes", imageWith({w::raw("VMEQ", Bytes(6, 0))}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'VMEQ' at byte 34 declares 6 bytes; it holds "
         "exactly 8"},
        {"FWDL of 4 bytes", imageWith({w::raw("FWDL", Bytes(4, 0))}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'FWDL' at byte 34 declares 4 bytes; a load block "
         "holds a 4-byte address and at least one 2-byte word (an even length of 6 or more)"},
        {"FWDL of odd length", imageWith({w::raw("FWDL", Bytes(7, 0))}), vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'FWDL' at byte 34 declares 7 bytes; a load block "
         "holds a 4-byte address and at least one 2-byte word (an even length of 6 or more)"},
        {"bad FWDL last in FW list", imageWith({w::fwdl(17, 0, {1}), w::raw("FWDL", Bytes(5, 0))}),
         vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'LIST' at byte 18, chunk 'FWDL' at byte 48 declares 5 bytes; a load block "
         "holds a 4-byte address and at least one 2-byte word (an even length of 6 or more)"},
        // A length field far beyond the file must fail without the reader
        // trying to allocate it.
        {"FWDL claiming 2 GiB", w::serialize(withLength(w::image({withLength(w::fwdl(17, 0, {1}), 0x7FFFFFE0)}), 0x7FFFFFE8)),
         vormak::kXbvCorrupt,
         "fw.xbv corrupt: inside chunk 'XBV1' at byte 0, chunk 'FWDL' at byte 8 declares 2147483616 bytes, but the "
         "file ends 6 bytes after its header"},
        {"XBV1 claiming 4 GiB", w::serialize(withLength(w::image({}), 0xFFFFFFFF)), vormak::kXbvCorrupt,
         "fw.xbv corrupt: expected an XBV image (a chunk tagged XBV1): chunk 'XBV1' at byte 0 declares 4294967295 "
         "bytes; with its 8-byte header that is more than the 2147483648 bytes an image may hold"},
    };
}

TEST(XbvReader, StatusAndMessageOfEachImage) {
    for (const StatusCase& c : statusCases()) {
        SCOPED_TRACE(c.name);
        vormak::XbvFile file(c.bytes.data(), c.bytes.size(), "fw.xbv");
        EXPECT_EQ(file.status(), c.status);
        EXPECT_STREQ(file.message(), c.message);
        // After any failure the tree is empty; after success there is one.
        EXPECT_EQ(file.root() == nullptr, c.status != vormak::kXbvOk);
    }
}

TEST(XbvReader, MessageOfEachStatus) {
    const Bytes good = imageWith({});
    const Bytes corrupt = {};
    const Bytes tooNew = w::serialize(w::image({w::verf(300)}));
    EXPECT_STREQ(vormak::XbvFile(good.data(), good.size(), "a/fw.xbv").message(), "No error");
    EXPECT_STREQ(vormak::XbvFile(corrupt.data(), corrupt.size(), "a/fw.xbv").message(),
                 "a/fw.xbv corrupt: expected an XBV image (a chunk tagged XBV1): the file is empty");
    EXPECT_STREQ(vormak::XbvFile(tooNew.data(), tooNew.size(), "a/fw.xbv").message(),
                 "a/fw.xbv uses a version later than I know about: format version 300 (chunk 'VERF' at byte 8); "
                 "this reader knows versions up to 255");
    vormak::XbvFile missing("/nonexistent/dir/fw.xbv");
    EXPECT_EQ(missing.status(), vormak::kXbvCannotOpen);
    EXPECT_STREQ(missing.message(), "Couldn't open /nonexistent/dir/fw.xbv");
}

// Named files that are no image are refused before a byte is read, with the
// cause after the path: a device or FIFO would otherwise be read for ever.
TEST(XbvReader, RefusesFilesThatAreNotRegularOrTooLarge) {
    const bytes_testing::ScratchDir scratch;
    for (const bytes_testing::HostileFile& file : bytes_testing::hostileFiles(scratch, vormak::XbvFile::kMaxFileSize)) {
        SCOPED_TRACE(file.name);
        vormak::XbvFile image(file.path.c_str());
        EXPECT_EQ(image.status(), vormak::kXbvCannotOpen);
        EXPECT_EQ(image.root(), nullptr);
        EXPECT_EQ(std::string(image.message()).rfind("Couldn't open " + file.path + ": " + file.reason, 0), 0u)
            << image.message();
    }
    EXPECT_EQ(vormak::XbvFile::kMaxFileSize, 64u << 20);
    EXPECT_STREQ(vormak::XbvFile(scratch.sparse("large.xbv", vormak::XbvFile::kMaxFileSize + 1).c_str()).message(),
                 ("Couldn't open " + scratch.file_path("large.xbv") +
                  ": it holds 67108865 bytes, over the size limit of 64 MiB (67108864 bytes)")
                     .c_str());
}

// A path too long for the message keeps its end, the template's words and
// the cause; a cause that would leave the path less than kPathRoom
// characters is cut instead.
TEST(XbvReader, LongPathIsShortenedAtItsStart) {
    const std::string longPath = "/" + std::string(400, 'd') + "/firmware.xbv";
    const Bytes corrupt = {1, 2, 3};
    const std::string explained =
        " corrupt: expected an XBV image (a chunk tagged XBV1): the file ends 3 bytes into the 8-byte chunk header at "
        "byte 0";
    vormak::XbvFile file(corrupt.data(), corrupt.size(), longPath.c_str());
    const std::string message = file.message();
    EXPECT_EQ(message.size(), vormak::XbvFile::kMessageSize - 1);
    EXPECT_EQ(message.substr(0, 3), "...");
    EXPECT_EQ(message.substr(message.size() - explained.size() - 13), "/firmware.xbv" + explained);

    vormak::XbvFile missing(longPath.c_str());
    const std::string openMessage = missing.message();
    EXPECT_EQ(openMessage.size(), vormak::XbvFile::kMessageSize - 1);
    EXPECT_EQ(openMessage.substr(0, 17), "Couldn't open ...");
    EXPECT_EQ(openMessage.substr(openMessage.size() - 13), "/firmware.xbv");

    // With a cause, the path gives way and the cause is kept whole.
    const bytes_testing::ScratchDir scratch;
    const std::filesystem::path longFolder = scratch.path() / std::string(200, 'd') / std::string(200, 'e');
    std::filesystem::create_directories(longFolder);
    vormak::XbvFile folder(longFolder.c_str());
    const std::string folderMessage = folder.message();
    EXPECT_EQ(folderMessage.size(), vormak::XbvFile::kMessageSize - 1);
    EXPECT_EQ(folderMessage.substr(0, 17), "Couldn't open ...") << folderMessage;
    EXPECT_EQ(folderMessage.substr(folderMessage.size() - 32), "eeee: it is a folder, not a file") << folderMessage;

    // A path that just fits is not touched.
    const std::string fitting(vormak::XbvFile::kMessageSize - 1 - explained.size(), 'p');
    vormak::XbvFile exact(corrupt.data(), corrupt.size(), fitting.c_str());
    EXPECT_EQ(std::string(exact.message()), fitting + explained);

    // The longest explanation gives way to the path's last characters.
    const Bytes huge = w::serialize(withLength(w::image({}), 0xFFFFFFFF));
    vormak::XbvFile cut(huge.data(), huge.size(), longPath.c_str());
    const std::string cutMessage = cut.message();
    EXPECT_EQ(cutMessage.size(), vormak::XbvFile::kMessageSize - 1);
    const std::string pathEnd = longPath.substr(longPath.size() - (vormak::XbvFile::kPathRoom - 3));
    EXPECT_EQ(cutMessage.substr(0, 3 + pathEnd.size()), "..." + pathEnd);
    const std::string words = " corrupt: expected an XBV image (a chunk tagged XBV1): chunk 'XBV1'";
    EXPECT_EQ(cutMessage.substr(3 + pathEnd.size(), words.size()), words);
    EXPECT_EQ(cutMessage.substr(cutMessage.size() - 3), "...");
}

// Goes through the path constructor, and the text lookup after it shows that the contents, not
// just the status, came from the file.
TEST(XbvReader, ReadsFilesFromDisk) {
    const std::string path = bytes_testing::processScratchFolder() + "xbv_reader_test.xbv";
    const Bytes bytes = imageWith({w::infoList({w::text("IBIS", "disk build")})});
    std::string error;
    ASSERT_TRUE(w::writeFile(path, bytes, error)) << error;
    vormak::XbvFile file(path.c_str());
    EXPECT_EQ(file.status(), vormak::kXbvOk) << file.message();
    char buildId[32];
    EXPECT_TRUE(file.infoText("IBIS", buildId, sizeof buildId));
    EXPECT_STREQ(buildId, "disk build");

    // A directory opens but cannot be read as a file.
    vormak::XbvFile directory(bytes_testing::processScratchFolder().c_str());
    // Only success is ruled out; which failure status a directory gives is left open.
    EXPECT_NE(directory.status(), vormak::kXbvOk);
    EXPECT_EQ(directory.root(), nullptr);
}

// Nesting and chain length are bounded only by the file: neither reading nor
// freeing the tree may recurse once per chunk.
TEST(XbvReader, DeepNestingAndLongChainsDoNotExhaustTheStack) {
    // The writer itself recurses, so the nested lists are written here:
    // every list header, then the VERF chunk at the bottom.
    Bytes deep;
    const int depth = 100000;
    const std::uint32_t innermost = 10;  // the VERF chunk
    for (int level = 0; level < depth; ++level) {
        // Each list counts its 4 type bytes, the 10 bytes at the bottom and 12 for every list
        // header below it. The outermost length is 4 + 10 + 12 * 99999 = 1200002 and the innermost
        // is 14.
        const std::uint32_t length = 4 + innermost + 12 * static_cast<std::uint32_t>(depth - 1 - level);
        const Bytes header = {'L', 'I', 'S', 'T', static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                              static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
                              'D', 'E', 'E', 'P'};
        deep.insert(deep.end(), header.begin(), header.end());
    }
    deep = concat(deep, w::serialize(w::verf(1)));
    // All 100000 headers and the version chunk come to 1200010 bytes, which is the outermost
    // list's length plus its 8-byte header.
    const std::uint32_t total = static_cast<std::uint32_t>(deep.size());
    Bytes file = {'X', 'B', 'V', '1', static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(total >> 8),
                  static_cast<std::uint8_t>(total >> 16), static_cast<std::uint8_t>(total >> 24)};
    file = concat(file, deep);
    // The tree is freed when the test function returns, so a destructor that recursed per chunk
    // would crash there, after the status check had passed.
    vormak::XbvFile deepFile(file.data(), file.size(), "deep.xbv");
    EXPECT_EQ(deepFile.status(), vormak::kXbvOk);

    // 200000 empty chunks in one list.
    const std::uint32_t chunks = 200000;
    w::Chunk firmware = w::firmwareList({});
    // The list is serialized empty but declares 4 type bytes and 200000 headers of 8 bytes,
    // 1600004 in all. The chunks appended below fill that space.
    firmware.declaredLength = 4 + 8 * chunks;
    w::Chunk top = w::image({firmware});
    // XBV1 holds just this list, so its length is the list's plus an 8-byte header: 1600012. It
    // has to be set by hand as well, since the list's real contents are still missing.
    top.declaredLength = 8 + *firmware.declaredLength;
    Bytes longChain = w::serialize(top);
    // The serialized image ends right behind the list type, so bytes appended here fall inside the
    // list. An empty payload is valid for a general chunk.
    for (std::uint32_t i = 0; i < chunks; ++i) longChain.insert(longChain.end(), {'P', 'A', 'D', 'D', 0, 0, 0, 0});
    vormak::XbvFile chainFile(longChain.data(), longChain.size(), "chain.xbv");
    EXPECT_EQ(chainFile.status(), vormak::kXbvOk);
}

}  // namespace
