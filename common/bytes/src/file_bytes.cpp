/*
 * Moves whole files between disk and memory with POSIX calls. A read fills a local buffer in a
 * loop and hands it over only at the end, so a failure leaves the caller's vector as it was. A
 * write works on a temporary file until the final rename, and `ok` carries a failure past the
 * remaining steps to the shared clean-up. Both repeat a read or write that a signal interrupted.
 */
#include "bytes/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace benchkit {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The code comes in by value, so building the string cannot change it before strerror uses it.
std::string systemError(const char* what, const std::string& path, int code) {
    return std::string(what) + " " + quoted(path) + ": " + std::strerror(code);
}

struct FdCloser {
    void operator()(const int* fd) const {
        ::close(*fd);
        delete fd;
    }
};

}  // namespace

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error, std::size_t limit,
                   bool* truncated) {
    if (truncated != nullptr) *truncated = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot open", path, errno);
        return false;
    }
    const std::unique_ptr<const int, FdCloser> closer(new int(fd));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = systemError("cannot examine", path, errno);
        return false;
    }
    // Opening a folder read-only succeeds, so it has to be caught here.
    if (S_ISDIR(info.st_mode)) {
        error = "cannot read " + quoted(path) + ": it is a folder, not a file";
        return false;
    }
    // A regular file's size lets it come in one read; the loop still runs to
    // the end in case the file is not what it claimed.
    std::size_t step = 1u << 16;
    // A 10-byte file gives a step of 11: the first read returns 10 and the second 0, which ends
    // the loop. With a limit of 4 the step is 4.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        step = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size) + 1, limit));
    std::vector<std::uint8_t> read;
    while (read.size() < limit) {
        const std::size_t want = std::min(std::max<std::size_t>(step, 1), limit - read.size());
        const std::size_t used = read.size();
        read.resize(used + want);
        const ssize_t got = ::read(fd, read.data() + used, want);
        if (got < 0) {
            if (errno == EINTR) {
                // Drops the bytes just added, which would otherwise count as zeros read from the
                // file.
                read.resize(used);
                continue;
            }
            error = systemError("cannot read", path, errno);
            return false;
        }
        read.resize(used + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    // A full buffer fits both a file that ends at the limit and a longer one; one more byte tells
    // them apart.
    if (read.size() == limit && truncated != nullptr) {
        std::uint8_t probe;
        *truncated = ::read(fd, &probe, 1) == 1;
    }
    bytes = std::move(read);
    return true;
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
    // mkstemp fills in the X's in place, so this string then names the real file for rename and
    // unlink. Staying in the target's folder matters because rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError("cannot create a temporary file beside", path, errno);
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = systemError("cannot write", temporary, errno);
            ok = false;
        } else {
            done += static_cast<std::size_t>(put);
        }
    }
    if (ok && ::fsync(fd) != 0) {
        error = systemError("cannot flush", temporary, errno);
        ok = false;
    }
    // The file keeps the permissions of the one it replaces; a new one is
    // readable by all, as an ordinary create would leave it.
    if (ok) {
        // mkstemp creates the file with mode 0600. The mask drops the file type from st_mode and
        // keeps the permission bits.
        struct stat old {};
        (void)::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    }
    // Runs after a failure too, so the descriptor is not leaked; testing `ok` keeps the earlier
    // error text.
    if (::close(fd) != 0 && ok) {
        error = systemError("cannot close", temporary, errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path, errno);
        ok = false;
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace benchkit
