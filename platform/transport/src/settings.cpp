#include "settings.h"

#include "transport_kinds.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace quellink {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool parseNumber(std::string_view text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.size() > 32 || text[0] == '-' || text[0] == '+' || isBlank(text[0])) return false;
    // Decimal, or hexadecimal after 0x: a leading 0 is no octal prefix, so
    // "010" is ten, as a bench engineer reads it.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // With the prefix cut off, an x still in copy is refused: "0x1F" becomes "1F" and gives 31,
    // while "0x" alone is too short to count as hexadecimal and fails on its x.
    const std::string copy(hex ? text.substr(2) : text);
    if (copy.empty() || !std::isxdigit(static_cast<unsigned char>(copy[0])) || copy.find_first_of("xX") != std::string::npos)
        return false;
    char* end = nullptr;
    // strtoul reports overflow through errno but never clears it. It also stops at a bad digit:
    // "1F" read as decimal ends at the F, so end falls short and the text is refused.
    errno = 0;
    const unsigned long parsed = std::strtoul(copy.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end != copy.c_str() + copy.size() || parsed > max) return false;
    value = parsed;
    return true;
}

bool isValidVariableName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (isBlank(c) || c == '=') return false;
    return true;
}

bool parseSettings(const char* text, Settings& settings, std::string& error) {
    settings = {};
    if (text == nullptr) {
        settings.transport = "SIM";
        settings.items.emplace_back("SPITRANS", "SIM");
        return true;
    }
    const std::string_view all(text);
    size_t position = 0;
    while (position < all.size()) {
        while (position < all.size() && isBlank(all[position])) ++position;
        if (position == all.size()) break;
        size_t end = position;
        while (end < all.size() && !isBlank(all[end])) ++end;
        const std::string_view item = all.substr(position, end - position);
        position = end;
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            error = "bad transport settings: item '" + std::string(item) + "' is not NAME=VALUE";
            return false;
        }
        settings.items.emplace_back(upperCase(item.substr(0, equals)), std::string(item.substr(equals + 1)));
    }
    if (settings.items.empty()) {
        error = "Unable to connect, bad transport settings: the text is empty (give SPITRANS=<kind>, or none at all "
                "for the default)";
        return false;
    }
    if (settings.items.front().first != "SPITRANS") {
        error = "bad transport settings: they must begin with SPITRANS=, not '" + settings.items.front().first + "='";
        return false;
    }
    settings.transport = upperCase(settings.items.front().second);
    if (!findTransportKind(settings.transport)) {
        error = "bad transport settings: unknown transport '" + settings.items.front().second + "' (" +
                transportKindNames() + ")";
        return false;
    }
    // The kind is a keyword, kept by its table name; every other value is
    // data (file names among them) and keeps its case.
    settings.items.front().second = settings.transport;
    return true;
}

const char* Variables::get(std::string_view name) const {
    const std::string key = upperCase(name);
    const auto found = values_.find(key);
    // This points into the map's own string; adding other names does not move it, since std::map
    // nodes stay put.
    if (found != values_.end()) return found->second.c_str();
    if (const TransportVariable* variable = findTransportVariable(key)) return variable->defaultValue;
    return "";
}

void Variables::startConnection() {
    // Names in no table are dropped too. Erasing an entry ends the life of the text get() returned
    // for it.
    std::erase_if(values_, [](const auto& entry) {
        const TransportVariable* variable = findTransportVariable(entry.first);
        return !variable || variable->scope != VariableScope::Device;
    });
}

void Variables::set(std::string_view name, std::string value) { values_[upperCase(name)] = std::move(value); }

} // namespace quellink
