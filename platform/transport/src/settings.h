// Settings text and transport variables.
//
// Settings are blank-separated NAME=VALUE items, the first SPITRANS=<kind>.
// No settings (NULL) mean SPITRANS=SIM; a text that is empty or only blanks is
// refused.
#ifndef QUELLINK_SETTINGS_H
#define QUELLINK_SETTINGS_H

#include "backend.h"

#include <map>
#include <string>
#include <string_view>

namespace quellink {

struct Settings {
    std::string transport; // upper case, a row of the transport kinds table
    // Every item with its name in upper case, SPITRANS included (its value
    // as `transport`); the other values as written.
    Items items;
};

// False with `error` for malformed settings or an unknown transport kind.
bool parseSettings(const char* text, Settings& settings, std::string& error);

std::string upperCase(std::string_view text);
// Whole-text unsigned number, decimal or 0x hexadecimal, at most `max`.
bool parseNumber(std::string_view text, unsigned long max, unsigned long& value);

// Transport variables by upper-case name.  A text handed out by get() stays
// valid until that variable is set again.
class Variables {
public:
    // Names that were never set give their table default, or "" when the
    // name is not in any table.
    const char* get(std::string_view name) const;
    void set(std::string_view name, std::string value);
    // A new connection: every value is forgotten except those of variables
    // that describe the device itself (VariableScope::Device).
    void startConnection();

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// True when a variable name is well formed: not empty, no blanks, no '='.
bool isValidVariableName(std::string_view name);

} // namespace quellink

#endif
