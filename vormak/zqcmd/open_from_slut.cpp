// Sets up the command channel from the running firmware's symbol look-up table.
#include "quellink_client/transport_lock.h"
#include "vormak/slut.h"
#include "vormak/zqcmd.h"

namespace vormak {

int zqcmd_spi::openFromSlut() {
    ready_ = false;
    quellink_client::TransportLock lock;
    ZandrelSlut slut(this);
    if (!slut.readFromChip() || !slut.contains(kSlutKeyCommandBuffer)) return kZqcmdNotReady;
    commandBuffer_ = slut.lookup(kSlutKeyCommandBuffer);
    if (const auto address = toWordAddress(commandBuffer_)) quell_zqcmd_init(doorbell_, *address);
    ready_ = true;
    return kZqcmdOk;
}

}  // namespace vormak
