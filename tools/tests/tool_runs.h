// What the tests of the tools as processes share: files of EEPROM words and
// a firmware image built by xbvtool itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "console_testing/child_process.h"

namespace tool_runs {

// `count` copies of `word` as a file of 16-bit little-endian words.
inline std::string wordsFile(std::size_t count, uint16_t word) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>(word & 0xFF));
        bytes.push_back(static_cast<char>(word >> 8));
    }
    return bytes;
}

inline uint16_t wordAt(const std::string& bytes, std::size_t index) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * index]) | static_cast<uint8_t>(bytes[2 * index + 1])
                                                                              << 8);
}

// Builds the virtual DUT's sample firmware, with `extraOctets` more octets
// of code for processor 1 (from a file, "binary"), into `image` with
// `xbvtool build`.
inline void buildImage(const bytes_testing::ScratchDir& scratch, const std::string& image, std::size_t extraOctets) {
    std::ifstream sample(BENCHKIT_SOURCE_DIR "/examples/firmware/uwb-sim.txt", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    if (extraOctets > 0) {
        std::string code(extraOctets, '\0');
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<char>(i * 7 + i / 251);
        scratch.write("extra.bin", code);
        text += "fwdl 17 0x100000\nbinary extra.bin\n";
    }
    console_testing::ChildProcess build({XBVTOOL, "build", scratch.write("image.txt", text), "-o", image});
    ASSERT_EQ(build.finish(), 0) << build.err();
}

}  // namespace tool_runs
