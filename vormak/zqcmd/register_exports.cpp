// Chip id and register exports.
#include <array>
#include <memory>

#include "vormak/library.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

namespace {

constexpr uint16_t kVarRegisterAccess = 270;
constexpr uint16_t kVarRegisterSelect = 271;
constexpr GenericPointer kChipIdRegister = {4, 0x1FD02};  // chip register word 0xFE81

// The connection the register commands use.  Without one they connect on the
// transport's default and find the command buffer themselves; when the
// firmware's table cannot be read that implicit connection is dropped again,
// so that a later call retries instead of failing on a half-made connection.
vormak::zqcmd_spi* registerConnection() {
    vormak::LibraryState& state = vormak::library();
    if (state.connection) return state.connection.get();
    vormak_connect(nullptr);
    if (!state.connection) return nullptr;
    if (state.connection->openFromSlut() != vormak::kZqcmdOk) {
        vormak::dropConnection();
        return nullptr;
    }
    return state.connection.get();
}

constexpr const char* kMsgNoCommandChannel =
    "Unable to find the firmware's command buffer on the default transport, check correct firmware loaded";

struct OctetsDeleter {
    vormak::zqcmd_spi* owner;
    void operator()(uint8_t* octets) const { owner->release(octets); }
};

// The command channel for a register export, or nullptr with the last-error
// text written and `status` set (a missing record, or no channel).
vormak::zqcmd_spi* registerChannelFor(const vormak_register* record, int& status) {
    if (record == nullptr) {
        vormak::setLastError("Register record is a NULL pointer");
        status = VORMAK_NO_CONNECTION;
        return nullptr;
    }
    vormak::zqcmd_spi* connection = registerConnection();
    if (connection == nullptr) {
        vormak::setLastError(kMsgNoCommandChannel);
        status = VORMAK_IMAGE_OR_CHANNEL;
    }
    return connection;
}

}  // namespace

extern "C" {

VORMAK_API uint16_t vormak_get_chip_id(void) {
    vormak::LibraryState& state = vormak::library();
    if (!state.connection) return 0;
    uint16_t id = 0;
    if (!state.connection->read(kChipIdRegister, 1, &id)) return 0;
    return id;
}

VORMAK_API int vormak_register_set(const vormak_register* record) {
    int status = VORMAK_OK;
    vormak::zqcmd_spi* connection = registerChannelFor(record, status);
    if (connection == nullptr) return status;
    const std::array<uint8_t, 8> payload = {
        static_cast<uint8_t>(record->regId & 0xFF),    static_cast<uint8_t>(record->regId >> 8),
        static_cast<uint8_t>(record->regWord1 & 0xFF), static_cast<uint8_t>(record->regWord1 >> 8),
        static_cast<uint8_t>(record->regWord2 & 0xFF), static_cast<uint8_t>(record->regWord2 >> 8),
        0, 0};
    if (connection->set(kVarRegisterAccess, payload.data(), payload.size()) != vormak::kZqcmdOk) {
        vormak::setLastError(vormak::kMsgCommandFailed);
        return VORMAK_WRITE_FAILED;
    }
    return VORMAK_OK;
}

VORMAK_API int vormak_register_get(vormak_register* record) {
    int status = VORMAK_OK;
    vormak::zqcmd_spi* connection = registerChannelFor(record, status);
    if (connection == nullptr) return status;
    const std::array<uint8_t, 8> select = {static_cast<uint8_t>(record->regId & 0xFF),
                                           static_cast<uint8_t>(record->regId >> 8), 0, 0, 0, 0, 0, 0};
    if (connection->set(kVarRegisterSelect, select.data(), select.size()) != vormak::kZqcmdOk) {
        vormak::setLastError(vormak::kMsgCommandFailed);
        return VORMAK_WRITE_FAILED;
    }
    uint8_t* raw = nullptr;
    uint16_t count = 0;
    const int code = connection->get(kVarRegisterAccess, &raw, &count);
    std::unique_ptr<uint8_t[], OctetsDeleter> octets(raw, OctetsDeleter{connection});
    // An answer too short for the record is a failed read, never read past.
    if (code != vormak::kZqcmdOk || count < 6) {
        vormak::setLastError(vormak::kMsgCommandFailed);
        return VORMAK_READ_FAILED;
    }
    record->regId = static_cast<uint16_t>(octets[0] | octets[1] << 8);
    record->regWord1 = static_cast<uint16_t>(octets[2] | octets[3] << 8);
    record->regWord2 = static_cast<uint16_t>(octets[4] | octets[5] << 8);
    return VORMAK_OK;
}

}  // extern "C"
