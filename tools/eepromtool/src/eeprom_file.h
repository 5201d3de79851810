// EEPROM image files: the EEPROM's words as 16-bit little-endian values, as
// many as the file holds (at most one EEPROM of 65535 words).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eepromtool {

inline constexpr std::size_t kMaxFileWords = 0xFFFF;

// Reads the whole file into `words`; false with `error` for a file that
// cannot be read, is empty, has an odd number of bytes or is longer than
// kMaxFileWords words.
[[nodiscard]] bool readEepromFile(const std::string& path, std::vector<uint16_t>& words, std::string& error);
// Writes `words` as the file's whole new content, atomically.
[[nodiscard]] bool writeEepromFile(const std::string& path, const std::vector<uint16_t>& words, std::string& error);

}  // namespace eepromtool
