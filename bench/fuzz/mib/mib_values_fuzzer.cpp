// Feeds arbitrary bytes to the values-file reader over a fixed set of
// definitions, reads every value back into buffers of exactly the documented
// size, and checks that what it saves reads back to the same store.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mib/mib_api.h"

namespace {

const char* const kDefs =
    "Name: power\nMIBID: 1\nType: integer\nNamedValues: off 0 on 1 low 1 neg -1 big 4294967295\n.\n"
    "Name: label\nMIBID: 2\nType: string\n.\n"
    "Name: n\nMIBID: 3\nType: integer\n.\n"
    "Name: key\nMIBID: 65535\nType: string\n.\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vormak::MibDatabase db;
    db.defs.loadText(kDefs);
    db.values.loadText(std::string_view(reinterpret_cast<const char*>(data), size));

    for (const auto& [id, def] : db.defs) {
        const auto id16 = static_cast<uint16_t>(id);
        uint16_t length = 0;
        if (vormak::mib_api::getValueData(db, id16, nullptr, &length) != 0) continue;
        std::vector<uint8_t> bytes(length);
        vormak::mib_api::getValueData(db, id16, bytes.data(), &length);
        // Room for the text form as the caller is told to provide it.
        std::vector<char> text(def.type == vormak::MibType::String ? 2 * length + 3 : 21);
        vormak::mib_api::getValueString(db, id16, text.data());
    }

    // Whatever the writer writes reads back to the same store.
    const std::string saved = db.values.saveText();
    db.values.clearAll();
    db.values.loadText(saved);
    if (db.values.saveText() != saved) std::abort();
    return 0;
}
