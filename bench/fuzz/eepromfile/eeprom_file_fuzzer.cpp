// Feeds arbitrary bytes to the EEPROM file reader as the content of a file
// (an in-memory one, named through /proc/self/fd).  Nothing may crash; a
// file it accepts must hold an even number of bytes, from 2 up to the
// largest EEPROM, and give exactly their little-endian words; any other is
// refused with a text naming the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "eeprom_file.h"

namespace {

// An in-memory file holding the input, closed when the run ends.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("eeprom", MFD_CLOEXEC)) {
        if (fd_ < 0) __builtin_trap();
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = ::write(fd_, data + done, size - done);
            if (put <= 0) __builtin_trap();
            done += static_cast<std::size_t>(put);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    const std::string path = file.path();
    std::vector<std::uint16_t> words;
    std::string error;
    const bool read = eepromtool::readEepromFile(path, words, error);

    const bool acceptable = size != 0 && size % 2 == 0 && size <= 2 * eepromtool::kMaxFileWords;
    if (read != acceptable) __builtin_trap();
    if (!read) {
        if (error.find("'" + path + "'") == std::string::npos) __builtin_trap();
        return 0;
    }
    if (words.size() != size / 2) __builtin_trap();
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] != (data[2 * i] | data[2 * i + 1] << 8)) __builtin_trap();
    return 0;
}
