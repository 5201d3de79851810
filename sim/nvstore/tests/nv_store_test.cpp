/*
 * Exercises a byte store that lives in memory and is kept in a file: attaching, saving, releasing,
 * holding again and resizing. Second stores in the same process, and forked children, compete for
 * the same file to show that its lock admits one holder at a time. Many checks come in pairs: a
 * call is refused with a telling error, then the store's path, bytes or dirty mark show that the
 * refusal changed nothing. The tests share a fixture with a scratch folder and one error string,
 * which later calls overwrite.
 */
#include "vdut/nv_store.h"

#include <gtest/gtest.h>

#include "bytes_testing/scratch_dir.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
    // A reference into `scratch`, which therefore has to be declared before it.
    const fs::path& folder = scratch.path();
    std::string error;
};

TEST_F(NvStoreTest, ANewFileStartsErasedAndSavesWhole) {
    vdut::NvStore store(64);
    ASSERT_TRUE(store.attach(file("flash.bin"), error)) << error;
    EXPECT_FALSE(fs::exists(file("flash.bin"))) << "created by the first save, not by naming it";
    EXPECT_EQ(store.bytes()[10], 0xFF);
    const std::uint8_t data[] = {1, 2, 3};
    // Three bytes at offset 61 end exactly at byte 64, the last range that still fits.
    ASSERT_TRUE(store.write(61, data, error)) << error;
    EXPECT_TRUE(store.dirty());
    ASSERT_TRUE(store.save(error)) << error;
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(fs::file_size(file("flash.bin")), 64u);

    // A second part named with the same file sees what the first saved,
    // once the first has let go of it.
    vdut::NvStore again(64);
    // The first store has saved but still has the lock file open; saving alone does not free the
    // file.
    EXPECT_FALSE(again.attach(file("flash.bin"), error));
    EXPECT_NE(error.find("is held by this process (" + std::to_string(::getpid()) + "), for another part"),
              std::string::npos)
        << error;
    ASSERT_TRUE(store.release(error)) << error;
    ASSERT_TRUE(again.attach(file("flash.bin"), error)) << error;
    std::uint8_t back[3] = {};
    ASSERT_TRUE(again.read(61, back, error)) << error;
    EXPECT_EQ(back[2], 3);
    // Byte 0 was never written, so its erased value came from the first store's save of the whole
    // content.
    EXPECT_EQ(again.bytes()[0], 0xFF);
}

