#include "eeprom_file.h"

#include "bytes/byte_cursor.h"
#include "bytes/file_bytes.h"

namespace eepromtool {

bool readEepromFile(const std::string& path, std::vector<uint16_t>& words, std::string& error) {
    std::vector<uint8_t> bytes;
    bool longer = false;
    if (!benchkit::readFileBytes(path, bytes, error, 2 * kMaxFileWords, &longer)) return false;
    if (longer) {
        error = "'" + path + "' is longer than the largest EEPROM (" + std::to_string(kMaxFileWords) +
                " words, " + std::to_string(2 * kMaxFileWords) + " bytes)";
        return false;
    }
    if (bytes.empty()) {
        error = "'" + path + "' is empty: an EEPROM file holds at least one 16-bit word";
        return false;
    }
    std::vector<uint16_t> read(bytes.size() / 2);
    benchkit::ByteCursor cursor(bytes.data(), bytes.size());
    if (!cursor.readWords(read.data(), read.size()) || !cursor.atEnd()) {
        error = "'" + path + "' holds " + std::to_string(bytes.size()) +
                " bytes: an EEPROM file holds 16-bit words, an even number of bytes (octet " +
                std::to_string(cursor.offset()) + " is half a word)";
        return false;
    }
    words = std::move(read);
    return true;
}

// An empty `words` gives an empty file, which readEepromFile refuses to read back.
bool writeEepromFile(const std::string& path, const std::vector<uint16_t>& words, std::string& error) {
    std::vector<uint8_t> bytes(2 * words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return benchkit::writeFileAtomically(path, bytes, error);
}

}  // namespace eepromtool
