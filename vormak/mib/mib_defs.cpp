#include "mib_defs.h"

#include <limits>

#include "mib_text.h"

namespace vormak {

namespace {

// The value of a keyword line: the rest after the keyword, with the blanks
// and tabs directly after it skipped; trailing characters stay.
std::string_view keywordValue(std::string_view line, std::string_view keyword) {
    std::string_view value = line.substr(keyword.size());
    while (!value.empty() && isMibBlank(value.front())) value.remove_prefix(1);
    return value;
}

// Adds "name number name number ..." pairs; an unpaired last word is ignored.
void addNamedValues(std::string_view value, MIBDEF& def) {
    std::string_view pendingName;  // words are never empty, so empty means none
    std::size_t pos = 0;
    while (pos < value.size()) {
        while (pos < value.size() && isMibBlank(value[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < value.size() && !isMibBlank(value[pos])) ++pos;
        if (start == pos) break;
        const std::string_view word = value.substr(start, pos - start);
        if (pendingName.empty()) {
            pendingName = word;
            continue;
        }
        // The number is an unsigned 32-bit value widened with a zero high half.
        def.namedValues.insert_or_assign(std::string(pendingName),
                                         static_cast<int64_t>(parseMibUnsigned32(word)));
        pendingName = {};
    }
}

}  // namespace

int MIBDEFS::load(const char* path, std::string* error) {
    std::string contents;
    std::string problem;
    if (!readMibFile(path, kMibMaxDefinitionsFileSize, contents, problem)) {
        if (error != nullptr) *error = std::move(problem);
        return -1;
    }
    MibLineReader reader(contents);
    if (!readLines(reader) && error != nullptr) *error = mibOverLongLineText(path, reader);
    return count();
}

int MIBDEFS::loadText(std::string_view text) {
    MibLineReader reader(text);
    (void)readLines(reader);
    return count();
}

int MIBDEFS::count() const {
    const std::size_t stored = defs_.size();
    return stored > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(stored);
}

bool MIBDEFS::readLines(MibLineReader& reader) {
    // A first definition that omits "MIBID:" or "Type:" is id 0, integer.
    MIBDEF building;
    std::string_view line;
    MibLineReader::Result result;
    while ((result = reader.next(line)) != MibLineReader::Result::End) {
        // An over-long line is applied with its first characters, then reading ends.
        if (line.starts_with("Name:")) {
            // A new block starts without the previous block's name or named
            // values, whether or not that block had a name.
            building.name = keywordValue(line, "Name:");
            building.namedValues.clear();
        } else if (line.starts_with("MIBID:")) {
            const std::string_view value = keywordValue(line, "MIBID:");
            if (!value.empty()) building.id = parseMibUnsigned32(value);
        } else if (line.starts_with("Type:")) {
            const std::string_view value = keywordValue(line, "Type:");
            if (value.starts_with("integer")) {
                building.type = MibType::Integer;
            } else if (value.starts_with("string")) {
                building.type = MibType::String;
            }
        } else if (line.starts_with("NamedValues:")) {
            addNamedValues(keywordValue(line, "NamedValues:"), building);
        } else if (line.starts_with("Label:")) {
            // Labels are for people reading the file.
        } else if (line.starts_with(".")) {
            // Storing copies: the block being built keeps its fields.
            store(building);
        }
        if (result == MibLineReader::Result::OverLongLine) return false;
    }
    return true;
}

void MIBDEFS::store(const MIBDEF& def) {
    // Files usually list ids ascending: appending then needs no tree walk.
    auto at = !defs_.empty() && defs_.rbegin()->first < def.id ? defs_.end() : defs_.lower_bound(def.id);
    if (at != defs_.end() && at->first == def.id) {
        const auto oldName = idsByName_.find(at->second.name);
        if (oldName != idsByName_.end()) {
            oldName->second.erase(def.id);
            if (oldName->second.empty()) idsByName_.erase(oldName);
        }
        at->second = def;
    } else {
        at = defs_.emplace_hint(at, def.id, def);
        byId_.emplace(def.id, &at->second);
    }
    // Nameless definitions are indexed under the empty name they compare as.
    idsByName_[def.name].insert(def.id);
}

const MIBDEF* MIBDEFS::find(uint32_t id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

std::optional<uint32_t> MIBDEFS::lookupId(std::string_view text) const {
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') return parseMibUnsigned32(text);
    const auto it = idsByName_.find(text);
    if (it == idsByName_.end() || it->second.empty()) return std::nullopt;
    return *it->second.begin();
}

uint32_t MIBDEFS::resolveId(std::string_view text) const {
    return lookupId(text).value_or(0);
}

}  // namespace vormak