TEST_F(NvStoreTest, RefusesFilesItCannotHoldAndStaysAsItWas) {
    struct Case {
        const char* name;
        std::size_t fileSize; // 0: make a folder
        const char* errorPart;
    };
    // The size limit is 64: a 63-byte file is read whole and its length reported, while for 65
    // bytes it is only known that there are more. The folder is turned down by the file reader
    // itself.
    const Case cases[] = {{"short.bin", 63, "holds 63 bytes; a store of this part needs exactly 64"},
                          {"long.bin", 65, "holds more than 64 bytes"},
                          {"folder", 0, "is a folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileSize == 0)
            fs::create_directories(file(c.name));
        else
            writeRaw(c.name, c.fileSize, 'x');
        // Erased bytes are 0x00, the files hold 'x' and the store is filled with 0x5A, so byte 0
        // shows whether the old content survived or was replaced by either of the others.
        vdut::NvStore store(64, 0x00);
        ASSERT_TRUE(store.fill(0, 64, 0x5A, error));
        EXPECT_FALSE(store.attach(file(c.name), error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << "names the file: " << error;
        // Path and content are replaced only after the new file has been locked and loaded and the
        // old one released, so a failure on the way leaves both as they were.
        EXPECT_EQ(store.path(), "");
        EXPECT_EQ(store.bytes()[0], 0x5A);
        if (c.fileSize != 0) {
            EXPECT_EQ(fs::file_size(file(c.name)), c.fileSize) << "the file is left alone";
        }
    }
    // Root passes permission checks, so the refusal can be seen only as another user.
    if (::geteuid() != 0) {
        writeRaw("locked.bin", 64, 'x');
        fs::permissions(file("locked.bin"), fs::perms::none);
        vdut::NvStore store(64);
        // The folder is writable, so the lock file can be made; it is reading the store file that
        // fails.
        EXPECT_FALSE(store.attach(file("locked.bin"), error));
        EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    }
}

// A new file whose first save could not be made: the contents would be lost
// silently at the end of the run.
TEST_F(NvStoreTest, ANewFileInAFolderThatCannotTakeItIsRefused) {
    vdut::NvStore store(64);
    EXPECT_FALSE(store.attach(file("missing/flash.bin"), error));
    EXPECT_NE(error.find("its folder '" + file("missing") + "' does not exist"), std::string::npos) << error;
    EXPECT_EQ(store.path(), "");
    if (::geteuid() != 0) {
        fs::create_directories(folder / "readonly");
        // The folder can be read and entered but not written, which fails the check for write and
        // enter permission before a lock file is attempted.
        fs::permissions(folder / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(store.attach(file("readonly/flash.bin"), error));
        EXPECT_NE(error.find("takes no new files"), std::string::npos) << error;
        fs::permissions(folder / "readonly", fs::perms::owner_all);
    }
}

TEST_F(NvStoreTest, AccessPastTheEndIsRefused) {
    vdut::NvStore store(16);
    std::uint8_t two[2] = {9, 9};
    // Offset 15 is in range, but only 16 - 15 = 1 byte is left for the 2 asked for.
    EXPECT_FALSE(store.read(15, two, error));
    EXPECT_NE(error.find("runs past the end of the 16-byte store"), std::string::npos) << error;
    // Adding offset and count would wrap to 1 and look valid; the range check compares the offset
    // with the size first and subtracts only after that.
    EXPECT_FALSE(store.write(SIZE_MAX, two, error)) << "an offset near the top does not wrap";
    // One byte too many: 16 - 8 leaves 8, and 9 are asked for.
    EXPECT_FALSE(store.fill(8, 9, 0, error));
    EXPECT_FALSE(store.dirty());
    ASSERT_TRUE(store.write(14, two, error));
    // Sets the two 9s just written at 14 and 15 back to 0xFF, the erased value when none is given.
    ASSERT_TRUE(store.eraseAll(error));
    EXPECT_EQ(store.bytes()[15], 0xFF);
    EXPECT_TRUE(store.save(error)) << "without a file a save has nothing to do";
    EXPECT_THROW(vdut::NvStore(0), std::invalid_argument);
}

// A save that fails says why and keeps the changes to save again; the last
// try, as the store ends, says on stderr that they are lost.
TEST_F(NvStoreTest, AFailedSaveSaysSoAndStaysDirty) {
    fs::create_directories(folder / "part");
    auto store = std::make_unique<vdut::NvStore>(32);
    ASSERT_TRUE(store->attach(file("part/eeprom.bin"), error));
    ASSERT_TRUE(store->fill(0, 32, 0x11, error));
    // This removes the lock file too, but the store's open descriptor keeps it held, so the save
    // is tried and fails for want of the folder.
    fs::remove_all(folder / "part"); // the folder went away under the running model
    EXPECT_FALSE(store->save(error));
    EXPECT_NE(error.find("eeprom.bin"), std::string::npos) << error;
    EXPECT_TRUE(store->dirty()) << "the content is still to be saved";

    ::testing::internal::CaptureStderr();
    // The destructor tries the save once more, because the failed one left the dirty mark set.
    store.reset();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("vdut: warning: changes to a store file are lost: ", 0), 0u) << said;
    EXPECT_NE(said.find("eeprom.bin"), std::string::npos) << said;
}

// Gives 0 when the path cannot be examined, for instance because the file is missing.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(NvStoreTest, AFileIsWrittenOnlyWhenItChanged) {
    writeRaw("kept.bin", 16, 'a');
    const ino_t before = inodeOf(file("kept.bin"));
    {
        vdut::NvStore store(16);
        ASSERT_TRUE(store.attach(file("kept.bin"), error)) << error;
        ASSERT_TRUE(store.save(error));
        ASSERT_TRUE(store.release(error));
        // Holding loads the file again and leaves the store clean, so the destructor's save has
        // nothing to write either.
        ASSERT_TRUE(store.hold(error));
    }
    EXPECT_EQ(inodeOf(file("kept.bin")), before) << "an atomic save would have put a new file in its place";
    {
        vdut::NvStore fresh(16);
        // The missing file is taken as 16 erased bytes without marking the store dirty; attaching
        // creates just the lock file beside it.
        ASSERT_TRUE(fresh.attach(file("new.bin"), error)) << error;
    }
    EXPECT_FALSE(fs::exists(file("new.bin"))) << "a new part left as it was makes no file";
}

TEST_F(NvStoreTest, AReleasedStoreIsTakenAgainAsTheFileIsNow) {
    vdut::NvStore first(4, 0x00);
    ASSERT_TRUE(first.attach(file("part.bin"), error)) << error;
    EXPECT_EQ(scratch.read("part.bin.lock"), std::to_string(::getpid()) + "\n")
        << "the holder's id, for whoever is refused";
    const std::uint8_t mine[] = {1, 2, 3, 4};
    ASSERT_TRUE(first.write(0, mine, error)) << error;
    ASSERT_TRUE(first.release(error)) << error;
    EXPECT_FALSE(first.held());
    // Releasing keeps the path, which is how hold() knows what to take again and how a write is
    // recognized as refused rather than as one to a store without a file.
    EXPECT_EQ(first.path(), file("part.bin"));
    EXPECT_FALSE(first.write(0, mine, error)) << "a released file may be another's";
    EXPECT_NE(error.find("this process does not hold '" + file("part.bin") + "' now"), std::string::npos) << error;
    {
        // The inner scope ends the second store before the first holds again: its destructor saves
        // the 9 and drops the lock.
        vdut::NvStore second(4, 0x00);
        ASSERT_TRUE(second.attach(file("part.bin"), error)) << error;
        EXPECT_EQ(second.bytes()[3], 4) << "saved at the release";
        const std::uint8_t theirs[] = {9};
        ASSERT_TRUE(second.write(0, theirs, error)) << error;
        EXPECT_FALSE(first.hold(error));
        EXPECT_NE(error.find("is held by this process"), std::string::npos) << error;
        EXPECT_FALSE(first.held());
    }
    ASSERT_TRUE(first.hold(error)) << error;
    EXPECT_EQ(first.bytes()[0], 9) << "loaded anew";
    // Returns at once without loading, so holding twice cannot discard unsaved changes.
    EXPECT_TRUE(first.hold(error)) << "held already";
}

TEST_F(NvStoreTest, SwitchingFilesSavesTheOldOneAndLetsItGo) {
    vdut::NvStore store(4, 0x00);
    ASSERT_TRUE(store.attach(file("a.bin"), error)) << error;
    const std::uint8_t one[] = {1};
    ASSERT_TRUE(store.write(0, one, error));
    // The lock files are compared by device and inode, not by name. Without that, the store would
    // try to lock the file a second time and be refused by its own lock.
    ASSERT_TRUE(store.attach((folder / "." / "a.bin").string(), error)) << error;
    EXPECT_TRUE(store.dirty()) << "the file held already, under another name: nothing loaded, nothing lost";
    writeRaw("b.bin", 3, 'x');
    // The new file is locked and loaded before the old one is released; 3 bytes do not fit a
    // 4-byte store, so the old one is never let go.
    EXPECT_FALSE(store.attach(file("b.bin"), error));
    EXPECT_EQ(store.path(), file("a.bin")) << "a refused file leaves the old one held";
    EXPECT_TRUE(store.held());
    ASSERT_TRUE(store.attach(file("c.bin"), error)) << error;
    // The length is given because the expected content has zero bytes, at which a plain literal
    // would end.
    EXPECT_EQ(scratch.read("a.bin"), std::string("\x01\0\0\0", 4));
    vdut::NvStore other(4);
    EXPECT_TRUE(other.attach(file("a.bin"), error)) << error;
    // An empty path releases the file and forgets its name, leaving a store in memory alone.
    ASSERT_TRUE(store.attach("", error)) << error;
    EXPECT_FALSE(store.held());
    EXPECT_EQ(store.path(), "");
}

TEST_F(NvStoreTest, ResizeLoadsAHeldFileAtTheNewSize) {
    writeRaw("eight.bin", 8, 'e');
    vdut::NvStore store(4, 0x00);
    ASSERT_TRUE(store.attach(file("missing.bin"), error)) << error;
    ASSERT_TRUE(store.release(error));
    // While released, resizing does not touch the file; the content becomes 6 erased bytes.
    ASSERT_TRUE(store.resize(6, error)) << "a released store is loaded when it is taken again";
    EXPECT_FALSE(store.attach(file("eight.bin"), error));
    EXPECT_NE(error.find("holds more than 6 bytes; a store of this part needs exactly 6"), std::string::npos) << error;
    ASSERT_TRUE(store.resize(8, error)) << error;
    ASSERT_TRUE(store.attach(file("eight.bin"), error)) << error;
    // The store is held, so the file is read at the new size first. Its 8 bytes are not 9, and
    // size and content stay as they were.
    EXPECT_FALSE(store.resize(9, error));
    EXPECT_NE(error.find("holds 8 bytes; a store of this part needs exactly 9"), std::string::npos) << error;
    EXPECT_EQ(store.size(), 8u);
    EXPECT_EQ(store.bytes()[7], 'e');
    // Reported as an error, whereas the constructor throws for the same size.
    EXPECT_FALSE(store.resize(0, error));
}

// A child process that runs `body`, reports its result on a pipe, then stays
// until the test closes the pipe it waits on, or kills it.
class Forked {
public:
    explicit Forked(const std::function<std::string()>& body) {
        // `report` carries the child's line to the parent; nothing is ever written to `wait`,
        // whose closing is the signal.
        int report[2], wait[2];
        if (::pipe(report) != 0 || ::pipe(wait) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(wait[1]);
            const std::string said = body() + "\n";
            (void)!::write(report[1], said.data(), said.size());
            char byte;
            // Blocks until the last write end closes and read returns 0. The child has closed its
            // own copy of that end, or it would wait for itself forever.
            while (::read(wait[0], &byte, 1) > 0) {}
            ::_exit(0);  // as a holder that dies: no destructor runs
        }
        ::close(report[1]);
        ::close(wait[0]);
        report_ = report[0];
        wait_ = wait[1];
    }
    ~Forked() {
        kill();
        ::close(report_);
    }
    // The child's report line; "" when none came within ten seconds.
    std::string report() {
        std::string line;
        char c;
        pollfd ready{report_, POLLIN, 0};
        // The ten seconds start anew for each byte, and a line cut off by a timeout or the child's
        // end is returned as far as it came.
        while (::poll(&ready, 1, 10000) == 1 && ::read(report_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    pid_t pid() const { return pid_; }
    // Returns once the child has ended and been reaped, so its descriptors, and any lock that hung
    // on them, are gone. Further calls, such as the destructor's after an explicit one, do
    // nothing.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(wait_);
        pid_ = -1;
    }

private:
    // -1 while there is no child to end: none was started, or kill() has already dealt with it.
    pid_t pid_ = -1;
    int report_ = -1;
    int wait_ = -1;
};

TEST_F(NvStoreTest, AnotherProcessIsRefusedUntilTheHolderEnds) {
    const std::string path = file("shared.bin");
    {
        vdut::NvStore mine(8);
        ASSERT_TRUE(mine.attach(path, error)) << error;
        // The child inherits a descriptor of the parent's locked file, and a flock lasts until
        // every such copy is closed. Declared after `mine`, `other` is destroyed first, so the
        // child's copy is gone when `mine` lets go.
        Forked other([&] {
            vdut::NvStore theirs(8);
            std::string why;
            return theirs.attach(path, why) ? std::string("held") : why;
        });
        const std::string said = other.report();
        EXPECT_NE(said.find("'" + path + "' is held by process " + std::to_string(::getpid()) + " ("),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("a store file serves one process at a time"), std::string::npos) << said;
    }
    std::optional<vdut::NvStore> theirs;  // the child's copy holds the file
    // The body fills the child's copy of `theirs`; the parent's stays empty. A store local to the
    // body would be destroyed on return and drop the lock before the report was sent.
    Forked holder([&] {
        theirs.emplace(8);
        std::string why;
        const std::uint8_t data[] = {0x42};
        // "held" is reported only after the save, which has to be explicit: a killed process runs
        // no destructor to make the last one.
        return theirs->attach(path, why) && theirs->write(0, data, why) && theirs->save(why) ? std::string("held")
                                                                                             : why;
    });
    ASSERT_EQ(holder.report(), "held");
    vdut::NvStore mine(8);
    EXPECT_FALSE(mine.attach(path, error));
    EXPECT_NE(error.find("is held by process " + std::to_string(holder.pid())), std::string::npos) << error;
    holder.kill();  // the kernel lets go of a dead holder's lock
    ASSERT_TRUE(mine.attach(path, error)) << error;
    EXPECT_EQ(mine.bytes()[0], 0x42);
}

}  // namespace
