// For tests of code that reads and writes files: a fresh folder under the
// system's temporary folder, removed with everything in it afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One scratch folder for the whole test process, removed at exit, with a
// trailing slash like TempDir(). ctest runs each test case as its own
// process side by side, so fixed names under TempDir() would collide.
inline const std::string& processScratchFolder() {
    static const ScratchDir folder;
    static const std::string path = folder.path().string() + "/";
    return path;
}

}  // namespace bytes_testing
