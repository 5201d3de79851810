#include "bytes/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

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

// What a file that is not a regular one is, in words.
std::string notRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    const char* kind = S_ISCHR(mode)    ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISFIFO(mode) ? "a FIFO (named pipe)"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a file";
    return std::string("it is ") + kind + ", not a regular file";
}

// One read of a whole regular file, shared by both forms of readFileBytes.
struct WholeRead {
    const std::string& path;
    const char* formatName;  // "" for a read without a format
    std::size_t limit;       // most bytes kept
    bool refuseLonger;       // a longer file fails instead of being cut
};

bool fail(const WholeRead& read, FileReadProblem::Kind kind, const char* verb, std::string reason, std::string& error,
          FileReadProblem* problem) {
    error = std::string(verb) + " " + (read.formatName[0] != '\0' ? std::string(read.formatName) + " " : "") +
            quoted(read.path) + ": " + reason;
    if (problem != nullptr) *problem = {kind, std::move(reason)};
    return false;
}

std::string tooLargeReason(std::uint64_t size, std::size_t limit, bool sizeKnown) {
    return std::string("it holds ") + (sizeKnown ? std::to_string(size) : "more than " + std::to_string(limit)) +
           " bytes, over the size limit of " + describeByteCount(limit);
}

bool readWhole(const WholeRead& request, std::vector<std::uint8_t>& bytes, std::string& error, bool* truncated,
               FileReadProblem* problem) {
    using Kind = FileReadProblem::Kind;
    if (truncated != nullptr) *truncated = false;
    // Not blocking: opening a FIFO would otherwise wait for a writer.
    const int fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(request, Kind::CannotOpen, "cannot open", std::strerror(errno), error, problem);
    const std::unique_ptr<const int, FdCloser> closer(new int(fd));
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(request, Kind::CannotOpen, "cannot examine", std::strerror(errno), error, problem);
    if (!S_ISREG(info.st_mode))
        return fail(request, Kind::NotARegularFile, "cannot read", notRegularReason(info.st_mode), error, problem);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (request.refuseLonger && size > request.limit)
        return fail(request, Kind::TooLarge, "cannot read", tooLargeReason(size, request.limit, true), error, problem);
    // The size lets the file come in one read; the loop still runs to the
    // end (and one byte past the limit) in case the file is not what it
    // claimed: some regular files (under /proc) give their size as 0.
    const std::size_t keep = request.limit;
    const std::size_t probe = request.refuseLonger || truncated != nullptr ? 1 : 0;
    const std::size_t most = keep > std::numeric_limits<std::size_t>::max() - probe ? keep : keep + probe;
    std::size_t step = 1u << 16;
    if (size > 0) step = static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, most));
    std::vector<std::uint8_t> read;
    while (read.size() < most) {
        const std::size_t want = std::min(std::max<std::size_t>(step, 1), most - read.size());
        const std::size_t used = read.size();
        read.resize(used + want);
        const ssize_t got = ::read(fd, read.data() + used, want);
        if (got < 0) {
            const int code = errno;
            read.resize(used);
            if (code == EINTR) continue;
            return fail(request, Kind::ReadFailed, "cannot read", std::strerror(code), error, problem);
        }
        read.resize(used + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    if (read.size() > keep) {
        if (request.refuseLonger)
            return fail(request, Kind::TooLarge, "cannot read", tooLargeReason(0, keep, false), error, problem);
        read.resize(keep);
        if (truncated != nullptr) *truncated = true;
    }
    bytes = std::move(read);
    if (problem != nullptr) *problem = {};
    return true;
}

}  // namespace

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error, std::size_t limit,
                   bool* truncated) {
    return readWhole({path, "", limit, false}, bytes, error, truncated, nullptr);
}

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                   const FileFormat& format, FileReadProblem* problem) {
    return readWhole({path, format.name != nullptr ? format.name : "", format.maxBytes, true}, bytes, error, nullptr,
                     problem);
}

std::string describeByteCount(std::size_t bytes) {
    const std::string exact = std::to_string(bytes) + " bytes";
    if (bytes == 0) return exact;
    for (const auto& [shift, unit] : {std::pair{30, "GiB"}, std::pair{20, "MiB"}, std::pair{10, "KiB"}}) {
        const std::size_t one = std::size_t{1} << shift;
        if (bytes % one == 0) return std::to_string(bytes / one) + " " + unit + " (" + exact + ")";
    }
    return exact;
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
