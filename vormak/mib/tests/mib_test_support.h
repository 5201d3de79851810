// Helpers shared by the MIB tests: a scratch folder and a compact
// description of a definitions store for table comparisons.
#pragma once

#include <cctype>
#include <string>

#include "bytes_testing/scratch_dir.h"
#include "mib_defs.h"

namespace vormak::test {

using ScratchDir = bytes_testing::ScratchDir;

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
