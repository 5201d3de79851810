// Reading and writing whole files of outside bytes.  A read takes regular
// files only (never a folder, device, pipe or socket) and either gives the
// whole file (up to a stated limit) or fails with a text that names the path
// and the cause; a write goes to a temporary file beside the target that is
// renamed over it, so a reader never sees half a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace benchkit {

// Reads the regular file at `path` into `bytes`: all of it, or its first
// `limit` bytes when it is longer (`truncated` then says so when given).
// False with `error` when it cannot be opened, is not a regular file or a
// read fails.
[[nodiscard]] bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                                 std::size_t limit = std::numeric_limits<std::size_t>::max(),
                                 bool* truncated = nullptr);

// A kind of named file a format reads: its name in error texts ("XBV
// image") and the most bytes such a file may hold.  A larger file is
// refused, never cut.
struct FileFormat {
    const char* name;
    std::size_t maxBytes;
};

// Why a read of a FileFormat failed, for callers that word it themselves.
struct FileReadProblem {
    enum class Kind { None, CannotOpen, NotARegularFile, TooLarge, ReadFailed };
    Kind kind = Kind::None;
    std::string reason;  // the cause without the path, e.g. "it is a FIFO, not a regular file"
};

// Reads the whole regular file at `path` into `bytes`.  False with `error`
// ("cannot read XBV image 'fw.xbv': it holds 67108865 bytes, over the size
// limit of 64 MiB (67108864 bytes)") and `bytes` untouched when it cannot be
// opened, is not a regular file, holds more than `format.maxBytes` or a read
// fails; `problem`, when given, says which.
[[nodiscard]] bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                                 const FileFormat& format, FileReadProblem* problem = nullptr);

// "64 MiB (67108864 bytes)", "4 KiB (4096 bytes)", "1000 bytes".
std::string describeByteCount(std::size_t bytes);

// Writes `bytes` as the whole new content of `path`, atomically: a temporary
// file in the same folder, flushed to disk, then renamed over `path`.  False
// with `error` (and `path` unchanged) when any step fails.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                       std::string& error);

}  // namespace benchkit
