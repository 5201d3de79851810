// The set of loaded modules: the module path, loading NAME.so once, and
// each module's unload hook.
#ifndef ORVANA_HOST_MODULE_REGISTRY_HPP
#define ORVANA_HOST_MODULE_REGISTRY_HPP

#include "orvana/ova.h"

#include <string>

namespace orvana::host {

struct LoadedModule {
    std::string name;
    void* handle = nullptr;
    orxFunctionType entry = nullptr;
    void (*atExit)(void) = nullptr;
};

// The loaded module `name`, loading NAME.so from the module path the first
// time.  Throws ModuleError for a name that is not a plain identifier, a
// module not on the path, a file that fails to load or has no orxFunction.
LoadedModule& loadModule(const std::string& name);

} // namespace orvana::host

#endif
