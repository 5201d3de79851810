/*
 * Runs the whole-file reader and the atomic writer on real files in a scratch folder that is made
 * anew for each test. Files are written, read back and compared, then the reader is given missing,
 * oversized and non-regular files. It has two forms: one with a plain limit, which cuts a long
 * file, and one with a named format, which refuses it.
 */
#include "bytes/file_bytes.h"

#include <gtest/gtest.h>

#include "bytes_testing/scratch_dir.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class FileBytes : public ::testing::Test {
protected:
    // Must stay declared before folder, which binds to a path inside it: members are initialised
    // in the order of declaration.
    bytes_testing::ScratchDir scratch;
    const fs::path& folder = scratch.path();
};

TEST_F(FileBytes, WriteThenReadGivesTheWholeFileBack) {
    std::vector<std::uint8_t> data(200000);
    // The cast keeps i * 7 modulo 256, and as 7 is odd the pattern repeats only after 256 octets,
    // so a piece lost or moved by another distance shows up in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::string path = folder / "store.bin";
    std::string error;
    ASSERT_TRUE(benchkit::writeFileAtomically(path, data, error)) << error;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(benchkit::readFileBytes(path, back, error)) << error;
    EXPECT_EQ(back, data);
    // Rewriting replaces the content whole and leaves no temporary behind.
    ASSERT_TRUE(benchkit::writeFileAtomically(path, std::vector<std::uint8_t>{1, 2}, error)) << error;
    ASSERT_TRUE(benchkit::readFileBytes(path, back, error)) << error;
    EXPECT_EQ(back, (std::vector<std::uint8_t>{1, 2}));
    // Counts the entries of the folder: 1 means that store.bin is alone there.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(FileBytes, LimitCutsAndSaysSo) {
    const std::string path = folder / "long.bin";
    std::string error;
    ASSERT_TRUE(benchkit::writeFileAtomically(path, std::vector<std::uint8_t>(10, 9), error)) << error;
    std::vector<std::uint8_t> back;
    bool truncated = false;
    ASSERT_TRUE(benchkit::readFileBytes(path, back, error, 4, &truncated));
    EXPECT_EQ(back.size(), 4u);
    EXPECT_TRUE(truncated);
    // A limit equal to the file's size cuts nothing, so the flag has to go back from true to
    // false.
    ASSERT_TRUE(benchkit::readFileBytes(path, back, error, 10, &truncated));
    EXPECT_FALSE(truncated);
}

TEST_F(FileBytes, FailuresNameThePathAndTheCause) {
    // The 7 is a marker: it must still be there after the failed reads below.
    std::vector<std::uint8_t> back{7};
    std::string error;
    const std::string missing = folder / "missing.bin";
    EXPECT_FALSE(benchkit::readFileBytes(missing, back, error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
    EXPECT_FALSE(benchkit::readFileBytes(folder, back, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_EQ(back, std::vector<std::uint8_t>{7}) << "a failed read leaves the buffer alone";
    // The folder "no" was never made, so the write has nowhere to put its file.
    EXPECT_FALSE(benchkit::writeFileAtomically(folder / "no" / "such.bin", back, error));
    EXPECT_NE(error.find("such.bin"), std::string::npos) << error;
}

// Every named file that is not a regular one, or is larger than its format
// allows, is refused at once: nothing is read from a device or a pipe, and
// the text names the path, the kind of file and the cause.
TEST_F(FileBytes, RefusesWhatIsNotARegularFileOfItsFormat) {
    constexpr std::size_t kCap = 4096;
    const benchkit::FileFormat format{"test record", kCap};
    // With a cap of 4096 the oversized file holds 4097 octets, the smallest size that has to be
    // refused.
    for (const bytes_testing::HostileFile& file : bytes_testing::hostileFiles(scratch, kCap)) {
        SCOPED_TRACE(file.name);
        std::vector<std::uint8_t> back{7};
        std::string error;
        benchkit::FileReadProblem problem;
        EXPECT_FALSE(benchkit::readFileBytes(file.path, back, error, format, &problem));
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. The rest is left open because the reason for the oversized file stops before the
        // limit is spelled out.
        EXPECT_EQ(error.rfind("cannot read test record '" + file.path + "': " + file.reason, 0), 0u) << error;
        EXPECT_EQ(problem.reason.rfind(file.reason, 0), 0u) << problem.reason;
        EXPECT_EQ(problem.kind, std::string(file.name) == "over_the_cap" ? benchkit::FileReadProblem::Kind::TooLarge
                                                                          : benchkit::FileReadProblem::Kind::NotARegularFile);
        EXPECT_EQ(back, std::vector<std::uint8_t>{7});
        // The form without a format refuses the same files, except one that
        // is merely long: that one it cuts at its limit.
        const bool longFile = std::string(file.name) == "over_the_cap";
        bool truncated = false;
        // Only the oversized file gives true here, and it then counts as truncated. The earlier
        // check of the marker has to come first, since this call may fill the buffer.
        EXPECT_EQ(benchkit::readFileBytes(file.path, back, error, kCap, &truncated), longFile) << error;
        EXPECT_EQ(truncated, longFile);
    }
    const std::string capped = folder / "capped.bin";
    std::string error;
    ASSERT_TRUE(benchkit::writeFileAtomically(capped, std::vector<std::uint8_t>(kCap, 1), error)) << error;
    std::vector<std::uint8_t> back;
    EXPECT_TRUE(benchkit::readFileBytes(capped, back, error, format)) << "a file of exactly the cap is taken";
    EXPECT_EQ(back.size(), kCap);
    benchkit::FileReadProblem problem;
    EXPECT_FALSE(benchkit::readFileBytes(folder / "missing.bin", back, error, format, &problem));
    EXPECT_EQ(problem.kind, benchkit::FileReadProblem::Kind::CannotOpen);
    // The ending is the system's own text for a file that does not exist, so the whole message can
    // be compared.
    EXPECT_EQ(error, "cannot open test record '" + (folder / "missing.bin").string() + "': No such file or directory");
}

TEST(ByteCount, NamesTheLargestWholeUnit) {
    EXPECT_EQ(benchkit::describeByteCount(64u << 20), "64 MiB (67108864 bytes)");
    EXPECT_EQ(benchkit::describeByteCount(3u << 10), "3 KiB (3072 bytes)");
    // One octet over 1 KiB is not a whole number of KiB, so the plain count is given without a
    // unit in front.
    EXPECT_EQ(benchkit::describeByteCount(1025), "1025 bytes");
    EXPECT_EQ(benchkit::describeByteCount(0), "0 bytes");
}

}  // namespace
