// The REMOTE transport kind: operations carried to a daemon by the remote
// plug-in.  Until the plug-in is there, it opens nothing and lists nothing.
#ifndef QUELLINK_REMOTE_TRANSPORT_H
#define QUELLINK_REMOTE_TRANSPORT_H

#include "transport_kinds.h"

namespace quellink {

std::unique_ptr<Backend> openRemote(const TransportKind& kind, const Settings& settings, std::string& error);
bool enumerateRemote(const TransportKind& kind, std::vector<AdapterEntry>& adapters, std::string& error);
std::span<const TransportVariable> remoteVariables();

} // namespace quellink

#endif
