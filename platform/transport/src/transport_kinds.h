// The transport kinds as data: one row per kind (SIM, REMOTE, LPT, ...) with
// its name, how it opens, how it lists its adapters and the variables it
// knows.  The generic layer (quell_* exports, settings) reaches back ends only
// through this table; a new kind is one more row in transport_kinds.cpp.
#ifndef QUELLINK_TRANSPORT_KINDS_H
#define QUELLINK_TRANSPORT_KINDS_H

#include "backend.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellink {

struct Settings;

// Whether a variable's value carries over to the next open.
enum class VariableScope {
    Connection, // a link condition (error rate, injected faults): back to its default at every open
    Device,     // state of the device itself (chip id): kept across opens, as the device keeps it
};

// A variable a transport kind knows: what it means, its default text and
// the values it takes.  The settings page (doc/settings.md) is made from
// these rows.
struct TransportVariable {
    const char* name; // upper case
    const char* meaning;
    const char* defaultValue;
    VariableScope scope;
    const char* accepted = ""; // the values the back end takes; "" not stated
};

// One adapter quell_enumerate lists.
struct AdapterEntry {
    uint32_t port = 0;
    std::string name;
};

// The TransportVariable rows of a kind's own table (rows with a `variable`
// member and what the kind needs beside it), for TransportKind::variables.
template <class Row, size_t kCount>
constexpr std::array<TransportVariable, kCount> variableRows(const std::array<Row, kCount>& rows) {
    std::array<TransportVariable, kCount> info{};
    for (size_t i = 0; i < kCount; ++i)
        info[i] = rows[i].variable;
    return info;
}

struct TransportKind {
    const char* name; // upper case, as SPITRANS= names it
    // A back end for parsed settings of this kind (not yet opened), or nullptr
    // with `error` when the kind cannot be reached.
    std::unique_ptr<Backend> (*open)(const TransportKind& kind, const Settings& settings, std::string& error);
    // The adapters of this kind; nullptr when the kind has none to list.
    bool (*enumerate)(const TransportKind& kind, std::vector<AdapterEntry>& adapters, std::string& error);
    // The variables the kind knows (defaults, scope); applying them is the
    // back end's job (Backend::open, Backend::setVariable).
    std::span<const TransportVariable> (*variables)();
    // Names beginning with this prefix must be among `variables` ("" none):
    // a typo such as SIMPR is refused instead of ignored.
    const char* reservedPrefix;
    // What the kind reaches, for the settings page.
    const char* summary = "";
};

std::span<const TransportKind> transportKinds();
// The row for an upper-case kind name, or nullptr.
const TransportKind* findTransportKind(std::string_view upperName);
// "SIM, REMOTE, LPT, ..." (only kinds that list adapters when `listing`).
std::string transportKindNames(bool listing = false);

// The variable of that upper-case name in any kind's table, or nullptr.
const TransportVariable* findTransportVariable(std::string_view upperName);
// False with `error` for a name that claims a kind's prefix without being
// one of its variables; the text lists the accepted names.
bool checkVariableName(std::string_view upperName, std::string& error);

} // namespace quellink

#endif
