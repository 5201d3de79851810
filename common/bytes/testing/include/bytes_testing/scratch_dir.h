// For tests of code that reads and writes files: a fresh folder under the
// system's temporary folder, removed with everything in it afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace bytes_testing {

class ScratchDir {
public:
    ScratchDir() {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("benchkit_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes a file of this content and returns its path.
    std::string write(const std::string& name, const std::string& contents) const {
        const std::string file = file_path(name);
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file_path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string file_path(const std::string& name) const { return (path_ / name).string(); }
    // A FIFO (named pipe) of this name; its path.
    std::string fifo(const std::string& name) const {
        const std::string file = file_path(name);
        std::filesystem::remove(file);
        if (::mkfifo(file.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + file);
        return file;
    }
    // A file of `size` zero bytes that takes no room on disk (a hole).
    std::string sparse(const std::string& name, std::uintmax_t size) const {
        const std::string file = write(name, "");
        std::filesystem::resize_file(file, size);
        return file;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A named file that no reader of a file format may take, and the words its
// refusal gives (what readFileBytes says after the path).
struct HostileFile {
    const char* name;
    std::string path;
    std::string reason;
};

// A folder, a character device, a FIFO and a regular file one byte over
// `cap`, made in `scratch`.
inline std::vector<HostileFile> hostileFiles(const ScratchDir& scratch, std::uintmax_t cap) {
    return {
        {"folder", scratch.path().string(), "it is a folder, not a file"},
        {"char_device", "/dev/zero", "it is a character device, not a regular file"},
        {"fifo", scratch.fifo("pipe"), "it is a FIFO (named pipe), not a regular file"},
        {"over_the_cap", scratch.sparse("large.bin", cap + 1),
         "it holds " + std::to_string(cap + 1) + " bytes, over the size limit of "},
    };
}

// One scratch folder for the whole test process, removed at exit, with a
// trailing slash like TempDir(). ctest runs each test case as its own
// process side by side, so fixed names under TempDir() would collide.
inline const std::string& processScratchFolder() {
    static const ScratchDir folder;
    static const std::string path = folder.path().string() + "/";
    return path;
}

}  // namespace bytes_testing
