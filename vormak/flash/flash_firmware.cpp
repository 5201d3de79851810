// vormak_flash_firmware: flash image file, sector erase, programming in
// 64-octet pieces, each command tried up to five times.  Pieces go to the
// chip many at a time (at most a percent of them, so that progress still
// comes once per percent); a piece that fails in such a batch is tried
// again alone, and the batch goes on after it.
#include <algorithm>
#include <span>
#include <vector>

#include "flash/flash_commands.h"
#include "flash/flash_image.h"
#include "vormak/flash.h"
#include "vormak/flash_program.h"
#include "vormak/library.h"
#include "vormak/xbv.h"
#include "vormak/zqcmd.h"
#include "zqcmd/command_steps.h"

namespace vormak {

namespace {

constexpr const char* kMsgNoConnection = "Unable to connect, object NULL pointer";

// The registered progress callback and stop hook: process-wide, like the
// connection.
struct FlashHooks {
    vormak_flash_progress progress = nullptr;
    void* progressContext = nullptr;
    vormak_flash_stop stop = nullptr;
    void* stopContext = nullptr;
};
FlashHooks& flashHooks() {
    static FlashHooks hooks;
    return hooks;
}

// A phase's progress, to `progress`.
PercentProgress progressOf(const FlashPhaseProgress& progress, int phase, uint64_t total) {
    if (!progress) return PercentProgress(nullptr, total);
    return PercentProgress([&progress, phase](uint64_t done, uint64_t all) { progress(phase, done, all); }, total);
}

template <size_t N>
bool sendWithRetries(uint16_t varId, const Payload<N>& payload, int attempts = kFlashAttempts) {
    return withFlashRetries([&] { return runSet(varId, payload, kMsgNoConnection) == VORMAK_OK; }, attempts);
}

using ProgramPayload = Payload<4 + kFlashPieceOctets>;

// Sends the payloads as set commands of `varId`, in order, each with up to
// kFlashAttempts attempts: its first in a batch, the others alone.  Returns
// how many were sent before one that failed every attempt (all: the size).
size_t sendBatchWithRetries(uint16_t varId, std::span<const ProgramPayload> payloads) {
    std::vector<zqcmd_spi::SetOctets> commands;
    for (const ProgramPayload& payload : payloads) commands.push_back({payload.data(), payload.size()});
    zqcmd_spi& connection = *library().connection;
    size_t sent = 0;
    while (sent < commands.size()) {
        sent += connection.setMany(varId, std::span(commands).subspan(sent)).done;
        if (sent == commands.size()) break;
        setLastError(kMsgCommandFailed);  // as a failed single command leaves it
        const ProgramPayload& failed = payloads[sent];
        if (!sendWithRetries(varId, failed, kFlashAttempts - 1)) return sent;
        ++sent;
    }
    return sent;
}

// A piece's program command: its flash word address and 64 octets.
ProgramPayload programPayload(uint32_t offset, const uint8_t* piece, size_t count) {
    ProgramPayload program;
    program.put32(offset / 2);
    for (size_t i = 0; i < count; ++i) program.put8(piece[i]);
    // Octets past a short last piece: 0xFF leaves erased flash as it is.
    while (program.size() < program.capacity()) program.put8(0xFF);
    return program;
}

// How a run ended; lastError becomes `text` when there is one.
FlashProgramResult ended(int status, const char* text, int phase = 0, uint64_t done = 0, uint64_t total = 0) {
    if (text != nullptr) setLastError(text);
    return {status, false, phase, done, total};
}

// A run stopped on request before the next command of `phase`.
FlashProgramResult stopped(int phase, uint64_t done, uint64_t total) {
    formatLastError(phase == VORMAK_FLASH_ERASE
                        ? "Flash programming stopped on request: %llu of %llu sectors erased, nothing programmed"
                        : "Flash programming stopped on request: %llu of %llu pieces programmed",
                    static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    return {VORMAK_WRITE_FAILED, true, phase, done, total};
}

}  // namespace

FlashProgramResult programFlash(const char* path, const FlashPhaseProgress& progress,
                                const std::function<bool()>& stopRequested) {
    if (library().connection == nullptr) return ended(VORMAK_NO_CONNECTION, kMsgNoConnection);
    const XbvFile image(path);
    if (image.status() != kXbvOk) return ended(VORMAK_IMAGE_OR_CHANNEL, image.message());
    FlashImageWriter writer(image);
    if (!writer.ok()) return ended(VORMAK_IMAGE_OR_CHANNEL, writer.error().c_str());
    // Programming past the last erased sector would write over unerased flash.
    if (writer.size() > kFlashOctets) {
        formatLastError("Flash image of %llu octets is larger than the flash (%llu octets); nothing erased",
                        static_cast<unsigned long long>(writer.size()), static_cast<unsigned long long>(kFlashOctets));
        return ended(VORMAK_IMAGE_OR_CHANNEL, nullptr);
    }
    const auto stopAsked = [&] { return stopRequested && stopRequested(); };

    const uint64_t sectors = std::min<uint64_t>((writer.size() >> 16) + 1, kFlashSectors);
    PercentProgress erasing = progressOf(progress, VORMAK_FLASH_ERASE, sectors);
    for (uint64_t sector = 0; sector < sectors; ++sector) {
        if (stopAsked()) return stopped(VORMAK_FLASH_ERASE, sector, sectors);
        Payload<8> erase;
        erase.put32(static_cast<uint32_t>(sector * kFlashSectorWords)).padToEnd();
        if (!sendWithRetries(kVarFlashErase, erase))
            return ended(VORMAK_WRITE_FAILED, "Unable to erase flash sector", VORMAK_FLASH_ERASE, sector, sectors);
        erasing.advance(sector + 1);
    }

    uint8_t piece[kFlashPieceOctets];
    uint32_t offset = 0;
    const uint64_t pieces = (writer.size() + kFlashPieceOctets - 1) / kFlashPieceOctets;
    const size_t perBatch = static_cast<size_t>(std::max<uint64_t>(pieces / 100, 1));
    uint64_t programmed = 0;
    PercentProgress programming = progressOf(progress, VORMAK_FLASH_PROGRAM, pieces);
    std::vector<ProgramPayload> batch;
    bool lastBatch = false, stopNow = false;
    while (!lastBatch) {
        batch.clear();
        while (batch.size() < perBatch) {
            const size_t count = writer.readPiece(piece, offset);
            if (count == 0) {
                lastBatch = true;
                break;
            }
            if (stopAsked()) {
                stopNow = lastBatch = true;
                break;
            }
            batch.push_back(programPayload(offset, piece, count));
        }
        const size_t sent = sendBatchWithRetries(kVarFlashProgram, batch);
        programmed += sent;
        if (sent < batch.size())
            return ended(VORMAK_WRITE_FAILED, "Unable to flash sectors", VORMAK_FLASH_PROGRAM, programmed, pieces);
        if (sent > 0) programming.advance(programmed);
    }
    if (stopNow) return stopped(VORMAK_FLASH_PROGRAM, programmed, pieces);
    if (!writer.ok())
        return ended(VORMAK_IMAGE_OR_CHANNEL, writer.error().c_str(), VORMAK_FLASH_PROGRAM, programmed, pieces);
    return ended(VORMAK_OK, nullptr, VORMAK_FLASH_PROGRAM, programmed, pieces);
}

}  // namespace vormak

extern "C" VORMAK_API int vormak_flash_firmware(const char* path) {
    const vormak::FlashHooks hooks = vormak::flashHooks();
    vormak::FlashPhaseProgress progress;
    if (hooks.progress != nullptr)
        progress = [hooks](int phase, uint64_t done, uint64_t total) {
            hooks.progress(phase, static_cast<uint32_t>(done), static_cast<uint32_t>(total), hooks.progressContext);
        };
    std::function<bool()> stopRequested;
    if (hooks.stop != nullptr) stopRequested = [hooks] { return hooks.stop(hooks.stopContext) != 0; };
    return vormak::programFlash(path != nullptr ? path : "", progress, stopRequested).status;
}

extern "C" VORMAK_API int vormak_set_flash_progress(vormak_flash_progress callback, void* context) {
    vormak::flashHooks().progress = callback;
    vormak::flashHooks().progressContext = context;
    return VORMAK_OK;
}

extern "C" VORMAK_API int vormak_set_flash_stop(vormak_flash_stop stop, void* context) {
    vormak::flashHooks().stop = stop;
    vormak::flashHooks().stopContext = context;
    return VORMAK_OK;
}
