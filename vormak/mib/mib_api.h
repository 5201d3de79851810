// The bodies of the mib_* exports, written against a database passed in so
// that tests can use a fresh one; the exports pass the process-wide one.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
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

// Runs the body of one export.  Nothing thrown (running out of memory) leaves
// the library: the export gives `failure` and lastError says what happened.
template <class Body>
int guarded(MibDatabase& db, const char* call, int failure, Body&& body) noexcept {
    auto note = [&](const char* cause) noexcept {
        try {
            db.lastError = std::string(call) + " did not finish: " + cause;
        } catch (...) {
            db.lastError = "Out of memory";  // short enough to need no allocation
        }
        return failure;
    };
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return note("out of memory");
    } catch (const std::exception& e) {
        return note(e.what());  // while `e` still lives
    } catch (...) {
        return note("an unexpected error");
    }
}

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
