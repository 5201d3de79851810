// MIB definitions: the numbered configuration items that the value store
// interprets, read from a definitions text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mib_text.h"

namespace vormak {

// Kind of a MIB entry; the numbers are part of the exported info record.
enum class MibType : uint16_t { Integer = 0, String = 1 };

struct MIBDEF {
    // Empty when the block gave no name; such a definition prints and
    // compares as the empty name.
    std::string name;
    uint32_t id = 0;
    MibType type = MibType::Integer;
    // Symbolic names for integer values, in byte-wise ascending name order.
    std::map<std::string, int64_t, std::less<>> namedValues;
};

// The definitions store: definitions by id, ascending, with hash indexes by
// id and by name so that each values-file line costs a look-up, not a walk.
class MIBDEFS {
public:
    using Map = std::map<uint32_t, MIBDEF>;

    MIBDEFS() = default;
    // The id index points into the map, so copies would share its nodes.
    MIBDEFS(const MIBDEFS&) = delete;
    MIBDEFS& operator=(const MIBDEFS&) = delete;

    // Adds the definitions of a file, replacing those with the same id.
    // Returns the number of definitions afterwards, or -1 (and changes
    // nothing, with the reason in *error when given) when the file cannot be
    // opened or read, is not a regular file or holds more than
    // kMibMaxDefinitionsFileSize bytes.  A line longer than kMibMaxLineLength ends the reading:
    // what came before it (and its cut start) is kept, the count returned,
    // and *error names the file and the line.  *error is written only then
    // and on -1.
    int load(const char* path, std::string* error = nullptr);
    // Same, for a file's contents already in memory.
    int loadText(std::string_view text);

    [[nodiscard]] const MIBDEF* find(uint32_t id) const;

    // Name-or-number at the start of a values-file line to an id: a leading
    // digit reads the text as a decimal number; otherwise the lowest id whose
    // definition has exactly that name; 0 when none has it.
    [[nodiscard]] uint32_t resolveId(std::string_view text) const;
    // As resolveId, but tells an unknown name apart from id 0.
    [[nodiscard]] std::optional<uint32_t> lookupId(std::string_view text) const;

    [[nodiscard]] std::size_t size() const { return defs_.size(); }
    [[nodiscard]] Map::const_iterator begin() const { return defs_.begin(); }
    [[nodiscard]] Map::const_iterator end() const { return defs_.end(); }

private:
    // False when reading stopped at an over-long line.
    [[nodiscard]] bool readLines(MibLineReader& reader);
    void store(const MIBDEF& def);
    [[nodiscard]] int count() const;

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    Map defs_;
    std::unordered_map<uint32_t, const MIBDEF*> byId_;
    // Every id carrying a name, per name; the set's first id is the answer.
    std::unordered_map<std::string, std::set<uint32_t>, NameHash, std::equal_to<>> idsByName_;
};

}  // namespace vormak
