// Feeds arbitrary bytes to the definitions parser, then reads the store back
// through the exported layouts into buffers of exactly the documented size,
// so that the address sanitizer sees any write past them.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "mib/mib_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vormak::MibDatabase db;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (db.defs.loadText(text) != static_cast<int>(db.defs.size())) std::abort();

    std::vector<uint8_t> ids(4 + 2 * db.defs.size());
    vormak::mib_api::getIds(db, ids.data());

    uint32_t previous = 0;
    bool first = true;
    for (const auto& [id, def] : db.defs) {
        if (!first && id <= previous) std::abort();  // ascending, no duplicates
        first = false;
        previous = id;
        // Names resolve to the lowest id carrying them.
        const bool numeric = !def.name.empty() && def.name[0] >= '0' && def.name[0] <= '9';
        if (!numeric) {
            const auto resolved = db.defs.lookupId(def.name);
            if (!resolved || *resolved > id || db.defs.find(*resolved)->name != def.name) std::abort();
        }
        if (id <= 0xFFFF) {
            std::vector<uint8_t> info(4 + def.name.size() + 1);
            if (vormak::mib_api::getInfo(db, static_cast<uint16_t>(id), info.data()) != 0) std::abort();
        }
    }
    return 0;
}
