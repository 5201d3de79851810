// Text helpers shared by the MIB definitions and values parsers: a bounded
// line reader over a whole file's bytes, the decimal and hexadecimal number
// readers, and the hexadecimal byte formatter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/byte_cursor.h"

namespace vormak {

// Longest line, in characters without its line end, of a definitions file.
inline constexpr std::size_t kMibMaxLineLength = 1023;
// Largest files read: a definitions file of 16 MiB holds some hundred
// thousand entries; a values file may be larger (strings of up to 64 KiB
// written as hexadecimal), and the writer refuses to write a larger one.
inline constexpr std::size_t kMibMaxDefinitionsFileSize = std::size_t{16} << 20;
inline constexpr std::size_t kMibMaxValuesFileSize = std::size_t{64} << 20;

// Splits a file's contents into lines.  LF ends a line and a CR directly
// before it is dropped, so CR LF and LF files read alike.  A line longer than
// maxLength comes back cut to that length and marked over-long; the reader
// then reports the end, since the rest of such a file cannot be trusted to
// start on a line boundary.
class MibLineReader {
public:
    enum class Result { Line, OverLongLine, End };

    explicit MibLineReader(std::string_view text, std::size_t maxLength = kMibMaxLineLength)
        : rest_(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), maxLength_(maxLength) {}

    [[nodiscard]] Result next(std::string_view& line);
    // The 1-based number of the line next() gave last.
    [[nodiscard]] std::size_t lineNumber() const { return lineNumber_; }
    [[nodiscard]] std::size_t maxLength() const { return maxLength_; }

private:
    benchkit::ByteCursor rest_;
    std::size_t maxLength_;
    std::size_t lineNumber_ = 0;
    bool stopped_ = false;
};

// True for the blank and tab that separate words in both file formats.
inline bool isMibBlank(char c) { return c == ' ' || c == '\t'; }

// Decimal with an optional sign, read like the C library's unsigned reader:
// leading white space skipped, reading stops at the first non-digit, no digits
// gives 0, a negative number gives the unsigned 32-bit value with the same
// bits, and a magnitude beyond 32 bits saturates to 0xFFFFFFFF.
uint32_t parseMibUnsigned32(std::string_view text);

// Signed 64-bit decimal: leading white space and a sign allowed, reading stops
// at the first non-digit, no digits gives 0, out-of-range values saturate to
// the nearest end of the signed 64-bit range.
int64_t parseMibSigned64(std::string_view text);

// Hexadecimal digits (either case) accumulated into 64 bits; digits beyond
// the sixteenth shift the oldest out.  Empty gives 0.  False, with `value`
// untouched, when any character is not a hexadecimal digit.
[[nodiscard]] bool parseMibHex64(std::string_view digits, uint64_t& value);

// Hexadecimal digits, two per byte, first digit the high nibble; with an odd
// count the first digit alone forms the first byte.  False, with `bytes`
// untouched, when there are no digits or any character is not one.
[[nodiscard]] bool parseMibHexBytes(std::string_view digits, std::vector<uint8_t>& bytes);

// "0x" followed by two lower-case digits per byte ("0x" for no bytes).
std::string formatMibHexBytes(const std::vector<uint8_t>& bytes);

// The reason a file read stopped at an over-long line, naming the file.
std::string mibOverLongLineText(const char* path, const MibLineReader& reader);

// Reads a whole regular file of at most `maxBytes` into `contents`.  False,
// with the reason in `error`, when it cannot be opened or read to its end,
// is not a regular file (a folder, device or pipe) or is larger.
[[nodiscard]] bool readMibFile(const char* path, std::size_t maxBytes, std::string& contents, std::string& error);

}  // namespace vormak
