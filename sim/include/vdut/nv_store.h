// Non-volatile memory of the virtual DUT (serial flash, I2C EEPROM): a fixed
// number of bytes that, when a file is named for it (a SIM setting), is
// loaded from that file whole and written back to it whole and atomically,
// and only when it changed, so its content outlives the process as a real
// part's would.
//
// A store file serves one process at a time.  The process that keeps a store
// in a file holds it: it locks the lock file FILE.lock beside it (created if
// missing, left in place afterwards) and writes its process id there.  Any
// other attempt to hold the file, from another process or from another part
// in this one, is refused with a text that names the holder.  The kernel
// drops the lock when the holder ends, however it ends.  A store can let go
// of its file (release) and take it again later (hold), loading it anew:
// another process may have changed it in between.
//
// Not thread-safe: the model that owns the store runs under the DUT's lock.
#ifndef VDUT_NV_STORE_H
#define VDUT_NV_STORE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vdut {

class NvStore {
public:
    // `size` bytes (at least 1), every one `erased` (0xFF for flash and EEPROM).
    explicit NvStore(std::size_t size, std::uint8_t erased = 0xFF);
    // Releases the file: saves what changed, then lets go of the lock.
    ~NvStore();
    NvStore(const NvStore&) = delete;
    NvStore& operator=(const NvStore&) = delete;

    std::size_t size() const { return bytes_.size(); }
    std::uint8_t erasedValue() const { return erased_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // The file the store is kept in, "" when none; kept while released.
    const std::string& path() const { return path_; }
    // This process holds the file now (false without a file).
    bool held() const { return lockFd_ >= 0; }
    // Written to since the last load or save.
    bool dirty() const { return dirty_; }

    // Keeps the store in the file at `path` and holds it.  An existing file
    // must hold exactly size() bytes and is loaded; a missing one starts the
    // store erased and is created by the first save.  What changed in the
    // file held until now is saved first.  The file held already: nothing
    // changes.  False with `error` (store and files unchanged) for a file
    // held by another process or part, a file of another size, a folder, one
    // that cannot be read, or a folder that takes no new files.  An empty
    // path releases and detaches the store from any file.
    [[nodiscard]] bool attach(const std::string& path, std::string& error);
    // Saves what changed, then lets go of the file; path() stays for hold().
    // False with `error` when the save failed: the file is then still held.
    [[nodiscard]] bool release(std::string& error);
    // Holds the file path() names again and loads it anew (true at once when
    // held or without a file).  False with `error` as for attach; the store
    // then stays released.
    [[nodiscard]] bool hold(std::string& error);
    // A store of `size` bytes (at least 1) kept in the same file: saved
    // first, then loaded at the new size while held; erased when released
    // (hold loads it) or without a file.  False with `error`, nothing
    // changed, for a held file of another size.
    [[nodiscard]] bool resize(std::size_t size, std::string& error);

    // Bounds-checked access; false with `error` (nothing changed) when the
    // range runs past the end, or for a write to a released store.
    [[nodiscard]] bool read(std::size_t offset, std::span<std::uint8_t> out, std::string& error) const;
    [[nodiscard]] bool write(std::size_t offset, std::span<const std::uint8_t> data, std::string& error);
    [[nodiscard]] bool fill(std::size_t offset, std::size_t count, std::uint8_t value, std::string& error);
    // Every byte back to the erased value.
    [[nodiscard]] bool eraseAll(std::string& error);

    // Writes the whole store to its file atomically when it changed (done at
    // once otherwise, and without a file).  False with `error` when the file
    // could not be replaced; the old file is then left whole.
    [[nodiscard]] bool save(std::string& error);

private:
    bool inRange(const char* what, std::size_t offset, std::size_t count, std::string& error) const;
    bool writable(const char* what, std::string& error) const;
    void closeLock();

    std::vector<std::uint8_t> bytes_;
    std::uint8_t erased_;
    std::string path_;
    int lockFd_ = -1;
    bool dirty_ = false;
};

}  // namespace vdut

#endif
