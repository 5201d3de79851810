/*
 * Checks the store against real files in a scratch folder: creation by the first save, reload by a
 * second store, refusal of unsuitable files and folders, range checks and a save that fails. The
 * refusal tests look at the state left behind as well as the result, since a refused attach must
 * not change the store. Cases that depend on file permissions are skipped for root, whom mode bits
 * do not stop.
 */
#include "vdut/nv_store.h"

#include <gtest/gtest.h>

#include "bytes_testing/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

class NvStoreTest : public ::testing::Test {
protected:
    std::string file(const char* name) const { return scratch.file_path(name); }
    void writeRaw(const std::string& name, std::size_t size, char value) const {
        scratch.write(name, std::string(size, value));
    }

    bytes_testing::ScratchDir scratch;
    // Must stay declared after scratch: members are initialised in order of declaration, and this
    // one calls scratch.path().
    const fs::path& folder = scratch.path();
    std::string error;
};

TEST_F(NvStoreTest, ANewFileStartsErasedAndSavesWhole) {
    vdut::NvStore store(64);
    ASSERT_TRUE(store.attach(file("flash.bin"), error)) << error;
    EXPECT_FALSE(fs::exists(file("flash.bin"))) << "created by the first save, not by naming it";
    EXPECT_EQ(store.bytes()[10], 0xFF);
    const std::uint8_t data[] = {1, 2, 3};
    // Three bytes at offset 61 end exactly at 64, the last range that fits.
    ASSERT_TRUE(store.write(61, data, error)) << error;
    EXPECT_TRUE(store.dirty());
    ASSERT_TRUE(store.save(error)) << error;
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(fs::file_size(file("flash.bin")), 64u);

    // A second part named with the same file sees what the first saved.
    vdut::NvStore again(64);
    ASSERT_TRUE(again.attach(file("flash.bin"), error)) << error;
    std::uint8_t back[3] = {};
    ASSERT_TRUE(again.read(61, back, error)) << error;
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(again.bytes()[0], 0xFF);
}

TEST_F(NvStoreTest, RefusesFilesItCannotHoldAndStaysAsItWas) {
    struct Case {
        const char* name;
        std::size_t fileSize; // 0: make a folder
        const char* errorPart;
    };
    // One byte too few and one too many show that the size must match exactly; the folder is a
    // path that exists but cannot be read as a file.
    const Case cases[] = {{"short.bin", 63, "holds 63 bytes; a store of this part needs exactly 64"},
                          {"long.bin", 65, "holds more than 64 bytes"},
                          {"folder", 0, "is a folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileSize == 0)
            fs::create_directories(file(c.name));
        else
            writeRaw(c.name, c.fileSize, 'x');
        vdut::NvStore store(64, 0x00);
        // 0x5A differs from both the erased value 0x00 and the files' 'x', so byte 0 shows whether
        // the refused attach erased or loaded anything.
        ASSERT_TRUE(store.fill(0, 64, 0x5A, error));
        EXPECT_FALSE(store.attach(file(c.name), error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << "names the file: " << error;
        EXPECT_EQ(store.path(), "");
        EXPECT_EQ(store.bytes()[0], 0x5A);
        if (c.fileSize != 0) {
            EXPECT_EQ(fs::file_size(file(c.name)), c.fileSize) << "the file is left alone";
        }
    }
    if (::geteuid() != 0) {
        writeRaw("locked.bin", 64, 'x');
        // stat still succeeds on a file without permissions, so the store goes on to read it and
        // the refusal comes from the open.
        fs::permissions(file("locked.bin"), fs::perms::none);
        vdut::NvStore store(64);
        EXPECT_FALSE(store.attach(file("locked.bin"), error));
        EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    }
}

// A new file whose first save could not be made: the contents would be lost
// silently at the end of the run.
TEST_F(NvStoreTest, ANewFileInAFolderThatCannotTakeItIsRefused) {
    vdut::NvStore store(64);
    // Naming the file creates no folders; the missing parent is reported at once instead of at the
    // first save.
    EXPECT_FALSE(store.attach(file("missing/flash.bin"), error));
    EXPECT_NE(error.find("its folder '" + file("missing") + "' does not exist"), std::string::npos) << error;
    EXPECT_EQ(store.path(), "");
    if (::geteuid() != 0) {
        fs::create_directories(folder / "readonly");
        // The folder can be searched but not written, so stat reports the file as absent and the
        // access check then refuses it.
        fs::permissions(folder / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(store.attach(file("readonly/flash.bin"), error));
        EXPECT_NE(error.find("takes no new files"), std::string::npos) << error;
        fs::permissions(folder / "readonly", fs::perms::owner_all);
    }
}

TEST_F(NvStoreTest, AccessPastTheEndIsRefused) {
    vdut::NvStore store(16);
    std::uint8_t two[2] = {9, 9};
    // Offset 15 is inside the store, but only one byte is left there.
    EXPECT_FALSE(store.read(15, two, error));
    EXPECT_NE(error.find("runs past the end of the 16-byte store"), std::string::npos) << error;
    EXPECT_FALSE(store.write(SIZE_MAX, two, error)) << "an offset near the top does not wrap";
    // From offset 8 just 8 bytes remain, so 9 is one too many. The next check shows that the
    // refused calls did not mark the store dirty.
    EXPECT_FALSE(store.fill(8, 9, 0, error));
    EXPECT_FALSE(store.dirty());
    // Puts 9 into bytes 14 and 15, so the 0xFF read after eraseAll proves that the erase reached
    // the last byte.
    ASSERT_TRUE(store.write(14, two, error));
    store.eraseAll();
    EXPECT_EQ(store.bytes()[15], 0xFF);
    EXPECT_TRUE(store.save(error)) << "without a file a save has nothing to do";
    EXPECT_THROW(vdut::NvStore(0), std::invalid_argument);
}

TEST_F(NvStoreTest, AFailedSaveSaysSoAndStaysDirty) {
    fs::create_directories(folder / "part");
    vdut::NvStore store(32);
    // The folder has to exist at this point, or attach would refuse the path and the save could
    // not be tested.
    ASSERT_TRUE(store.attach(file("part/eeprom.bin"), error));
    ASSERT_TRUE(store.fill(0, 32, 0x11, error));
    fs::remove_all(folder / "part"); // the folder went away under the running model
    EXPECT_FALSE(store.save(error));
    EXPECT_NE(error.find("eeprom.bin"), std::string::npos) << error;
    EXPECT_TRUE(store.dirty()) << "the content is still to be saved";
}

}  // namespace
