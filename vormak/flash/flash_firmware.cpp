// vormak_flash_firmware: flash image file, sector erase, programming in
// 64-octet pieces, each command tried up to five times.
#include <algorithm>

#include "flash/flash_commands.h"
#include "flash/flash_image.h"
#include "vormak/flash.h"
#include "vormak/library.h"
#include "vormak/xbv.h"
#include "zqcmd/command_steps.h"

namespace vormak {

namespace {

constexpr const char* kMsgNoConnection = "Unable to connect, object NULL pointer";

// The registered progress callback: process-wide, like the connection.
struct ProgressSink {
    vormak_flash_progress callback = nullptr;
    void* context = nullptr;
};
ProgressSink& progressSink() {
    static ProgressSink sink;
    return sink;
}

// A phase's progress, to the registered callback.
PercentProgress progressOf(int phase, uint64_t total) {
    const ProgressSink sink = progressSink();
    if (sink.callback == nullptr) return PercentProgress(nullptr, total);
    return PercentProgress(
        [phase, sink](uint64_t done, uint64_t all) {
            sink.callback(phase, static_cast<uint32_t>(done), static_cast<uint32_t>(all), sink.context);
        },
        total);
}

template <size_t N>
bool sendWithRetries(uint16_t varId, const Payload<N>& payload) {
    return withFlashRetries([&] { return runSet(varId, payload, kMsgNoConnection) == VORMAK_OK; });
}

int flashFirmware(const char* path) {
    if (library().connection == nullptr) {
        setLastError(kMsgNoConnection);
        return VORMAK_NO_CONNECTION;
    }
    const XbvFile image(path);
    if (image.status() != kXbvOk) {
        setLastError(image.message());
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    FlashImageWriter writer(image);
    if (!writer.ok()) {
        setLastError(writer.error().c_str());
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    // Programming past the last erased sector would write over unerased flash.
    if (writer.size() > kFlashOctets) {
        formatLastError("Flash image of %llu octets is larger than the flash (%llu octets); nothing erased",
                        static_cast<unsigned long long>(writer.size()), static_cast<unsigned long long>(kFlashOctets));
        return VORMAK_IMAGE_OR_CHANNEL;
    }

    const uint64_t sectors = std::min<uint64_t>((writer.size() >> 16) + 1, kFlashSectors);
    PercentProgress erasing = progressOf(VORMAK_FLASH_ERASE, sectors);
    for (uint64_t sector = 0; sector < sectors; ++sector) {
        Payload<8> erase;
        erase.put32(static_cast<uint32_t>(sector * kFlashSectorWords)).padToEnd();
        if (!sendWithRetries(kVarFlashErase, erase)) {
            setLastError("Unable to erase flash sector");
            return VORMAK_WRITE_FAILED;
        }
        erasing.advance(sector + 1);
    }

    uint8_t piece[kFlashPieceOctets];
    uint32_t offset = 0;
    const uint64_t pieces = (writer.size() + kFlashPieceOctets - 1) / kFlashPieceOctets;
    uint64_t programmed = 0;
    PercentProgress programming = progressOf(VORMAK_FLASH_PROGRAM, pieces);
    while (const size_t count = writer.readPiece(piece, offset)) {
        Payload<4 + kFlashPieceOctets> program;
        program.put32(offset / 2);
        for (size_t i = 0; i < count; ++i) program.put8(piece[i]);
        // Octets past a short last piece: 0xFF leaves erased flash as it is.
        while (program.size() < program.capacity()) program.put8(0xFF);
        if (!sendWithRetries(kVarFlashProgram, program)) {
            setLastError("Unable to flash sectors");
            return VORMAK_WRITE_FAILED;
        }
        programming.advance(++programmed);
    }
    if (!writer.ok()) {
        setLastError(writer.error().c_str());
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    return VORMAK_OK;
}

}  // namespace

}  // namespace vormak

extern "C" VORMAK_API int vormak_flash_firmware(const char* path) {
    return vormak::flashFirmware(path != nullptr ? path : "");
}

extern "C" VORMAK_API int vormak_set_flash_progress(vormak_flash_progress callback, void* context) {
    vormak::progressSink() = {callback, context};
    return VORMAK_OK;
}
