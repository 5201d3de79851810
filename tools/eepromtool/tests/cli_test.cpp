// The eepromtool command line against the Wi-Fi chip behind the SIM
// transport, reached only through transport settings.
#include "cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "console_testing/stop_at.h"
#include "eeprom_file.h"
#include "quellink.h"
#include "quellink_testing.h"
#include "timing/test_clock.h"

namespace {

struct ToolRun {
    explicit ToolRun(std::vector<std::string> args, bool terminal = false, int stopAt = 0) {
        args.insert(args.begin(), "eepromtool");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        const console_testing::StopAt stop(stopAt);
        status = eepromtool::run(static_cast<int>(argv.size()), argv.data(), out, err, terminal, stop);
    }
    int status;
    std::ostringstream out, err;
};

// Little-endian bytes of words.
std::string fileOf(const std::vector<uint16_t>& words) {
    std::string bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<char>(w & 0xFF));
        bytes.push_back(static_cast<char>(w >> 8));
    }
    return bytes;
}

// Steps by 3 so that neighbouring words differ and a shifted or repeated word shows up in a
// comparison. Values wrap at 65536.
std::vector<uint16_t> counting(std::size_t count, uint16_t from) {
    std::vector<uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(from + 3 * i);
    return words;
}

// Every test starts, and leaves, the chip as the Wi-Fi chip with an erased
// EEPROM of the default 8192 words kept in no file: a new size replaces the
// EEPROM by an erased one.
void resetChip() {
    quellink::testing::resetForTest();
    for (const char* settings : {"SPITRANS=SIM SIMCORETYPE=3 SIMEEPROM=", "SPITRANS=SIM SIMEEPROMSIZE=1",
                                 "SPITRANS=SIM SIMEEPROMSIZE=8192"}) {
        ASSERT_NE(quell_open(settings, 1, -1), 0) << settings;
        quell_close();
    }
    quellink::testing::resetForTest();
}

class EepromToolTest : public ::testing::Test {
protected:
    void SetUp() override { resetChip(); }
    void TearDown() override { resetChip(); }
    benchkit::TestClock clock;
    benchkit::ScopedClock scopedClock{clock};
    bytes_testing::ScratchDir scratch;
};

TEST_F(EepromToolTest, SizePrintsWords) {
    ToolRun run({"size"});
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(run.out.str(), "8192\n");
    // The size is changed through the transport settings alone, which shows that `size` asks the
    // chip and does not print a fixed number.
    ToolRun small({"--transport", "SPITRANS=SIM SIMCORETYPE=3 SIMEEPROMSIZE=100", "size"});
    EXPECT_EQ(small.out.str(), "100\n");
}

TEST_F(EepromToolTest, WriteDumpVerifyRoundTrip) {
    const std::vector<uint16_t> words = counting(3000, 0x1200);
    const std::string image = scratch.write("image.bin", fileOf(words));
    ToolRun write({"write", image});
    ASSERT_EQ(write.status, 0) << write.err.str();
    EXPECT_EQ(write.out.str(),
              "write  0/3000 words\nwrite  1024/3000 words\nwrite  2048/3000 words\nwrite  3000/3000 words\n"
              "verify 0/3000 words\nverify 1024/3000 words\nverify 2048/3000 words\nverify 3000/3000 words\n"
              "wrote and read back 3000 words from '" +
                  image + "'\n");

    const std::string dumped = scratch.file_path("dump.bin");
    ToolRun dump({"dump", dumped});
    ASSERT_EQ(dump.status, 0) << dump.err.str();
    std::vector<uint16_t> whole(8192, 0xFFFF);
    std::copy(words.begin(), words.end(), whole.begin());
    EXPECT_EQ(scratch.read("dump.bin"), fileOf(whole));

    ToolRun verifyShort({"verify", image});
    EXPECT_EQ(verifyShort.status, 0) << verifyShort.err.str();
    ToolRun verifyWhole({"verify", dumped});
    EXPECT_EQ(verifyWhole.status, 0) << verifyWhole.err.str();
    EXPECT_TRUE(
        verifyWhole.out.str().ends_with("verify 8192/8192 words\nthe EEPROM holds '" + dumped + "' (8192 words)\n"))
        << verifyWhole.out.str();
}

