/*
 * Holds the contents of a non-volatile part in a byte array of fixed size and, once attached to a
 * path, keeps them in a file of exactly that size. Writes, fills and erases change memory and set
 * the dirty flag; the file changes when save writes the whole image. Attaching to a path replaces
 * the contents, by the file's bytes or by the erased value for a new file, so contents still
 * wanted must be saved first. A refused call leaves contents, path and dirty flag as they were and
 * explains itself in error.
 */
#include "vdut/nv_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "bytes/file_bytes.h"

namespace vdut {

NvStore::NvStore(std::size_t size, std::uint8_t erased) : erased_(erased) {
    if (size == 0) throw std::invalid_argument("vdut::NvStore: size must be at least 1 byte");
    bytes_.assign(size, erased);
}

bool NvStore::attach(const std::string& path, std::string& error) {
    // Detaching keeps the contents and the dirty flag; from then on save succeeds without writing
    // a file.
    if (path.empty()) {
        path_.clear();
        return true;
    }
    struct stat info {};
    // ENOENT alone means a new part. Other stat errors go on to the read below, so an existing but
    // unreachable file is not taken for an erased one.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        // A new part: erased until the first save creates its file.  That
        // save must be able to: its folder has to exist and take new files,
        // or the contents would be lost with nobody told.
        const std::size_t slash = path.find_last_of('/');
        // "a.bin" gives ".", "/a.bin" gives "/" and "d/a.bin" gives "d"; cutting at slash 0 would
        // leave an empty folder name.
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            error = "cannot keep the store in '" + path + "': its folder '" + folder + "' " +
                    (errno == ENOENT ? "does not exist" : "takes no new files (" + std::string(std::strerror(errno)) + ")");
            return false;
        }
        bytes_.assign(bytes_.size(), erased_);
        path_ = path;
        dirty_ = false;
        return true;
    }
    // Loaded aside, so that a failed read or a wrong size leaves the current contents in place.
    std::vector<std::uint8_t> loaded;
    bool longer = false;
    if (!benchkit::readFileBytes(path, loaded, error, bytes_.size(), &longer)) return false;
    if (longer || loaded.size() != bytes_.size()) {
        error = "'" + path + "' holds " + (longer ? "more than " + std::to_string(bytes_.size()) : std::to_string(loaded.size())) +
                " bytes; a store of this part needs exactly " + std::to_string(bytes_.size()) +
                " (name a file of that size, or a new file)";
        return false;
    }
    bytes_ = std::move(loaded);
    path_ = path;
    dirty_ = false;
    return true;
}

bool NvStore::inRange(const char* what, std::size_t offset, std::size_t count, std::string& error) const {
    // Subtracting avoids the overflow of offset + count. With 16 bytes, offset 15 and count 2 fail
    // as 2 > 1, while offset 16 with count 0 passes.
    if (offset <= bytes_.size() && count <= bytes_.size() - offset) return true;
    error = std::string(what) + " of " + std::to_string(count) + " bytes at offset " + std::to_string(offset) +
            " runs past the end of the " + std::to_string(bytes_.size()) + "-byte store";
    return false;
}

bool NvStore::read(std::size_t offset, std::span<std::uint8_t> out, std::string& error) const {
    if (!inRange("read", offset, out.size(), error)) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool NvStore::write(std::size_t offset, std::span<const std::uint8_t> data, std::string& error) {
    if (!inRange("write", offset, data.size(), error)) return false;
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    dirty_ = true;
    return true;
}

bool NvStore::fill(std::size_t offset, std::size_t count, std::uint8_t value, std::string& error) {
    if (!inRange("fill", offset, count, error)) return false;
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, value);
    dirty_ = true;
    return true;
}

void NvStore::eraseAll() {
    std::fill(bytes_.begin(), bytes_.end(), erased_);
    dirty_ = true;
}

bool NvStore::save(std::string& error) {
    // A failed write returns before the flag is cleared, so the save can be tried again.
    if (!path_.empty() && !benchkit::writeFileAtomically(path_, bytes_, error)) return false;
    dirty_ = false;
    return true;
}

}  // namespace vdut
