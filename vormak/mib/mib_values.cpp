#include "mib_values.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bytes/file_bytes.h"
#include "mib_text.h"

namespace vormak {

namespace {

// Most hexadecimal digits that can still fit kMibMaxStringLength bytes.
constexpr std::size_t kMaxStringHexDigits = 2 * kMibMaxStringLength;

bool setIntegerFromText(const MIBDEF& def, std::string_view text, MIBINT& value) {
    if (const auto named = def.namedValues.find(text); named != def.namedValues.end()) {
        value.value = named->second;
        return true;
    }
    if (text.starts_with("0x")) {
        uint64_t bits = 0;
        if (!parseMibHex64(text.substr(2), bits)) return false;
        value.value = static_cast<int64_t>(bits);
        return true;
    }
    value.value = parseMibSigned64(text);
    return true;
}

// A failed conversion leaves an empty string, never part of the new bytes.
bool setStringFromText(std::string_view text, MIBSTRING& value) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        const std::string_view inner = text.substr(1, text.size() - 2);
        if (inner.size() > kMibMaxStringLength) {
            value.data.clear();
            return false;
        }
        value.data.assign(inner.begin(), inner.end());
        return true;
    }
    std::string_view digits = text;
    if (digits.starts_with("0x")) digits.remove_prefix(2);
    std::vector<uint8_t> bytes;
    if (digits.size() > kMaxStringHexDigits || !parseMibHexBytes(digits, bytes)) {
        value.data.clear();
        return false;
    }
    value.data = std::move(bytes);
    return true;
}

std::string integerText(const MIBDEF& def, int64_t value) {
    // The map is in ascending name order, so the first match is the name
    // that sorts first among equal named values.
    for (const auto& [name, number] : def.namedValues) {
        if (number == value) return name;
    }
    return std::to_string(value);
}

std::string textForm(const MIBDEF& def, const MIBVALUE& value) {
    if (value.type == MibType::Integer) return integerText(def, static_cast<const MIBINT&>(value).value);
    return formatMibHexBytes(static_cast<const MIBSTRING&>(value).data);
}

// A definitions line splits the name part at the first ':', so the value
// text starts after the last '=': "name ::= value".
std::optional<std::pair<std::string_view, std::string_view>> splitValuesLine(std::string_view line) {
    if (line.empty() || line.front() == '#') return std::nullopt;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find('=', colon + 1) == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (isMibBlank(name.back()) || name.back() == ':')) name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    std::string_view value = line.substr(line.rfind('=') + 1);
    while (!value.empty() && (isMibBlank(value.front()) || value.front() == '=')) value.remove_prefix(1);
    return std::make_pair(name, value);
}

// The name and value text the reader takes from a written line; none when
// it would skip the line.  The line reader drops a CR that ends a line.
std::optional<std::pair<std::string_view, std::string_view>> readBackLine(std::string_view line) {
    if (line.find('\n') != std::string_view::npos) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return splitValuesLine(line);
}

// A definition's name is written only when the reader resolves it to the
// same id: a name starting with a digit or '#', one containing ':', ending in
// a blank, empty, or shared with a lower id would land elsewhere.
bool nameReadsBack(const MIBDEFS& defs, const MIBDEF& def) {
    const std::string line = def.name + " ::= 0";  // outlives the views into it
    const auto parts = readBackLine(line);
    return parts && defs.lookupId(parts->first) == def.id;
}

bool integerTextReadsBack(const MIBDEF& def, const std::string& text, int64_t value) {
    const std::string line = "x ::= " + text;  // outlives the views into it
    const auto parts = readBackLine(line);
    if (!parts) return false;
    MIBINT read;
    read.value = ~value;
    return setIntegerFromText(def, parts->second, read) && read.value == value;
}

// The text an integer is written as: its named value when that reads back as
// the same number (a name with '=' does not), else decimal.  Decimal text that
// is itself a named value's name gets leading zeros until it is not; the
// names run out before the zeros do.
std::string integerSaveText(const MIBDEF& def, int64_t value) {
    std::string text = integerText(def, value);
    if (integerTextReadsBack(def, text, value)) return text;
    text = std::to_string(value);
    const std::size_t digitsAt = value < 0 ? 1 : 0;
    for (std::size_t zeros = 0; zeros < def.namedValues.size() && !integerTextReadsBack(def, text, value); ++zeros) {
        text.insert(digitsAt, 1, '0');
    }
    return text;
}

}  // namespace

MIBVALUE& MIBVALUES::valueFor(uint32_t id, MibType type) {
    // Values files list ids ascending (the writer saves them so): appending
    // then needs no tree walk.
    auto at = !values_.empty() && values_.rbegin()->first < id ? values_.end() : values_.lower_bound(id);
    if (at == values_.end() || at->first != id) at = values_.emplace_hint(at, id, nullptr);
    auto& slot = at->second;
    if (slot && slot->type != type) slot.reset();
    if (!slot) {
        if (type == MibType::Integer) {
            slot = std::make_unique<MIBINT>();
        } else {
            slot = std::make_unique<MIBSTRING>();
        }
    }
    return *slot;
}

