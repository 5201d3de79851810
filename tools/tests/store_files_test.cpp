// Two processes name one store file: the first (store_holder) holds it while
// the second, a tool, runs.  Whatever each reports, the file holds nothing
// that was reported as written and then lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "console_testing/child_process.h"
#include "tool_runs.h"

namespace {

using console_testing::ChildProcess;

constexpr uint16_t kOld = 0x0101;      // the EEPROM file before both
constexpr uint16_t kHolders = 0x1111;  // what the holder writes
constexpr uint16_t kTools = 0x2222;    // what the tool writes

struct Case {
    std::string name;
    bool flash;                       // the store is the serial flash (SIMFLASH), else the EEPROM
    std::vector<std::string> holder;  // the holder's steps
    std::vector<std::string> tool;    // the tool's arguments after its program; STORE: the settings
    int toolStatus;
    std::string toolSays;    // part of its output; HOLDER stands for the holder's process id
    std::string holderSays;  // part of the holder's output after the tool ended
    uint16_t fileWord;       // EEPROM word 0 at the end; 0 for a flash file that was never made
};

class StoreFiles : public ::testing::TestWithParam<Case> {
protected:
    std::string substituted(std::string text, const std::string& holderPid) const {
        for (const auto& [name, value] :
             {std::pair{std::string("STORE"), settings()}, std::pair{std::string("HOLDER"), holderPid},
              std::pair{std::string("DIR"), scratch.path().string()}})
            for (size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        return text;
    }
    std::string settings() const {
        return GetParam().flash ? "SPITRANS=SIM SIMFLASH=" + store : "SPITRANS=SIM SIMCORETYPE=3 SIMEEPROM=" + store;
    }

    bytes_testing::ScratchDir scratch;
    const std::string store = scratch.file_path("store.bin");
};

TEST_P(StoreFiles, NothingReportedAsWrittenIsLost) {
    const Case& c = GetParam();
    if (!c.flash) scratch.write("store.bin", tool_runs::wordsFile(8192, kOld));
    scratch.write("tools.bin", tool_runs::wordsFile(16, kTools));
    if (c.flash) tool_runs::buildImage(scratch, scratch.file_path("uwb.xbv"), 0);

    std::vector<std::string> holderArgs{STORE_HOLDER, settings()};
    holderArgs.insert(holderArgs.end(), c.holder.begin(), c.holder.end());
    ChildProcess holder(holderArgs);
    ASSERT_TRUE(holder.waitForOutput("waiting\n")) << holder.out() << holder.err();
    const std::string holderPid = std::to_string(holder.pid());
    const size_t holderSoFar = holder.out().size();

    std::vector<std::string> toolArgs{c.flash ? XBVTOOL : EEPROMTOOL};
    for (const std::string& arg : c.tool)
        toolArgs.push_back(substituted(arg, holderPid));
    ChildProcess tool(toolArgs, scratch.path().string());
    EXPECT_EQ(tool.finish(), c.toolStatus) << tool.out() << tool.err();
    EXPECT_NE((tool.out() + tool.err()).find(substituted(c.toolSays, holderPid)), std::string::npos)
        << tool.out() << tool.err();

    holder.send("\n");
    EXPECT_EQ(holder.finish(), 0) << holder.out() << holder.err();
    EXPECT_NE(holder.out().find(c.holderSays, holderSoFar), std::string::npos) << holder.out();

    if (c.fileWord == 0) {
        EXPECT_FALSE(std::filesystem::exists(store)) << "nobody changed the flash, so nobody wrote a file";
    } else {
        const std::string bytes = scratch.read("store.bin");
        ASSERT_EQ(bytes.size(), 2u * 8192);
        EXPECT_EQ(tool_runs::wordAt(bytes, 0), c.fileWord);
        EXPECT_EQ(tool_runs::wordAt(bytes, 16), kOld) << "past what either wrote";
    }
}

const std::string kRefused = "is held by process HOLDER (store_holder): a store file serves one process at a time";

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFiles,
    ::testing::Values(
        Case{"IdleHolderAndWriter",
             false,
             {"wait"},
             {"--transport", "STORE", "write", "DIR/tools.bin"},
             1,
             kRefused,
             "",
             kOld},
        Case{"TwoWriters",
             false,
             {"write:1111:16", "wait"},
             {"--transport", "STORE", "write", "DIR/tools.bin"},
             1,
             kRefused,
             "",
             kHolders},
        Case{"WriterAndReader",
             false,
             {"write:1111:16", "wait"},
             {"--transport", "STORE", "dump", "DIR/dump.bin"},
             1,
             kRefused,
             "",
             kHolders},
        Case{"ReaderAndWriter",
             false,
             {"read", "wait"},
             {"--transport", "STORE", "write", "DIR/tools.bin"},
             1,
             kRefused,
             "",
             kOld},
        // A holder that closed its transport has let go: the tool writes, and
        // the holder that opens again reads what the tool wrote.
        Case{"HolderThatClosedAndWriter",
             false,
             {"write:1111:16", "close", "wait", "open", "read"},
             {"--transport", "STORE", "write", "DIR/tools.bin"},
             0,
             "wrote and read back 16 words",
             "read 0x2222",
             kTools},
        Case{"IdleFlashHolderAndFlasher",
             true,
             {"wait"},
             {"flash", "DIR/uwb.xbv", "STORE"},
             1,
             "xbvtool: connect: Unable to connect, transport did not open: Unable to open transport SIM: SIMFLASH=DIR/"
             "store.bin: 'DIR/store.bin' is held by process HOLDER (store_holder)",
             "",
             0}),
    [](const ::testing::TestParamInfo<Case>& row) { return row.param.name; });

}  // namespace