TEST_F(EepromToolTest, WrittenWordsReachTheChipsEeprom) {
    const std::vector<uint16_t> words = counting(1500, 0x4400);
    const std::string kept = scratch.file_path("kept.bin");
    const std::string settings = "SPITRANS=SIM SIMCORETYPE=3 SIMEEPROM=" + kept;
    ToolRun write({"--transport", settings, "write", scratch.write("w.bin", fileOf(words))});
    ASSERT_EQ(write.status, 0) << write.err.str();
    resetChip();  // the chip lets go of its file
    std::vector<uint16_t> eeprom;
    std::string error;
    ASSERT_TRUE(eepromtool::readEepromFile(kept, eeprom, error)) << error;
    ASSERT_EQ(eeprom.size(), 8192u);
    EXPECT_TRUE(std::equal(words.begin(), words.end(), eeprom.begin()));
    EXPECT_EQ(std::count(eeprom.begin() + 1500, eeprom.end(), 0xFFFF), 8192 - 1500) << "the rest stays erased";
}

TEST_F(EepromToolTest, VerifyNamesTheFirstDifferingWord) {
    std::vector<uint16_t> words = counting(2000, 7);
    ASSERT_EQ(ToolRun({"write", scratch.write("a.bin", fileOf(words))}).status, 0);
    // Each XOR flips one bit, so both words are sure to differ. Word 1500 is 0x05DC and word 1600
    // is 0x0640; the message has to name the lower one.
    words[1500] ^= 0x0100;
    words[1600] ^= 0x0001;
    ToolRun verify({"verify", scratch.write("b.bin", fileOf(words))});
    EXPECT_EQ(verify.status, 1);
    EXPECT_NE(verify.err.str().find("at word 0x05DC"), std::string::npos) << verify.err.str();
}

// Piped or logged, progress is a line per tenth (here per transfer of 1024
// of 8192 words), each flushed; at a terminal a bar.  A transfer of one
// step shows none.
TEST_F(EepromToolTest, ProgressIsABarAtATerminalAndALinePerTenthElsewhere) {
    const std::string dumped = scratch.file_path("dump.bin");
    ToolRun piped({"dump", dumped}, false);
    std::string lines;
    for (int words = 0; words <= 8192; words += 1024)
        lines += "dump   " + std::to_string(words) + "/8192 words\n";
    EXPECT_EQ(piped.out.str(), lines + "read 8192 words into '" + dumped + "'\n");
    ToolRun shown({"dump", dumped}, true);
    EXPECT_NE(shown.out.str().find("] 8192/8192 words\n"), std::string::npos) << shown.out.str();
    EXPECT_EQ(shown.out.str().find("dump   1024/8192 words\n"), std::string::npos) << shown.out.str();
    ToolRun small({"verify", scratch.write("small.bin", fileOf(counting(1024, 0xFFFF)))}, false);
    EXPECT_EQ(small.out.str().find("/1024"), std::string::npos) << small.out.str();
}

// A command stopped between two transfers: what it says and what the EEPROM
// holds then.  The EEPROM starts holding `before`; FILE holds 3000 new words.
struct StopCase {
    std::string name;
    std::vector<std::string> args;  // "FILE" and "DUMP" stand for the scratch files
    int stopAt;                     // the stop request that says yes, counting from 1
    std::string said;
    std::size_t newWords;  // words of FILE the EEPROM holds afterwards
};

class EepromToolStop : public EepromToolTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(EepromToolStop, SaysWhatTheEepromHoldsAndWhatToRunNext) {
    const std::vector<uint16_t> before = counting(8192, 0x0100);
    const std::vector<uint16_t> words = counting(3000, 0x7000);
    ASSERT_EQ(ToolRun({"write", scratch.write("before.bin", fileOf(before))}).status, 0);
    const std::string file = scratch.write("file.bin", fileOf(words));
    const std::string dump = scratch.file_path("dump.bin");
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        arg = arg == "FILE" ? file : arg == "DUMP" ? dump : arg;
    std::string said = GetParam().said;
    for (const auto& [name, path] : {std::pair{std::string("FILE"), file}, std::pair{std::string("DUMP"), dump}})
        for (size_t at; (at = said.find(name)) != std::string::npos;)
            said.replace(at, name.size(), path);

    ToolRun stopped(args, false, GetParam().stopAt);
    EXPECT_EQ(stopped.status, 130);
    EXPECT_EQ(stopped.err.str(), "eepromtool: stopped by SIGINT: " + said + "\n");
    EXPECT_FALSE(std::filesystem::exists(dump)) << "a dump stopped writes no file";

