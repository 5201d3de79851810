// The SIM transport kind: the in-process virtual DUT.  Hardware kinds (LPT,
// USB, ...) reach the same DUT when its test API declares such an adapter.
// The only part of the library that knows the virtual DUT.
#ifndef QUELLINK_SIM_TRANSPORT_H
#define QUELLINK_SIM_TRANSPORT_H

#include "transport_kinds.h"

namespace quellink {

inline constexpr const char* kSimVariablePrefix = "SIM";

std::unique_ptr<Backend> openSim(const TransportKind& kind, const Settings& settings, std::string& error);
// Needs an adapter of the kind that the DUT declared; SPIPORT, when given,
// must name one of them.
// Environment setting that puts the virtual DUT behind adapters of hardware
// kinds: "KIND:PORT[:NAME];..." e.g. "LPT:0;USB:3:Tolvar 1234".
inline constexpr const char* kSimAdaptersSetting = "QUELLINK_SIM_ADAPTERS";

std::unique_ptr<Backend> openSimAdapter(const TransportKind& kind, const Settings& settings, std::string& error);
bool enumerateSimAdapters(const TransportKind& kind, std::vector<AdapterEntry>& adapters, std::string& error);
std::span<const TransportVariable> simVariables();

} // namespace quellink

#endif
