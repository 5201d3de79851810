// The xbvtool command line: build then dump, errors and exit statuses.
#include "cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"

namespace {

// Runs the tool inside the test process and keeps its status and both outputs for the checks.
struct ToolRun {
    explicit ToolRun(std::vector<std::string> args) {
        // The first argument is the program's name, as in a real command line. It is inserted
        // before the c_str pointers are taken, because an insertion can move the strings.
        args.insert(args.begin(), "xbvtool");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        // argv has no closing null pointer, so its length comes from argc alone.
        status = xbvtool::run(static_cast<int>(argv.size()), argv.data(), out, err);
    }
    int status;
    std::ostringstream out, err;
};

std::string writeText(const std::string& name, const std::string& text) {
    const std::string path = bytes_testing::processScratchFolder() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // its path is handed out. A file of the same name is overwritten.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(XbvtoolCli, BuildThenDumpShowsTheTree) {
    const std::string description = writeText("cli_image.txt",
                                              "version 1\n"
                                              "buildid \"cli 1.0\"\n"
                                              "slut 16 0x200\n"
                                              "entry 9 16 0x400\n"
                                              "fwdl 17 0x80 1 2 3\n"
                                              "vmeq 1 2 3\n");
    const std::string image = bytes_testing::processScratchFolder() + "/cli_image.xbv";
    ToolRun build({"build", description, "-o", image});
    ASSERT_EQ(build.status, 0) << build.err.str();

    ToolRun dump({"dump", image});
    ASSERT_EQ(dump.status, 0) << dump.err.str();
    // Lengths leave out a chunk's own 8 octets of tag and length. The FW list holds 4 + 34 + 12 +
    // 22 + 18 + 16 = 106 octets, and the image 10 + 114 = 124. The one slut line yields both the
    // SLTP chunk and the 5-word table block.
    EXPECT_EQ(dump.out.str(),
              "XBV1 length 124\n"
              "  VERF length 2: version 1\n"
              "  LIST length 106 list \"FW  \"\n"
              "    LIST length 26 list \"INFO\"\n"
              "      IBIS length 14: text \"cli 1.0\"\n"
              "    SLTP length 4: look-up table at space 16, byte 0x000200\n"
              "    FWDL length 14: space 16, byte 0x000200, 5 words\n"
              "    FWDL length 10: space 17, byte 0x000080, 3 words\n"
              "    VMEQ length 8: 0x00000001 0x0002 0x0003\n"
              "look-up table at space 16, byte 0x000200, 1 entries\n"
              "  key 9: space 16, byte 0x000400\n");
}

TEST(XbvtoolCli, BadFilesAndArgumentsFail) {
    const std::string corrupt = writeText("cli_corrupt.xbv", "XBV1\x10");
    ToolRun badImage({"dump", corrupt});
    EXPECT_EQ(badImage.status, 1);
    EXPECT_EQ(badImage.err.str(), corrupt + " corrupt: expected an XBV image (a chunk tagged XBV1): the file ends 5 "
                                            "bytes into the 8-byte chunk header at byte 0\n");

    ToolRun missing({"dump", "/nonexistent/fw.xbv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.str(), "Couldn't open /nonexistent/fw.xbv\n");

    const std::string badDescription = writeText("cli_bad.txt", "fwdl 17 3\n");
    ToolRun badBuild({"build", badDescription, "-o", bytes_testing::processScratchFolder() + "/never.xbv"});
    EXPECT_EQ(badBuild.status, 1);
    EXPECT_EQ(badBuild.err.str(), "xbvtool: " + badDescription + ":1: address 3 is odd; words lie at even byte addresses\n");

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"dump"}, {"build", badDescription}, {"build", "-o"}, {"build", "a", "b", "-o", "c"}}) {
        ToolRun usage(args);
        EXPECT_EQ(usage.status, 2);
        EXPECT_NE(usage.err.str().find("usage: xbvtool"), std::string::npos);
    }
}

