// A long tool command sent SIGINT or SIGTERM once its progress shows it at
// work: it stops between two commands, says what it left and what to run
// next, exits 130 or 143, and its store file holds just that.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "console/stop_request.h"
#include "console_testing/child_process.h"
#include "tool_runs.h"

namespace {

using console_testing::ChildProcess;

struct Case {
    std::string name;
    int signal;
    int status;
};

class StopSignal : public ::testing::TestWithParam<Case> {
protected:
    // Sends the case's signal once `shown` is on the child's output and
    // waits for its end.  The first number the group of `pattern` catches in
    // what it said on stderr (NAME stands for the signal's name); -1 when it
    // did not say that.
    long stopOnceShown(ChildProcess& child, const std::string& shown, std::string pattern) {
        if (!child.waitForOutput(shown)) {
            ADD_FAILURE() << "never showed '" << shown << "': " << child.out() << child.err();
            return -1;
        }
        child.signal(GetParam().signal);
        EXPECT_EQ(child.finish(), GetParam().status) << child.err();
        pattern.replace(pattern.find("NAME"), 4, console::signalName(GetParam().signal));
        std::smatch match;
        return std::regex_search(child.err(), match, std::regex(pattern)) ? std::stol(match[1].str(), nullptr, 0) : -1;
    }

    bytes_testing::ScratchDir scratch;
};

// Near two MiB of image: the programming takes long enough that the signal
// sent at its first progress line arrives before its end (it may come before
// the first piece: then 0 pieces are programmed and the flash is erased).
TEST_P(StopSignal, XbvtoolFlashLeavesTheFlashAsItSays) {
    const std::string image = scratch.file_path("big.xbv");
    tool_runs::buildImage(scratch, image, 1800000);
    const std::string store = scratch.write("flash.img", std::string(size_t{2} << 20, '\0'));
    ChildProcess flash({XBVTOOL, "flash", image, "SPITRANS=SIM SIMFLASH=" + store}, scratch.path().string());
    const long pieces = stopOnceShown(
        flash, "\nprogram 0/",
        "xbvtool: stopped by NAME: flash partly programmed \\((\\d+) of \\d+ pieces\\); run xbvtool flash again\n");
    ASSERT_GE(pieces, 0) << flash.err();
    EXPECT_EQ(flash.out().find("verif"), std::string::npos) << flash.out();
    const std::string lastLine = flash.out().substr(flash.out().rfind("program "));
    EXPECT_LE(std::stol(lastLine.substr(8)), pieces) << "the log shows how far it came";

    const std::string file = scratch.read("flashImage.bin");
    const std::string contents = scratch.read("flash.img");
    ASSERT_EQ(contents.size(), size_t{2} << 20) << "saved whole";
    const size_t programmed = static_cast<size_t>(pieces) * 64;
    const size_t erased = (file.size() / 0x10000 + 1) * 0x10000;
    EXPECT_EQ(contents.compare(0, programmed, file, 0, programmed), 0) << "the pieces it says it programmed";
    EXPECT_EQ(contents.substr(programmed, erased - programmed), std::string(erased - programmed, '\xFF'))
        << "erased past them";
    EXPECT_EQ(contents.substr(erased), std::string(contents.size() - erased, '\0'))
        << "untouched past the sectors it needs";
}

// The largest EEPROM takes 64 writes of 1024 words, each a boot-program
// command of at least one 10 ms poll: the signal sent once a tenth is
// written arrives long before the end.
TEST_P(StopSignal, EepromtoolWriteLeavesTheEepromAsItSays) {
    const std::string store = scratch.write("eeprom.bin", tool_runs::wordsFile(0xFFFF, 0x0101));
    const std::string words = scratch.write("words.bin", tool_runs::wordsFile(0xFFFF, 0x2222));
    ChildProcess write({EEPROMTOOL, "--transport", "SPITRANS=SIM SIMCORETYPE=3 SIMEEPROMSIZE=65535 SIMEEPROM=" + store,
                        "write", words});
    // At the second progress line some words are written, most are not.
    const long last = stopOnceShown(write, "/65535 words\nwrite  ",
                                    "eepromtool: stopped by NAME: EEPROM partly written \\(words 0x0000 to "
                                    "(0x[0-9A-F]{4}) of the 65535 from '" +
                                        words + "'; the rest as it was\\); run eepromtool write " + words + " again\n");
    ASSERT_GE(last, 0) << write.err();
    const std::string contents = scratch.read("eeprom.bin");
    ASSERT_EQ(contents.size(), 2u * 0xFFFF) << "saved whole";
    const size_t written = static_cast<size_t>(last) + 1;
    EXPECT_EQ(contents.substr(0, 2 * written), tool_runs::wordsFile(written, 0x2222));
    EXPECT_EQ(contents.substr(2 * written), tool_runs::wordsFile(0xFFFF - written, 0x0101));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(Case{"Interrupt", SIGINT, 130}, Case{"Terminate", SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<Case>& row) { return row.param.name; });

}  // namespace