bool MIBVALUES::setFromText(uint32_t id, std::string_view text) {
    const MIBDEF* def = defs_.find(id);
    if (def == nullptr) return false;
    switch (def->type) {
        case MibType::Integer:
            return setIntegerFromText(*def, text, static_cast<MIBINT&>(valueFor(id, MibType::Integer)));
        case MibType::String:
            return setStringFromText(text, static_cast<MIBSTRING&>(valueFor(id, MibType::String)));
    }
    return false;
}

bool MIBVALUES::setFromData(uint32_t id, const uint8_t* data, std::size_t length) {
    const MIBDEF* def = defs_.find(id);
    if (def == nullptr || (data == nullptr && length != 0)) return false;
    switch (def->type) {
        case MibType::Integer: {
            // More bytes than the value holds: refuse before touching the store.
            if (length > kMibIntegerDataLength) return false;
            uint64_t bits = 0;
            for (std::size_t i = 0; i < length; ++i) bits |= uint64_t{data[i]} << (8 * i);
            static_cast<MIBINT&>(valueFor(id, MibType::Integer)).value = static_cast<int64_t>(bits);
            return true;
        }
        case MibType::String: {
            if (length > kMibMaxStringLength) return false;
            auto& value = static_cast<MIBSTRING&>(valueFor(id, MibType::String));
            value.data.assign(data, data + length);
            return true;
        }
    }
    return false;
}

const MIBVALUE* MIBVALUES::find(uint32_t id) const {
    const auto it = values_.find(id);
    return it == values_.end() ? nullptr : it->second.get();
}

const MIBVALUE* MIBVALUES::matchingValue(uint32_t id, const MIBDEF** def) const {
    const MIBVALUE* value = find(id);
    if (value == nullptr) return nullptr;
    *def = defs_.find(id);
    // A value whose definition was reloaded with the other kind is not read
    // as that kind.
    if (*def == nullptr || (*def)->type != value->type) return nullptr;
    return value;
}

std::optional<std::string> MIBVALUES::textOf(uint32_t id) const {
    const MIBDEF* def = nullptr;
    const MIBVALUE* value = matchingValue(id, &def);
    if (value == nullptr) return std::nullopt;
    return textForm(*def, *value);
}

std::optional<std::vector<uint8_t>> MIBVALUES::dataOf(uint32_t id) const {
    const MIBDEF* def = nullptr;
    const MIBVALUE* value = matchingValue(id, &def);
    if (value == nullptr) return std::nullopt;
    if (value->type == MibType::String) return static_cast<const MIBSTRING*>(value)->data;
    const auto bits = static_cast<uint64_t>(static_cast<const MIBINT*>(value)->value);
    std::vector<uint8_t> bytes(kMibIntegerDataLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return bytes;
}

bool MIBVALUES::load(const char* path, std::string* error) {
    std::string contents;
    std::string problem;
    if (!readMibFile(path, kMibMaxValuesFileSize, contents, problem)) {
        if (error != nullptr) *error = std::move(problem);
        return false;
    }
    MibLineReader reader(contents, kMibMaxValuesLineLength);
    if (readLines(reader)) return true;
    if (error != nullptr) *error = mibOverLongLineText(path, reader);
    return false;
}

void MIBVALUES::loadText(std::string_view text) {
    MibLineReader reader(text, kMibMaxValuesLineLength);
    (void)readLines(reader);
}

bool MIBVALUES::readLines(MibLineReader& reader) {
    std::string_view line;
    // A line longer than the writer writes ends the reading: its cut value
    // would be a different value (a hexadecimal string would lose bytes).
    MibLineReader::Result result;
    while ((result = reader.next(line)) == MibLineReader::Result::Line) {
        const auto parts = splitValuesLine(line);
        if (!parts) continue;
        // A name that no definition has is skipped rather than taken as id 0.
        const auto id = defs_.lookupId(parts->first);
        if (id) setFromText(*id, parts->second);
    }
    return result == MibLineReader::Result::End;
}

std::string MIBVALUES::saveText() const {
    std::string text;
    for (const auto& [id, value] : values_) {
        const MIBDEF* def = defs_.find(id);
        // Values of the other kind than their definition are not written.
        if (def == nullptr || def->type != value->type) continue;
        // Written by decimal id and number where the name or named value
        // would read back as another entry or value.
        text += nameReadsBack(defs_, *def) ? def->name : std::to_string(id);
        text += " ::= ";
        text += value->type == MibType::Integer
                    ? integerSaveText(*def, static_cast<const MIBINT&>(*value).value)
                    : textForm(*def, *value);
        text += '\n';
    }
    return text;
}

bool MIBVALUES::save(const char* path, std::string* error, std::size_t maxBytes) const {
    auto fail = [&](const char* what) {
        if (error != nullptr) *error = std::string(what) + " '" + (path ? path : "") + "': " + std::strerror(errno);
        return false;
    };
    if (path == nullptr) {
        if (error != nullptr) *error = "no file name given";
        return false;
    }
    const std::string text = saveText();
    if (text.size() > maxBytes) {
        if (error != nullptr)
            *error = "the values take " + std::to_string(text.size()) + " bytes, over the size limit of " +
                     benchkit::describeByteCount(maxBytes) + " for a values file; '" + path + "' left as it was";
        return false;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return fail("cannot create");
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) errno = writeErrno;
    if (!written || !closed) return fail("cannot write");
    return true;
}

}  // namespace vormak
