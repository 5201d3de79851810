/*
 * Writes and reads real files in a scratch folder to check the promises callers rely on: content
 * comes back whole, a limit cuts and reports it, and a failure names the path without touching the
 * caller's buffer. Each test gets its own fixture object and so its own empty folder.
 */
#include "bytes/file_bytes.h"

#include <gtest/gtest.h>

#include "bytes_testing/scratch_dir.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class FileBytes : public ::testing::Test {
protected:
    bytes_testing::ScratchDir scratch;
    // Refers into `scratch`, so it must be declared after it.
    const fs::path& folder = scratch.path();
};

TEST_F(FileBytes, WriteThenReadGivesTheWholeFileBack) {
    std::vector<std::uint8_t> data(200000);
    // The pattern runs through all 256 byte values, zero included, so bytes that were lost,
    // shifted or treated as text would show.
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
    // The one entry is store.bin; a leftover temporary file would make it 2.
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
    // The limit equals the file's length, so the buffer is full but nothing follows. `truncated`
    // is still true from the call before, so this also checks that it is reset.
    ASSERT_TRUE(benchkit::readFileBytes(path, back, error, 10, &truncated));
    EXPECT_FALSE(truncated);
}

TEST_F(FileBytes, FailuresNameThePathAndTheCause) {
    std::vector<std::uint8_t> back{7};
    std::string error;
    const std::string missing = folder / "missing.bin";
    EXPECT_FALSE(benchkit::readFileBytes(missing, back, error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
    EXPECT_FALSE(benchkit::readFileBytes(folder, back, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_EQ(back, std::vector<std::uint8_t>{7}) << "a failed read leaves the buffer alone";
    // The folder "no" does not exist, so creating the temporary file already fails, and the error
    // names the target.
    EXPECT_FALSE(benchkit::writeFileAtomically(folder / "no" / "such.bin", back, error));
    EXPECT_NE(error.find("such.bin"), std::string::npos) << error;
}

}  // namespace
