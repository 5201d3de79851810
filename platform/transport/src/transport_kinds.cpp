/*
 * Keeps one table of the transport kinds and answers lookups of kinds, variables and reserved
 * names from it. A row carries the functions that open a kind, list its adapters and give its
 * variables, so the lookups need no code of their own for a kind. Names are compared exactly and
 * must come in upper case.
 */
#include "transport_kinds.h"

#include "remote_transport.h"
#include "sim_transport.h"

#include <array>

namespace quellink {

namespace {

// Hardware kinds reach the virtual DUT when it declares an adapter of theirs.
constexpr TransportKind simAdapterKind(const char* name) {
    return {name, openSimAdapter, enumerateSimAdapters, simVariables, kSimVariablePrefix,
            "a bench adapter: lists the adapters the environment setting QUELLINK_SIM_ADAPTERS puts the virtual DUT "
            "behind (none by default); SPIPORT picks one"};
}

const std::array<TransportKind, 7> kKinds{{
    {"SIM", openSim, nullptr, simVariables, kSimVariablePrefix,
     "the in-process virtual DUT; the default when no settings are given"},
    {"REMOTE", openRemote, enumerateRemote, remoteVariables, "SPIREMOTE",
     "a virtual DUT that quellinkd serves over TCP (tools/quellinkd/PROTOCOL.md); the SIM settings go on to it, "
     "except SIMFLASH and SIMEEPROM, which it refuses"},
    simAdapterKind("LPT"),
    simAdapterKind("USB"),
    simAdapterKind("PCI"),
    simAdapterKind("SDIO"),
    simAdapterKind("DSPEMU"),
}};

} // namespace

std::span<const TransportKind> transportKinds() { return kKinds; }

const TransportKind* findTransportKind(std::string_view upperName) {
    for (const TransportKind& kind : kKinds)
        if (upperName == kind.name) return &kind;
    return nullptr;
}

// With `listing`, kinds without an enumerate function are left out, which here drops SIM.
std::string transportKindNames(bool listing) {
    std::string names;
    for (const TransportKind& kind : kKinds) {
        if (listing && !kind.enumerate) continue;
        if (!names.empty()) names += ", ";
        names += kind.name;
    }
    return names;
}

// Kinds can share variables; a SIM name is found at the SIM row already, so the hardware rows
// repeat it harmlessly.
const TransportVariable* findTransportVariable(std::string_view upperName) {
    for (const TransportKind& kind : kKinds)
        for (const TransportVariable& variable : kind.variables())
            if (upperName == variable.name) return &variable;
    return nullptr;
}

// Only names under a reserved prefix are checked: SIMFOO is refused with the list of known names,
// while SPIPORT matches no prefix and passes.
bool checkVariableName(std::string_view upperName, std::string& error) {
    for (const TransportKind& kind : kKinds) {
        const std::string_view prefix = kind.reservedPrefix;
        // An empty prefix is skipped because starts_with would match it to any name.
        if (prefix.empty() || !upperName.starts_with(prefix)) continue;
        std::string accepted;
        for (const TransportVariable& variable : kind.variables()) {
            if (upperName == variable.name) return true;
            accepted += accepted.empty() ? "" : ", ";
            accepted += variable.name;
        }
        error = "unknown setting '" + std::string(upperName) + "' (" + kind.name + " knows " + accepted + ")";
        return false;
    }
    return true;
}

} // namespace quellink
