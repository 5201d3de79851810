// Reading and writing whole files of outside bytes.  A read either gives the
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

// Reads the file at `path` into `bytes`: all of it, or its first `limit`
// bytes when it is longer (`truncated` then says so when given).  False with
// `error` when it cannot be opened, is a folder or a read fails.
[[nodiscard]] bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                                 std::size_t limit = std::numeric_limits<std::size_t>::max(),
                                 bool* truncated = nullptr);

// Writes `bytes` as the whole new content of `path`, atomically: a temporary
// file in the same folder, flushed to disk, then renamed over `path`.  False
// with `error` (and `path` unchanged) when any step fails.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                       std::string& error);

}  // namespace benchkit
