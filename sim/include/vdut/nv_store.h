// Non-volatile memory of the virtual DUT (serial flash, I2C EEPROM): a fixed
// number of bytes that, when a file is named for it (a SIM setting), is
// loaded from that file whole and saved back to it whole and atomically, so
// its content outlives the process as a real part's would.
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

    std::size_t size() const { return bytes_.size(); }
    std::uint8_t erasedValue() const { return erased_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // The file the store is kept in, "" when none.
    const std::string& path() const { return path_; }
    // Written to since the last load or save.
    bool dirty() const { return dirty_; }

    // Keeps the store in the file at `path`.  An existing file must hold
    // exactly size() bytes and is loaded; a missing one starts the store
    // erased and is created by the first save.  False with `error` (store
    // and file unchanged) for a file of another size, a folder, or one that
    // cannot be read.  An empty path detaches the store from any file.
    [[nodiscard]] bool attach(const std::string& path, std::string& error);

    // Bounds-checked access; false with `error` (nothing changed) when the
    // range runs past the end.
    [[nodiscard]] bool read(std::size_t offset, std::span<std::uint8_t> out, std::string& error) const;
    [[nodiscard]] bool write(std::size_t offset, std::span<const std::uint8_t> data, std::string& error);
    [[nodiscard]] bool fill(std::size_t offset, std::size_t count, std::uint8_t value, std::string& error);
    // Every byte back to the erased value.
    void eraseAll();

    // Writes the whole store to its file atomically (done at once without a
    // file).  False with `error` when the file could not be replaced; the
    // old file is then left whole.
    [[nodiscard]] bool save(std::string& error);

private:
    bool inRange(const char* what, std::size_t offset, std::size_t count, std::string& error) const;

    std::vector<std::uint8_t> bytes_;
    std::uint8_t erased_;
    std::string path_;
    bool dirty_ = false;
};

}  // namespace vdut

#endif
