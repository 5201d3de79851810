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

int visit(dl_phdr_info* info, size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    if (++search.visited > 1024) return 1;
    const char* path = info->dlpi_name;
    if (path == nullptr) return 0;
    const size_t length = std::strlen(path);
    const size_t wanted = search.fileName->size();
    if (wanted == 0 || length < wanted) return 0;
    if (strcasecmp(path + length - wanted, search.fileName->c_str()) != 0) return 0;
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
