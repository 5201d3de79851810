// vormak_load_firmware: command channel from the image, chip identification,
// chip preparation, block download, program counters and start.
#include <cstring>

#include "download_steps.h"
#include "quellink.h"
#include "vormak/download_internal.h"
#include "vormak/library.h"
#include "vormak/slut.h"
#include "vormak/xbv.h"

namespace vormak {

namespace {

constexpr GenericPointer kChipIdPointer = {4, 0x1FD02};  // chip id register, word 0xFE81
constexpr int kChipIdAttempts = 3;
// How long started firmware may take to answer on its command buffer.
constexpr uint32_t kFirmwareStartTimeoutMs = 2000;

// Sets up the command channel from the image's look-up table.  False (status
// 1) when the table lacks the command buffer; an image without a table gives
// a channel that is set up but cannot exchange commands.
bool setUpCommandChannel(zqcmd_spi& connection, const char* path) {
    XbvFile image(path);  // a bad image shows up again, with its reason, in the download
    ZandrelSlut table(&image);
    if (!table.readTable(unpackPointer(image.sltpPointer()))) {
        connection.setCommandBuffer(GenericPointer{0, 0});
        return true;
    }
    if (!table.contains(kSlutKeyCommandBuffer)) {
        setLastError("The firmware image's symbol look-up table has no command buffer entry (key 9)");
        return false;
    }
    connection.setCommandBuffer(table.lookup(kSlutKeyCommandBuffer));
    return true;
}

bool readChipId(zqcmd_spi& connection, uint16_t& id) {
    for (int attempt = 0; attempt < kChipIdAttempts; ++attempt)
        if (connection.read(kChipIdPointer, 1, &id)) return true;
    return false;
}

int loadFirmware(const char* path) {
    zqcmd_spi* connection = library().connection.get();
    if (connection == nullptr) {
        setLastError("Unable to connect, object NULL pointer");
        return VORMAK_NO_CONNECTION;
    }
    if (!setUpCommandChannel(*connection, path)) return VORMAK_NO_CONNECTION;

    uint16_t chipId = 0;
    if (!readChipId(*connection, chipId)) {
        setLastError("Could not communicate with the device. Verify power and connections");
        return VORMAK_NO_CONNECTION;
    }
    const ChipDescription& chip = findChip(chipId);

    if (const int status = prepareChip(*connection, chip); status != VORMAK_OK) return status;

    if (const int status = downloadImage(*connection, path); status != VORMAK_OK) {
        char reason[kLastErrorSize];
        std::memcpy(reason, library().lastError, sizeof reason);
        formatLastError("Firmware download failed: %s", reason);
        return status;
    }

    if (const int status = setProgramCounters(*connection, chip); status != VORMAK_OK) return status;

    quell_set_proc_type(9);
    quell_xap_go();
    // Firmware that does not come up is reported now, not as a time-out of
    // every later command.
    if (!connection->awaitFirmware(kFirmwareStartTimeoutMs)) return VORMAK_NO_CONNECTION;
    return VORMAK_OK;
}

}  // namespace

GenericPointer firmwareEntryPoint1() { return library().entryPoint1; }
GenericPointer firmwareEntryPoint2() { return library().entryPoint2; }

}  // namespace vormak

extern "C" VORMAK_API int vormak_load_firmware(const char* path) {
    return vormak::loadFirmware(path != nullptr ? path : "");
}
