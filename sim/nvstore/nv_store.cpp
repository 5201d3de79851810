#include "vdut/nv_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bytes/file_bytes.h"

namespace vdut {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string lockPathOf(const std::string& path) {
    return path + ".lock";
}

// The save makes a temporary file beside the store and the hold a lock file:
// the folder has to exist and take new files, or contents would be lost with
// nobody told.
bool folderTakesFiles(const std::string& path, std::string& error) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
    error = "cannot keep the store in " + quoted(path) + ": its folder " + quoted(folder) + " " +
            (errno == ENOENT ? "does not exist" : "takes no new files (" + std::string(std::strerror(errno)) + ")");
    return false;
}

// Who holds the lock file open as `fd`: the process id its holder wrote
// there, and the program's name where the system tells it.
std::string holderOf(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    char* end = nullptr;
    const long pid = got > 0 ? std::strtol(text, &end, 10) : 0;
    if (pid <= 0 || end == text) return "another process (which has not yet written its id)";
    if (pid == ::getpid()) return "this process (" + std::to_string(pid) + "), for another part";
    std::string who = "process " + std::to_string(pid);
    std::vector<std::uint8_t> name;
    std::string ignored;
    if (benchkit::readFileBytes("/proc/" + std::to_string(pid) + "/comm", name, ignored, 64) && !name.empty()) {
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        who += " (" + std::string(name.begin(), name.end()) + ")";
    }
    return who;
}

// Locks the lock file of the store at `path` for this store alone and writes
// this process's id into it; the descriptor, or -1 with `error`.
int takeLock(const std::string& path, std::string& error) {
    const std::string lockPath = lockPathOf(path);
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot keep the store in " + quoted(path) + ": cannot open its lock file " + quoted(lockPath) + ": " +
                std::strerror(errno);
        return -1;
    }
    // flock belongs to this open file, so a second part of this process that
    // opens the lock file again is refused as another process is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        error = code == EWOULDBLOCK
                    ? quoted(path) + " is held by " + holderOf(fd) +
                          ": a store file serves one process at a time (end that one, or name another file)"
                    : "cannot lock " + quoted(lockPath) + ": " + std::strerror(code);
        ::close(fd);
        return -1;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        error = "cannot write to the lock file " + quoted(lockPath) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The store's content from the file at `path`: exactly `size` bytes, or
// erased when there is no file yet.
bool loadFile(const std::string& path, std::size_t size, std::uint8_t erased, std::vector<std::uint8_t>& bytes,
              std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        bytes.assign(size, erased);
        return true;
    }
    std::vector<std::uint8_t> loaded;
    bool longer = false;
    if (!benchkit::readFileBytes(path, loaded, error, size, &longer)) return false;
    if (longer || loaded.size() != size) {
        error = quoted(path) + " holds " +
                (longer ? "more than " + std::to_string(size) : std::to_string(loaded.size())) +
                " bytes; a store of this part needs exactly " + std::to_string(size) +
                " (name a file of that size, or a new file)";
        return false;
    }
    bytes = std::move(loaded);
    return true;
}

bool sameFile(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

NvStore::NvStore(std::size_t size, std::uint8_t erased) : erased_(erased) {
    if (size == 0) throw std::invalid_argument("vdut::NvStore: size must be at least 1 byte");
    bytes_.assign(size, erased);
}

NvStore::~NvStore() {
    // The last chance to keep the changes; stderr is the only one left to
    // tell when it fails.
    std::string error;
    if (!save(error))
        std::fprintf(stderr, "vdut: warning: changes to a store file are lost: %s\n", error.c_str());
    closeLock();
}

void NvStore::closeLock() {
    if (lockFd_ >= 0) ::close(lockFd_);  // the kernel drops the lock with it
    lockFd_ = -1;
}

bool NvStore::attach(const std::string& path, std::string& error) {
    if (path.empty()) {
        if (!release(error)) return false;
        path_.clear();
        return true;
    }
    if (held() && sameFile(lockFd_, lockPathOf(path))) return true;
    if (!folderTakesFiles(path, error)) return false;
    const int fd = takeLock(path, error);
    if (fd < 0) return false;
    std::vector<std::uint8_t> loaded;
    if (!loadFile(path, bytes_.size(), erased_, loaded, error) || !release(error)) {
        ::close(fd);
        return false;
    }
    bytes_ = std::move(loaded);
    path_ = path;
    lockFd_ = fd;
    dirty_ = false;
    return true;
}

bool NvStore::release(std::string& error) {
    if (!save(error)) return false;
    closeLock();
    return true;
}

bool NvStore::hold(std::string& error) {
    if (path_.empty() || held()) return true;
    const int fd = takeLock(path_, error);
    if (fd < 0) return false;
    std::vector<std::uint8_t> loaded;
    if (!loadFile(path_, bytes_.size(), erased_, loaded, error)) {
        ::close(fd);
        return false;
    }
    bytes_ = std::move(loaded);
    lockFd_ = fd;
    dirty_ = false;
    return true;
}

bool NvStore::resize(std::size_t size, std::string& error) {
    if (size == 0) {
        error = "a store needs at least 1 byte";
        return false;
    }
    if (size == bytes_.size()) return true;
    std::vector<std::uint8_t> loaded(size, erased_);
    if (held() && (!save(error) || !loadFile(path_, size, erased_, loaded, error))) return false;
    bytes_ = std::move(loaded);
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

// A released store's file may be another process's now: it is written only
// while held.
bool NvStore::writable(const char* what, std::string& error) const {
    if (path_.empty() || held()) return true;
    error = std::string(what) + " refused: this process does not hold " + quoted(path_) +
            " now (the transport to the DUT is closed)";
    return false;
}

bool NvStore::read(std::size_t offset, std::span<std::uint8_t> out, std::string& error) const {
    if (!inRange("read", offset, out.size(), error)) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool NvStore::write(std::size_t offset, std::span<const std::uint8_t> data, std::string& error) {
    if (!inRange("write", offset, data.size(), error) || !writable("write", error)) return false;
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    dirty_ = true;
    return true;
}

bool NvStore::fill(std::size_t offset, std::size_t count, std::uint8_t value, std::string& error) {
    if (!inRange("fill", offset, count, error) || !writable("fill", error)) return false;
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, value);
    dirty_ = true;
    return true;
}

bool NvStore::eraseAll(std::string& error) {
    return fill(0, bytes_.size(), erased_, error);
}

bool NvStore::save(std::string& error) {
    if (dirty_ && !path_.empty() && !benchkit::writeFileAtomically(path_, bytes_, error)) return false;
    dirty_ = false;
    return true;
}

}  // namespace vdut
