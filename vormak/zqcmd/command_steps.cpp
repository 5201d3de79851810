/*
 * Runs one set or get command over the library's shared connection and turns the outcome into a
 * status code, leaving a last-error text on failure. The connection is looked up on each call and
 * tested before use. For a get, the answer stays owned here while the decoder reads it, so a
 * decoder must copy what it wants to keep.
 */
#include "command_steps.h"

#include <memory>

#include "vormak/library.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

namespace vormak {

namespace {

struct OctetsDeleter {
    zqcmd_spi* owner;
    void operator()(uint8_t* octets) const { owner->release(octets); }
};

}  // namespace

int runSet(uint16_t varId, const uint8_t* octets, uint16_t count, const char* noConnectionText) {
    zqcmd_spi* connection = library().connection.get();
    if (connection == nullptr) {
        setLastError(noConnectionText);
        return VORMAK_NO_CONNECTION;
    }
    if (connection->set(varId, octets, count) != kZqcmdOk) {
        setLastError(kMsgCommandFailed);
        return VORMAK_WRITE_FAILED;
    }
    return VORMAK_OK;
}

int refuseOverflowedPayload(uint16_t varId, size_t capacity) {
    formatLastError("Command for variable %u not sent: its payload was packed past its %zu octets", varId, capacity);
    return VORMAK_WRITE_FAILED;
}

int missingRecord() {
    setLastError(kMsgObjectNull);
    return VORMAK_NO_CONNECTION;
}

int runGet(uint16_t varId, AnswerDecoder& decoder) {
    zqcmd_spi* connection = library().connection.get();
    if (connection == nullptr) {
        setLastError(kMsgObjectNull);
        return VORMAK_NO_CONNECTION;
    }
    uint8_t* raw = nullptr;
    uint16_t count = 0;
    const int code = connection->get(varId, &raw, &count);
    // Takes ownership before the code is checked, so every return below hands the octets back to
    // the connection that supplied them.
    const std::unique_ptr<uint8_t[], OctetsDeleter> octets(raw, OctetsDeleter{connection});
    if (code != kZqcmdOk) {
        setLastError(kMsgCommandFailed);
        return VORMAK_READ_FAILED;
    }
    // A null array becomes an empty span, so the decoder must accept or reject size 0 itself.
    if (!decoder.decode(std::span<const uint8_t>(octets.get(), octets ? count : 0))) {
        setLastError(kMsgBadReadLength);
        return VORMAK_READ_FAILED;
    }
    return VORMAK_OK;
}

}  // namespace vormak
