#include "remote_transport.h"

namespace quellink {

std::unique_ptr<Backend> openRemote(const TransportKind& kind, const Settings&, std::string& error) {
    error = std::string("Unable to open transport ") + kind.name + ": remote plug-in libnetspan.so not found";
    return nullptr;
}

// Without the plug-in there are no remote machines to list.
bool enumerateRemote(const TransportKind&, std::vector<AdapterEntry>& adapters, std::string&) {
    adapters.clear();
    return true;
}

std::span<const TransportVariable> remoteVariables() { return {}; }

} // namespace quellink