TEST(XbvtoolCli, BuildRefusesFoldersAndDevicesNamedAsFiles) {
    const std::string folder = bytes_testing::processScratchFolder() + "/cli_folder";
    std::filesystem::create_directories(folder);
    const std::string description = writeText("cli_folder.txt", "fwdl 17 0 1\nbinary " + folder + "\n");
    const std::string output = bytes_testing::processScratchFolder() + "/cli_folder.xbv";
    // Clears what an earlier run may have left, so that the file's absence below is the doing of
    // this build.
    std::filesystem::remove(output);
    ToolRun binary({"build", description, "-o", output});
    EXPECT_EQ(binary.status, 1);
    EXPECT_EQ(binary.err.str(), "xbvtool: " + description + ":2: binary file " + folder + " is a folder, not a file\n");
    EXPECT_FALSE(std::filesystem::exists(output));

    // A device would feed bytes for ever: only regular files are read.
    const std::string device = writeText("cli_device.txt", "fwdl 17 0 1\nbinary /dev/zero\n");
    ToolRun endless({"build", device, "-o", output});
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.err.str(), "xbvtool: " + device + ":2: binary file /dev/zero is not a regular file\n");

    // The same folder now stands in the description's place, which has a message of its own
    // without a line number.
    ToolRun asDescription({"build", folder, "-o", output});
    EXPECT_EQ(asDescription.status, 1);
    EXPECT_EQ(asDescription.err.str(), "xbvtool: description " + folder + " is a folder, not a file\n");

    const std::string good = writeText("cli_good.txt", "fwdl 17 0 1\n");
    ToolRun intoFolder({"build", good, "-o", folder});
    EXPECT_EQ(intoFolder.status, 1);
    // rfind from position 0 tests only the beginning; the end of the message is the system's error
    // text, which differs between platforms.
    EXPECT_EQ(intoFolder.err.str().rfind("xbvtool: cannot create " + folder, 0), 0u) << intoFolder.err.str();
}

// 5000 nested lists: the dump's size and time grow with the chunks, not
// with the square of their depth.
TEST(XbvtoolCli, DumpOfDeepNestingWritesTheDepthAsANumber) {
    const int depth = 5000;
    // The four dots hold the place of the image's length, which is filled in once the size is
    // known.
    std::string bytes = "XBV1....";
    for (int level = 0; level < depth; ++level) {
        // Counts the list's type, the 10-octet VERF at the bottom and 12 octets for each list
        // further in. The innermost list gets 14, the outermost 14 + 12 * 4999 = 60002.
        const std::uint32_t length = 4 + 10 + 12 * static_cast<std::uint32_t>(depth - 1 - level);
        bytes += "LIST";
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(length >> shift));
        bytes += "DEEP";
    }
    // The explicit length of 10 keeps the zero octets, at the first of which a plain literal would
    // end.
    bytes += std::string("VERF\x02\0\0\0\x01\0", 10);
    const std::uint32_t total = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(total >> (8 * i));
    ToolRun dump({"dump", writeText("deep.xbv", bytes)});
    ASSERT_EQ(dump.status, 0) << dump.err.str();
    // Two blanks for each level without a limit would come to about 25 million characters for 5000
    // lists; the bound here is 600000.
    EXPECT_LT(dump.out.str().size(), std::size_t{depth} * 120);
    // The indentation stops at 64 blanks and the depth is given as a number. The image has depth 0
    // and the lists 1 to 5000, so the VERF is at 5001.
    EXPECT_NE(dump.out.str().find(std::string(64, ' ') + "[depth 5001] VERF length 2: version 1\n"), std::string::npos);
    // The newline and two blanks pin this to the outermost list, which is shown without a depth
    // number.
    EXPECT_NE(dump.out.str().find("\n  LIST length " + std::to_string(4 + 10 + 12 * (depth - 1)) + " list \"DEEP\"\n"),
              std::string::npos);
}

TEST(XbvtoolCli, HelpDocumentsEveryDirective) {
    ToolRun help({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"dump FILE", "build DESCRIPTION -o FILE", "version NUMBER", "buildid TEXT", "text TAG TEXT",
                             "fwdl SPACE ADDRESS", "words WORD", "binary PATH", "slut SPACE ADDRESS",
                             "entry KEY SPACE ADDRESS", "sltp SPACE ADDRESS", "vmeq NUMBER", "flash IMAGE [SETTINGS]",
                             "3 flash only: programmed but not verified"}) {
        EXPECT_NE(help.out.str().find(word), std::string::npos) << word;
    }
}

}  // namespace
