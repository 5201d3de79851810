// The connection object's life cycle, memory access and verified writes.
#include "quellink.h"
#include "quellink_client/transport_batches.h"
#include "vormak/library.h"
#include "vormak/zqcmd.h"

namespace vormak {

zqcmd_spi::zqcmd_spi(const char* settings, int mode1, int mode2)
    : opened_(quell_open(settings, mode1, mode2) != 0) {}

bool zqcmd_spi::read(GenericPointer where, uint16_t count, uint16_t* words) {
    const auto address = toWordAddress(where);
    if (!address) return false;
    return quell_read_block_verify(*address, count, words) == 0;
}

// A pointer that does not convert to a word address skips the doorbell setup but still returns
// kZqcmdOk; transact reports it later as kZqcmdBadBufferPointer.
int zqcmd_spi::setCommandBuffer(GenericPointer where) {
    commandBuffer_ = where;
    if (const auto address = toWordAddress(where)) quell_zqcmd_init(doorbell_, *address);
    ready_ = true;
    return kZqcmdOk;
}

// Clearing the flag makes transact return kZqcmdNotReady until setCommandBuffer sets it again.
bool zqcmd_spi::close() {
    ready_ = false;
    return true;
}

// Builds the address for error texts: space in the top byte, byte address halved to a word address
// below it. Space 1 with address 0x2468 shows as 0x01001234.
uint32_t verifiedWriteDisplayAddress(GenericPointer where) {
    return (where.space << 24 | (where.address & 0xFF000000u)) | ((where.address / 2) & 0x7FFFFFu);
}

bool zqcmd_spi::writeWordVerified(GenericPointer where, uint16_t value) {
    if (quell_writegp_verify(where, value) != 0) {
        formatLastError("Write-verify to DUT failed (addr: 0x%08X)", verifiedWriteDisplayAddress(where));
        return false;
    }
    return true;
}

namespace {

void blockWriteFailed(GenericPointer where, uint32_t count) {
    formatLastError("Block write-verify to DUT failed (addr: 0x%08X, len: %d)", verifiedWriteDisplayAddress(where),
                    static_cast<int>(count));
}

}  // namespace

bool zqcmd_spi::writeBlockVerified(GenericPointer where, uint32_t count, const uint16_t* words) {
    if (quell_writegp_block_verify(where, count, words) != 0) {
        blockWriteFailed(where, count);
        return false;
    }
    return true;
}

bool zqcmd_spi::writeBlocksVerified(std::span<const quellink::SpaceWrite> blocks) {
    const size_t written = quellink_client::writeSpacesVerified(blocks);
    if (written == blocks.size()) return true;
    blockWriteFailed({blocks[written].space, blocks[written].byteAddress}, blocks[written].count);
    return false;
}

}  // namespace vormak
