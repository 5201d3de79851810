/*
 * Tests the build id query in its two forms: with a path it reads the id from that image, without
 * one it returns what the library has stored. The image cases check status, text and last error,
 * and that the stored id does not change. The stored form is tested for its initial text, which
 * holds as long as no test in this program downloads.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "image_files.h"
#include "vormak/download.h"
#include "vormak/library.h"
#include "vormak/xbv.h"

namespace download_test {
namespace {

TEST(BuildIdExport, ReadsTheImageOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::string path;
        int status;
        std::string out;        // when status is 0
        std::string lastError;  // when it is not
    };
    // 300 characters are more than the 256-character buffer takes, so 255 and the terminating zero
    // remain.
    ImageParts longId;
    longId.buildId = std::string(300, 'x');
    ImageParts noId;
    noId.withBuildId = false;
    const std::string corruptPath = ::testing::TempDir() + "download_corrupt_" + std::to_string(::getpid()) + ".xbv";
    std::ofstream(corruptPath, std::ios::binary) << "XBV1\x10\0\0\0abc";
    const std::string missingPath = ::testing::TempDir() + "download_missing.xbv";

    // For files that cannot be read, the expected text is taken from XbvFile itself, since the
    // export passes that message on unchanged.
    const Case cases[] = {
        {"with a build id", writeImage("id"), 0, "uwb-sim test build 7", ""},
        {"build id cut to 255", writeImage("long_id", longId), 0, std::string(255, 'x'), ""},
        {"no build id", writeImage("no_id", noId), 7, "", "Build ID string chunk not found in the XBV file."},
        {"missing file", missingPath, 7, "", vormak::XbvFile(missingPath.c_str()).message()},
        {"corrupt file", corruptPath, 7, "", vormak::XbvFile(corruptPath.c_str()).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char before[256];
        std::memcpy(before, vormak::library().buildId, sizeof before);
        // A marker text, which shows that a successful query leaves the last error as it was.
        vormak::setLastError("untouched");
        char out[256];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(vormak_get_firmware_build_id(c.path.c_str(), out), c.status);
        if (c.status == 0) {
            EXPECT_EQ(std::string(out), c.out);
            EXPECT_STREQ(vormak_get_last_error(), "untouched");
        } else {
            EXPECT_EQ(std::string(vormak_get_last_error()), c.lastError);
        }
        EXPECT_STREQ(vormak::library().buildId, before) << "an image query leaves the library's build id alone";
    }
    // The output pointer is tested before the path, so the call fails although a null path alone
    // is valid.
    EXPECT_EQ(vormak_get_firmware_build_id(nullptr, nullptr), 1);
}

TEST(BuildIdExport, BeforeAnyDownloadSaysSo) {
    // Nothing in this program downloads.
    char out[256];
    EXPECT_EQ(vormak_get_firmware_build_id(nullptr, out), 0);
    EXPECT_STREQ(out, "(no firmware has been loaded)");
    EXPECT_EQ(vormak_get_firmware_build_id("", out), 0);
    EXPECT_STREQ(out, "(no firmware has been loaded)");
}

}  // namespace
}  // namespace download_test
