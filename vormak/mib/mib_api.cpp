/*
 * Bodies of the MIB calls: each works on the database passed in, hands the job to its definition
 * or value store, and turns the outcome into a MIB_* code. Only the three file calls write the
 * error text, and success does not reset it, so read it right after a failure. The getters write
 * into caller memory without being told its size, so the caller must provide enough room.
 */
#include "mib_api.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vormak/mib.h"

namespace vormak::mib_api {

namespace {

constexpr std::size_t kMaxListed = std::numeric_limits<uint16_t>::max();

// Stores a 16-bit word in host byte order, capping larger values at 65535 instead of wrapping;
// memcpy lets the address be unaligned.
void putU16(uint8_t* at, std::size_t value) {
    const auto word = static_cast<uint16_t>(std::min(value, kMaxListed));
    std::memcpy(at, &word, sizeof word);
}

}  // namespace

// Adds to the definitions already loaded; a repeated id replaces the earlier one.
int loadDefs(MibDatabase& db, const char* path) {
    std::string error;
    // A file that stopped at an over-long line keeps what came before it
    // but still fails, with the line in the reason.
    if (db.defs.load(path, &error) < 0 || !error.empty()) {
        db.lastError = "Unable to load MIB definitions: " + error;
        return MIB_FILE_ERROR;
    }
    return MIB_OK;
}

int loadValues(MibDatabase& db, const char* path) {
    std::string error;
    if (!db.values.load(path, &error)) {
        db.lastError = "Unable to load MIB values: " + error;
        return MIB_FILE_ERROR;
    }
    return MIB_OK;
}

int saveValues(MibDatabase& db, const char* path) {
    std::string error;
    if (!db.values.save(path, &error)) {
        db.lastError = "Unable to save MIB values: " + error;
        return MIB_FILE_ERROR;
    }
    return MIB_OK;
}

// The pointer refers to the database's own string, so a later failing file call can invalidate it.
const char* lastError(const MibDatabase& db) { return db.lastError.c_str(); }

int getValueString(const MibDatabase& db, uint16_t id, char* text) {
    if (text == nullptr) return MIB_OK;
    text[0] = '\0';
    // The extra byte copies the terminator; an id without a value leaves the text empty.
    if (const auto form = db.values.textOf(id)) std::memcpy(text, form->c_str(), form->size() + 1);
    return MIB_OK;
}

int setValueString(MibDatabase& db, uint16_t id, const char* text) {
    if (text != nullptr) (void)db.values.setFromText(id, text);
    return MIB_OK;
}

// The length is output only, never read as the buffer's capacity; passing a null buffer first gets
// the size needed.
int getValueData(const MibDatabase& db, uint16_t id, uint8_t* buffer, uint16_t* length) {
    const auto data = db.values.dataOf(id);
    if (!data) return MIB_NO_VALUE;
    // Strings are never stored longer than a 16-bit length can report.
    if (length != nullptr) *length = static_cast<uint16_t>(data->size());
    if (buffer != nullptr && !data->empty()) std::memcpy(buffer, data->data(), data->size());
    return MIB_OK;
}

int setValueData(MibDatabase& db, uint16_t id, const uint8_t* data, uint16_t length) {
    (void)db.values.setFromData(id, data, length);
    return MIB_OK;
}

int clearValue(MibDatabase& db, uint16_t id) {
    db.values.clear(id);
    return MIB_OK;
}

int clearAll(MibDatabase& db) {
    db.values.clearAll();
    return MIB_OK;
}

int getIds(const MibDatabase& db, void* buffer) {
    if (buffer == nullptr) return MIB_OK;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Only ids that fit the 16-bit list are listed (ids from 65536 up cannot
    // be reached through these calls), and the count says how many follow.
    std::size_t listed = 0;
    for (const auto& [id, def] : db.defs) {
        // Stopping here relies on definitions being iterated in ascending id order.
        if (id > 0xFFFF || listed == kMaxListed) break;
        // Ids start at byte 4: ids 5 and 9 give count 2 at byte 0, then 5 at byte 4 and 9 at byte
        // 6.
        putU16(bytes + 4 + 2 * listed, id);
        ++listed;
    }
    putU16(bytes, listed);
    return MIB_OK;
}

int getInfo(const MibDatabase& db, uint16_t id, void* buffer) {
    const MIBDEF* def = db.defs.find(id);
    if (def == nullptr) return MIB_NO_DEFINITION;
    // A null buffer just tests whether the definition exists.
    if (buffer == nullptr) return MIB_OK;
    auto* bytes = static_cast<uint8_t*>(buffer);
    putU16(bytes, static_cast<std::size_t>(def->type));
    putU16(bytes + 2, def->namedValues.size());
    std::memcpy(bytes + 4, def->name.c_str(), def->name.size() + 1);
    return MIB_OK;
}

}  // namespace vormak::mib_api