    std::vector<uint16_t> expected = before;
    std::copy_n(words.begin(), GetParam().newWords, expected.begin());
    ToolRun check({"dump", dump});
    ASSERT_EQ(check.status, 0) << check.err.str();
    EXPECT_EQ(scratch.read("dump.bin"), fileOf(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EepromToolStop,
    ::testing::Values(
        StopCase{"WriteBeforeTheFirstTransfer",
                 {"write", "FILE"},
                 1,
                 "the EEPROM is unchanged (nothing written); run eepromtool write FILE again",
                 0},
        StopCase{"WriteAfterTwoTransfers",
                 {"write", "FILE"},
                 3,
                 "EEPROM partly written (words 0x0000 to 0x07FF of the 3000 from 'FILE'; the rest as it was); run "
                 "eepromtool write FILE again",
                 2048},
        StopCase{"WriteBeforeTheReadBack",
                 {"write", "FILE"},
                 4,
                 "EEPROM written (3000 words from 'FILE') but not read back (compared 0 of 3000 words); run eepromtool "
                 "verify FILE",
                 3000},
        StopCase{
            "Verify",
            {"verify", "FILE"},
            2,
            "not verified (compared 1024 of 3000 words), the EEPROM is unchanged; run eepromtool verify FILE again",
            0},
        StopCase{
            "Dump",
            {"dump", "DUMP"},
            2,
            "'DUMP' not written (read 1024 of 8192 words); the EEPROM is unchanged; run eepromtool dump DUMP again",
            0},
        StopCase{"Size", {"size"}, 1, "the EEPROM is unchanged; run eepromtool size again", 0}),
    [](const ::testing::TestParamInfo<StopCase>& row) { return row.param.name; });

// A command line that must fail, and a piece of its message.
struct FailCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters and digits.
    std::string name;
    std::vector<std::string> args; // "@NAME" is replaced by a scratch file of that name
    // In the rows below, 2 stands for a command line that is wrong in itself and 1 for a failure
    // met while carrying it out.
    int status;
    std::string message;
};

class EepromToolFailure : public EepromToolTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(EepromToolFailure, SaysWhy) {
    scratch.write("odd.bin", "abc");
    scratch.write("empty.bin", "");
    // 8193 words are one more than the virtual EEPROM holds but well under kMaxFileWords, so the
    // file is read without complaint and it is the comparison with the chip's size that fails.
    scratch.write("long.bin", std::string(2 * 8193, '\x11'));
    scratch.write("ok.bin", fileOf(counting(16, 1)));
    // The parameter is const, so the paths are filled into a copy. The rows cannot hold them, as
    // they are built before the fixture has a scratch directory. "@missing.bin" gets a path too,
    // but no file is written there.
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        if (!arg.empty() && arg[0] == '@') arg = scratch.file_path(arg.substr(1));
    ToolRun run(args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_NE(run.err.str().find(GetParam().message), std::string::npos) << run.err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EepromToolFailure,
    ::testing::Values(
        FailCase{"NoCommand", {}, 2, "no command"},
        FailCase{"UnknownCommand", {"erase"}, 2, "unknown command 'erase'"},
        FailCase{"DumpWithoutFile", {"dump"}, 2, "dump takes one FILE"},
        FailCase{"SizeWithArgument", {"size", "x"}, 2, "size takes no argument"},
        FailCase{"TransportWithoutSettings", {"--transport"}, 2, "--transport needs SETTINGS"},
        FailCase{"BadTransportSettings", {"--transport", "SPITRANS=SIM SIMEEPROMSIZE=0", "size"}, 1, "SIMEEPROMSIZE=0"},
        FailCase{"MissingFile", {"write", "@missing.bin"}, 1, "missing.bin"},
        FailCase{"OddLengthFile", {"write", "@odd.bin"}, 1, "holds 3 bytes: an EEPROM file holds 16-bit words, an even "
                                                            "number of bytes (octet 2 is half a word)"},
        FailCase{"EmptyFile", {"verify", "@empty.bin"}, 1, "is empty"},
        FailCase{"FileLongerThanTheEeprom", {"write", "@long.bin"}, 1, "holds 8193 words; the EEPROM holds only 8192"},
        FailCase{"ChipNotRecognised", {"--transport", "SPITRANS=SIM SIMCORETYPE=4", "size"}, 1, "Chip not recognised"},
        FailCase{"SizeZero", {"--transport", "SPITRANS=SIM SIMCORETYPE=3 SIMWIFIFAULT=sizezero", "size"}, 1,
                 "EEPROM not responding (quadrom error 10)"},
        FailCase{"BootProgramStuck", {"--transport", "SPITRANS=SIM SIMCORETYPE=3 SIMWIFIFAULT=neverclears", "verify", "@ok.bin"},
                 1, "Timeout waiting on Veltra"}),
    [](const ::testing::TestParamInfo<FailCase>& row) { return row.param.name; });

}  // namespace
