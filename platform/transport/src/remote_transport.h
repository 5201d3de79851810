// The REMOTE transport kind: every operation is encoded as one request
// (wire/remote_protocol.h) and carried to quellinkd by the remote plug-in
// libnetspan.so, loaded from beside libquellink.so.
#ifndef QUELLINK_REMOTE_TRANSPORT_H
#define QUELLINK_REMOTE_TRANSPORT_H

#include "transport_kinds.h"

namespace quellink {

std::unique_ptr<Backend> openRemote(const TransportKind& kind, const Settings& settings, std::string& error);
// The remote machine's one port when a daemon answers at 127.0.0.1 on the
// port of the latest REMOTE settings (SPIREMOTEPORT, 10122 by default); none
// otherwise.
bool enumerateRemote(const TransportKind& kind, std::vector<AdapterEntry>& adapters, std::string& error);
std::span<const TransportVariable> remoteVariables();

} // namespace quellink

#endif
