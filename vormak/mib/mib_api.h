// The bodies of the mib_* exports, written against a database passed in so
// that tests can use a fresh one; the exports pass the process-wide one.
#pragma once

#include <cstdint>
#include <string>

#include "mib_defs.h"
#include "mib_values.h"

namespace vormak {

// The definitions store and the value store that reads through it.
struct MibDatabase {
    MIBDEFS defs;
    MIBVALUES values{defs};
    // Why the last file call failed ("No error" before any failure).
    std::string lastError = "No error";

    MibDatabase() = default;
    MibDatabase(const MibDatabase&) = delete;
    MibDatabase& operator=(const MibDatabase&) = delete;
};

// The one database of the process, alive from library load to unload.
MibDatabase& processMibDatabase();

namespace mib_api {

int loadDefs(MibDatabase& db, const char* path);
int loadValues(MibDatabase& db, const char* path);
int saveValues(MibDatabase& db, const char* path);
int getValueString(const MibDatabase& db, uint16_t id, char* text);
int setValueString(MibDatabase& db, uint16_t id, const char* text);
int getValueData(const MibDatabase& db, uint16_t id, uint8_t* buffer, uint16_t* length);
int setValueData(MibDatabase& db, uint16_t id, const uint8_t* data, uint16_t length);
int clearValue(MibDatabase& db, uint16_t id);
int clearAll(MibDatabase& db);
int getIds(const MibDatabase& db, void* buffer);
int getInfo(const MibDatabase& db, uint16_t id, void* buffer);
const char* lastError(const MibDatabase& db);

}  // namespace mib_api
}  // namespace vormak
