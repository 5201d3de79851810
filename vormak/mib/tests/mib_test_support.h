// Helpers shared by the MIB tests: a scratch folder and a compact
// description of a definitions store for table comparisons.
#pragma once

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "mib_defs.h"

namespace vormak::test {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("vormak_mib_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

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

private:
    std::filesystem::path path_;
};

// "id type 'name' {named=values} ; ..." in ascending id order, where type is
// i (integer) or s (string).
inline std::string describe(const MIBDEFS& defs) {
    std::string text;
    for (const auto& [id, def] : defs) {
        if (!text.empty()) text += " ; ";
        text += std::to_string(id) + (def.type == MibType::Integer ? " i '" : " s '") + def.name + "' {";
        bool first = true;
        for (const auto& [name, value] : def.namedValues) {
            text += (first ? "" : ",") + name + "=" + std::to_string(value);
            first = false;
        }
        text += "}";
    }
    return text;
}

// A case label as a test name: letters and digits kept, everything else '_'.
inline std::string caseName(const char* label) {
    std::string name = label;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace vormak::test
