// The check that started firmware takes up its command buffer, so that
// firmware that never answers is reported once, at start, with its reason.
#include "quellink.h"
#include "timing/stopwatch.h"
#include "quellink_client/transport_lock.h"
#include "vormak/library.h"
#include "vormak/zqcmd.h"

namespace vormak {

namespace {

// Pause between doorbells while the firmware boots.
constexpr uint32_t kFirmwarePollMs = 10;

}  // namespace

bool zqcmd_spi::awaitFirmware(uint32_t timeoutMs) {
    const auto base = toWordAddress(commandBuffer_);
    if (!base) return true;  // no command buffer known: nothing to ask
    quellink_client::TransportLock lock;
    if (quell_write_verify(*base, kStateEnd) != 0) {
        formatLastError("Firmware did not start: its command buffer (word 0x%04X) cannot be written: %s", *base,
                        transportErrorText());
        return false;
    }
    benchkit::StopWatch watch;
    watch.start();
    for (;;) {
        quell_write(doorbell_, 0);
        uint16_t state = kStateEnd;
        if (quell_read_verify(*base, &state) != 0) {
            formatLastError("Firmware did not start: its command buffer (word 0x%04X) cannot be read: %s", *base,
                            transportErrorText());
            return false;
        }
        if (state == kStateIdle) return true;
        if (watch.elapsedMs() >= timeoutMs) break;
        benchkit::sleepMs(kFirmwarePollMs);
    }
    formatLastError(
        "Firmware did not start: no answer on its command buffer (word 0x%04X) within %u ms; check that the image "
        "is firmware for this chip and boots (entry points, boot descriptor)",
        *base, timeoutMs);
    return false;
}

}  // namespace vormak
