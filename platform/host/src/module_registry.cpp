// Module loading from the module path, and unload hooks.
#include "module_registry.hpp"

#include "call_frames.hpp"
#include "orvana/host.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvana::host {
namespace {

struct ModuleRegistry {
    std::vector<std::unique_ptr<LoadedModule>> modules; // in load order
    std::optional<std::string> explicitPath;            // set by orvana_set_module_path
    bool loading = false;                               // a module's constructors run now
    void (*loadingAtExit)(void) = nullptr;              // hook they registered
};

// Process-wide by nature: the host has one set of loaded modules.  Never
// destroyed, so no module hook can run during static destruction.
ModuleRegistry& registry()
{
    static auto* r = new ModuleRegistry;
    return *r;
}

// Module names are plain identifiers, so a script cannot steer the loader
// to an arbitrary file.
bool isPlainIdentifier(const std::string& name)
{
    if (name.empty() || name.size() > 63 || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string hostLibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&orvana_call), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string file = info.dli_fname;
    auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::vector<std::string> searchFolders()
{
    std::string path;
    if (registry().explicitPath) {
        path = *registry().explicitPath;
    } else {
        if (const char* env = std::getenv("ORVANA_PATH")) {
            path = env;
        }
        path += ":" + hostLibraryFolder();
    }
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        if (colon == std::string::npos) {
            colon = path.size();
        }
        if (colon > start) {
            folders.push_back(path.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return folders;
}

bool isRegularFile(const std::string& file)
{
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

LoadedModule* findLoaded(const std::string& name)
{
    for (auto& m : registry().modules) {
        if (m->name == name) {
            return m.get();
        }
    }
    return nullptr;
}

} // namespace

LoadedModule& loadModule(const std::string& name)
{
    if (!isPlainIdentifier(name)) {
        throw ModuleError{"orvana:badModuleName", "Invalid module name \"" + name + "\": expected a plain identifier"};
    }
    if (LoadedModule* m = findLoaded(name)) {
        return *m;
    }
    std::vector<std::string> folders = searchFolders();
    for (const std::string& folder : folders) {
        std::string file = folder + "/" + name + ".so";
        if (!isRegularFile(file)) {
            continue;
        }
        registry().loading = true;
        registry().loadingAtExit = nullptr;
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        registry().loading = false;
        if (handle == nullptr) {
            const char* why = dlerror();
            throw ModuleError{"orvana:loadFailed", "Cannot load module " + file + ": " + (why ? why : "unknown error")};
        }
        auto entry = reinterpret_cast<orxFunctionType>(dlsym(handle, "orxFunction"));
        if (entry == nullptr) {
            dlclose(handle);
            throw ModuleError{"orvana:noEntryPoint", "Module " + file + " has no orxFunction"};
        }
        auto module = std::make_unique<LoadedModule>();
        module->name = name;
        module->handle = handle;
        module->entry = entry;
        // A constructor may have registered a hook before the module was
        // in the list.
        module->atExit = registry().loadingAtExit;
        registry().modules.push_back(std::move(module));
        return *registry().modules.back();
    }
    std::string searched;
    for (const std::string& folder : folders) {
        searched += (searched.empty() ? "" : ":") + folder;
    }
    throw ModuleError{"orvana:undefinedFunction", "Undefined function or module '" + name + "' (searched " +
                                                      (searched.empty() ? std::string("no folders") : searched) + ")"};
}

namespace {

// Runs a module's unload hook inside a frame of its own, so a hook that
// raises or leaves temporaries behind is cleaned up like a call.
void runAtExit(LoadedModule& module)
{
    if (module.atExit == nullptr) {
        return;
    }
    auto hook = module.atExit;
    module.atExit = nullptr;
    try {
        FrameScope scope(module.name);
        hook();
    } catch (const ModuleError& error) {
        orxWarnMsgTxt(("unload hook of " + module.name + " raised: " + error.message).c_str());
    } catch (...) {
        orxWarnMsgTxt(("unload hook of " + module.name + " failed").c_str());
    }
}

LoadedModule* moduleOfCurrentCall()
{
    CallFrame* frame = currentFrame();
    return frame != nullptr ? findLoaded(frame->module) : nullptr;
}

} // namespace
} // namespace orvana::host

using namespace orvana::host;

extern "C" {

void orvana_set_module_path(const char* dirs)
{
    if (dirs == nullptr) {
        registry().explicitPath.reset();
    } else {
        registry().explicitPath = dirs;
    }
}

void orvana_unload_all(void)
{
    if (currentFrame() != nullptr) {
        orxWarnMsgTxt("orvana_unload_all: ignored while a module call is in progress");
        return;
    }
    auto& modules = registry().modules;
    // Latest first: a module may rely on one loaded before it.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        runAtExit(**it);
    }
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        dlclose((*it)->handle);
    }
    modules.clear();
}

int orxAtExit(void (*function)(void))
{
    if (registry().loading) {
        registry().loadingAtExit = function;
        return 0;
    }
    if (LoadedModule* module = moduleOfCurrentCall()) {
        module->atExit = function;
        return 0;
    }
    return 1;
}

} // extern "C"
