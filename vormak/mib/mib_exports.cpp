// The exported mib_* functions over the process-wide MIB database.
#include "vormak/mib.h"

#include "mib_api.h"

namespace vormak {

// A function-local static is constructed by the first call that reaches it, and threads racing to
// make that call wait for one construction. Later calls return the same object, so the exported
// functions below all act on one database.
MibDatabase& processMibDatabase() {
    // Created at library load, destroyed at unload.
    static MibDatabase database;
    return database;
}

}  // namespace vormak

using vormak::processMibDatabase;
namespace api = vormak::mib_api;

namespace {

// Every export runs guarded: file calls fail with MIB_FILE_ERROR, the others
// with MIB_CALL_FAILED.
template <class Body>
int fileCall(const char* call, Body&& body) {
    return api::guarded(processMibDatabase(), call, MIB_FILE_ERROR, body);
}
template <class Body>
int storeCall(const char* call, Body&& body) {
    return api::guarded(processMibDatabase(), call, MIB_CALL_FAILED, body);
}

}  // namespace

extern "C" {

int mib_load_defs(const char* path) {
    return fileCall("mib_load_defs", [&] { return api::loadDefs(processMibDatabase(), path); });
}
int mib_load_values(const char* path) {
    return fileCall("mib_load_values", [&] { return api::loadValues(processMibDatabase(), path); });
}
int mib_save_values(const char* path) {
    return fileCall("mib_save_values", [&] { return api::saveValues(processMibDatabase(), path); });
}

int mib_get_value_string(uint16_t id, char* text) {
    return storeCall("mib_get_value_string", [&] { return api::getValueString(processMibDatabase(), id, text); });
}
int mib_set_value_string(uint16_t id, const char* text) {
    return storeCall("mib_set_value_string", [&] { return api::setValueString(processMibDatabase(), id, text); });
}
int mib_get_value_data(uint16_t id, uint8_t* buffer, uint16_t* length) {
    return storeCall("mib_get_value_data", [&] { return api::getValueData(processMibDatabase(), id, buffer, length); });
}
int mib_set_value_data(uint16_t id, const uint8_t* data, uint16_t length) {
    return storeCall("mib_set_value_data", [&] { return api::setValueData(processMibDatabase(), id, data, length); });
}
int mib_clear_value(uint16_t id) {
    return storeCall("mib_clear_value", [&] { return api::clearValue(processMibDatabase(), id); });
}
int mib_clear_all(void) {
    return storeCall("mib_clear_all", [&] { return api::clearAll(processMibDatabase()); });
}
int mib_get_ids(void* buffer) {
    return storeCall("mib_get_ids", [&] { return api::getIds(processMibDatabase(), buffer); });
}
int mib_get_info(uint16_t id, void* buffer) {
    return storeCall("mib_get_info", [&] { return api::getInfo(processMibDatabase(), id, buffer); });
}
const char* mib_get_last_error(void) { return api::lastError(processMibDatabase()); }

}  // extern "C"
