// MIB value store: at most one value per MIB id, each read and written
// through its definition, with the text, raw data and values-file forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mib_defs.h"
#include "mib_text.h"

namespace vormak {

class MIBVALUE {
public:
    explicit MIBVALUE(MibType kind) : type(kind) {}
    virtual ~MIBVALUE() = default;
    MIBVALUE(const MIBVALUE&) = delete;
    MIBVALUE& operator=(const MIBVALUE&) = delete;

    const MibType type;
};

class MIBINT final : public MIBVALUE {
public:
    MIBINT() : MIBVALUE(MibType::Integer) {}
    int64_t value = 0;
};

class MIBSTRING final : public MIBVALUE {
public:
    MIBSTRING() : MIBVALUE(MibType::String) {}
    // Any byte values, no terminator; the length is data.size().
    std::vector<uint8_t> data;
};

// Integer raw data is this many bytes, little-endian two's complement.
inline constexpr std::size_t kMibIntegerDataLength = 8;
// A string's length travels as an unsigned 16-bit number, so no longer
// string can be stored.
inline constexpr std::size_t kMibMaxStringLength = 0xFFFF;
// Longest line the values writer can write: a definition's name (one
// definitions line at most), " ::= " and the longest text form (a string
// of kMibMaxStringLength bytes, or a named value's name).
inline constexpr std::size_t kMibMaxValuesLineLength = kMibMaxLineLength + 5 + 2 + 2 * kMibMaxStringLength;

class MIBVALUES {
public:
    explicit MIBVALUES(const MIBDEFS& defs) : defs_(defs) {}

    // Set from a value text: a named value, 0x-hexadecimal or decimal for an
    // integer; a quoted text or hexadecimal bytes for a string.  False when
    // the id has no definition or the text does not convert; a failed string
    // conversion leaves an empty string, a failed integer one the old value.
    bool setFromText(uint32_t id, std::string_view text);
    // Set from raw data: 0 to 8 little-endian bytes for an integer (more are
    // refused and change nothing), the bytes themselves for a string.
    bool setFromData(uint32_t id, const uint8_t* data, std::size_t length);

    // The text form, or none when there is no value, no definition or the
    // value's kind no longer matches its definition.
    [[nodiscard]] std::optional<std::string> textOf(uint32_t id) const;
    // The raw data form, with the same conditions as textOf.
    [[nodiscard]] std::optional<std::vector<uint8_t>> dataOf(uint32_t id) const;

    [[nodiscard]] const MIBVALUE* find(uint32_t id) const;
    void clear(uint32_t id) { values_.erase(id); }
    void clearAll() { values_.clear(); }
    [[nodiscard]] std::size_t size() const { return values_.size(); }

    // Reads a values file; lines that do not parse or do not set are skipped.
    // Every line the writer writes is read whole.  False (nothing changes,
    // the reason in *error when given) when it cannot be opened or read, is
    // not a regular file or holds more than kMibMaxValuesFileSize bytes.
    // False too when a line is longer than kMibMaxValuesLineLength: reading
    // stops there, the lines before it are kept, and *error names the file
    // and the line.
    bool load(const char* path, std::string* error = nullptr);
    void loadText(std::string_view text);
    // Writes every value that has a matching definition, ascending by id.
    // False, with the reason in *error when given, when the file cannot be
    // created or written, or (nothing written) when it would hold more than
    // `maxBytes`, the most that load() reads back.
    bool save(const char* path, std::string* error = nullptr, std::size_t maxBytes = kMibMaxValuesFileSize) const;
    [[nodiscard]] std::string saveText() const;

private:
    // False when reading stopped at an over-long line.
    [[nodiscard]] bool readLines(MibLineReader& reader);
    // The stored value of `id` as the definition's kind, created if absent;
    // a stored value of the other kind is destroyed first.
    MIBVALUE& valueFor(uint32_t id, MibType type);
    // The stored value when it exists, has a definition and both kinds agree.
    [[nodiscard]] const MIBVALUE* matchingValue(uint32_t id, const MIBDEF** def) const;

    const MIBDEFS& defs_;
    std::map<uint32_t, std::unique_ptr<MIBVALUE>> values_;
};

}  // namespace vormak
