#include "loaded_modules.h"

#include <link.h>
#include <strings.h>

#include <cstring>

namespace orxbuslink {

namespace {

struct Search {
    const std::string* fileName = nullptr;
    int visited = 0;
    std::optional<std::string> found;
};

// "" or ".N[.N...]": what may follow a library's file name.
bool isVersionSuffix(const char* rest) {
    if (*rest == '\0') return true;
    bool digit = false;
    for (; *rest != '\0'; ++rest) {
        if (*rest == '.') {
            digit = false;
        } else if (*rest >= '0' && *rest <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

int visit(dl_phdr_info* info, size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    if (++search.visited > 1024) return 1;
    const char* path = info->dlpi_name;
    if (path == nullptr) return 0;
    // The file name part must be the wanted name, or that name followed by
    // its version ("libquellink.so.3", the name a versioned library is
    // loaded by).
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    const size_t wanted = search.fileName->size();
    if (wanted == 0 || strncasecmp(base, search.fileName->c_str(), wanted) != 0) return 0;
    if (!isVersionSuffix(base + wanted)) return 0;
    search.found = path;
    return 1;
}

}  // namespace

std::optional<std::string> loadedModulePath(const std::string& fileName) {
    Search search;
    search.fileName = &fileName;
    dl_iterate_phdr(visit, &search);
    return search.found;
}

}  // namespace orxbuslink
